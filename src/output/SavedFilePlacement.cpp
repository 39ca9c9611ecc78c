/*
 * Picks free names for saved files and moves finished files into place. A file is written to a
 * hidden .part file made by createTemporary. placeNoReplace then renames it to the first free name
 * without overwriting, and looks again when another writer takes that name first. replaceWith
 * overwrites a given target instead. Both remove the temporary file when they fail.
 */
#include "output/SavedFilePlacement.h"

#include "platform/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace {

QString cleanName(const QString& name) {
    // The empty check comes before cleaning, so a name made only of ':' and '/' ends up empty
    // rather than "1". Only one leading dot is removed: "..a" becomes ".a".
    if (name.isEmpty()) return QStringLiteral("1");
    QString cleaned = name.startsWith(QLatin1Char('.')) ? name.mid(1) : name;
    cleaned.remove(QLatin1Char(':'));
    cleaned.remove(QLatin1Char('/'));
    return cleaned;
}

QString folderWithSlash(const QString& folder) {
    QString path = folder + QLatin1Char('/');
    // Every doubled slash anywhere in the path collapses: "/tmp/" becomes "/tmp//", then "/tmp/".
    path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return path;
}

// rename(2) that fails with EEXIST instead of replacing; hard links where the file system
// has no such rename.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL or ENOSYS means the no-replace rename is unavailable. Any other error, EEXIST
    // included, is returned as is. The fallback link also fails with EEXIST on an existing target.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.constData(), to.constData()) != 0) return errno;
    ::unlink(from.constData());
    return 0;
}

}  // namespace

QString SavedFilePlacement::noConflictPath(const QString& folder, const QString& name, const QString& ext) {
    const QString base = folderWithSlash(folder) + cleanName(name);
    QString candidate = base + ext;
    // A dangling link counts as taken, because exists follows links. With "chat.txt" taken, the
    // next try is "chat.1.txt".
    for (qint64 n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QLatin1Char('.') + QString::number(n) + ext;
    return candidate;
}

std::optional<QString> SavedFilePlacement::createTemporary(const QString& folder, QFile& file) {
    if (!QFileInfo(folder).isDir()) return std::nullopt;
    QTemporaryFile temporary(QDir(folder).filePath(QStringLiteral(".pavrondel-XXXXXX.part")));
    // The file must outlive the QTemporaryFile. On success it is reopened through the caller's
    // QFile and left open.
    temporary.setAutoRemove(false);
    if (!temporary.open()) return std::nullopt;
    const QString path = temporary.fileName();
    temporary.close();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

int SavedFilePlacement::moveNoReplace(const QString& from, const QString& to) {
    return renameNoReplace(QFile::encodeName(from), QFile::encodeName(to));
}

bool SavedFilePlacement::replaceWith(const QString& temporaryPath, const QString& target) {
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(target).constData()) !=
        0) {
        QFile::remove(temporaryPath);
        return false;
    }
    // std::rename replaces any existing target; the moved file is then given mode 0644.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    return true;
}

std::optional<QString> SavedFilePlacement::placeNoReplace(const QString& temporaryPath, const QString& folder,
                                                          const QString& name, const QString& ext) {
    // Another writer may take the free name between the look and the move: then look again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = noConflictPath(folder, name, ext);
        // A target outside the folder ends the attempts, as does any error but EEXIST or 1000
        // taken names in a row.
        if (!SafePath::isInside(folder, target)) break;
        const int error = renameNoReplace(QFile::encodeName(temporaryPath), QFile::encodeName(target));
        if (error == 0) {
            // The temporary file was private while it was written; the saved file is not.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
            return target;
        }
        if (error != EEXIST) break;
    }
    QFile::remove(temporaryPath);
    return std::nullopt;
}
