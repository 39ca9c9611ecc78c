#include "output/SaveFileName.h"

#include "platform/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace {

QString cleanFolder(const QString& folder) {
    QString f = folder + QLatin1Char('/');
    // One left-to-right pass, as QString::replace does.
    f.replace(QStringLiteral("//"), QStringLiteral("/"));
    return f;
}

QString cleanName(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("1");
    QString n = name;
    if (n.startsWith(QLatin1Char('.'))) n.remove(0, 1);
    n.remove(QLatin1Char(':'));
    n.remove(QLatin1Char('/'));
    return n;
}

QString candidate(const QString& folder, const QString& name, const QString& ext, int n) {
    if (n == 0) return folder + name + ext;
    return folder + name + QLatin1Char('.') + QString::number(n) + ext;
}

bool exists(const QString& path) {
    // A dangling symbolic link counts as taken too.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Renames without replacing: EEXIST when the target is taken.
int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on an existing target as well.
    if (::link(a.constData(), b.constData()) != 0) return errno;
    ::unlink(a.constData());
    return 0;
}

}  // namespace

QString SaveFileName::GetFileNameNoConflict(const QString& folder, const QString& name, const QString& ext) {
    const QString f = cleanFolder(folder);
    const QString n = cleanName(name);
    for (int i = 0;; ++i) {
        const QString path = candidate(f, n, ext, i);
        if (!exists(path)) return path;
    }
}

QString SaveFileName::placeIntoFolder(const QString& temporaryPath, const QString& folder,
                                      const QString& name, const QString& ext) {
    const QString f = cleanFolder(folder);
    const QString n = cleanName(name);
    for (int i = 0; i < 100000; ++i) {
        const QString path = candidate(f, n, ext, i);
        if (exists(path)) continue;
        if (!SafePath::isInside(f, path) ||
            QFileInfo(path).absolutePath() != QDir::cleanPath(QFileInfo(f).absoluteFilePath()))
            return {};
        const int error = renameNoReplace(temporaryPath, path);
        if (error == 0) return path;
        if (error != EEXIST) return {};
        // Taken since the check: the next number.
    }
    return {};
}

QString SaveFileName::expandTilde(const QString& path) {
    if (path == QLatin1String("~")) return QDir::homePath();
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}
