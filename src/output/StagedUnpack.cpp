#include "output/StagedUnpack.h"

#include "platform/NoFollow.h"
#include "platform/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr char kStagingPrefix[] = ".unpacking-";
constexpr char kMarker[] = ".pavrondel-staging";
constexpr char kFiles[] = "files";

// mkdtemp fills the six X of the template with letters and digits.
bool isStagingName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.unpacking-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// What the marker of the staging folder `name` holds: the folder's name and identity, so that
// neither a folder the user named alike nor a copy of one of ours (another inode) passes.
QByteArray markerText(const QByteArray& name, const struct stat& folder) {
    return "Pavrondel unpacking\n" + name + '\n' + QByteArray::number(quint64(folder.st_dev)) + ' ' +
           QByteArray::number(quint64(folder.st_ino)) + '\n';
}

// True when the open folder `dirFd`, named `name`, holds the marker this class writes.
bool isMarkedOurs(int dirFd, const QByteArray& name) {
    struct stat folder {};
    if (::fstat(dirFd, &folder) != 0) return false;
    const QByteArray expected = markerText(name, folder);
    const int fd = ::openat(dirFd, kMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    QByteArray found(expected.size() + 1, '\0');
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == expected.size())
        got = ::read(fd, found.data(), std::size_t(found.size()));
    ::close(fd);
    return got == expected.size() && found.left(got) == expected;
}

enum class Lock { Taken, Held, Unsupported };

// Tries the lock of an open folder: taken, held by a living unpacking, or not to be had on
// this file system (some network file systems lock no folders).
Lock tryLock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::Held : Lock::Unsupported;
}

QString relativeUpTo(const QStringList& parts, qsizetype last) {
    return parts.mid(0, last + 1).join(QLatin1Char('/'));
}

}  // namespace

StagedUnpack::StagedUnpack(const QString& targetFolder)
    : target_(QDir::cleanPath(QDir(targetFolder).absolutePath())) {}

StagedUnpack::~StagedUnpack() {
    if (!staging_.isEmpty()) NoFollow::removeAll(staging_);  // links as links
    if (lock_ >= 0) ::close(lock_);
}

std::optional<QString> StagedUnpack::normalisedName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0))) return std::nullopt;
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return std::nullopt;
        parts << part;
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

int StagedUnpack::removeStale(const QString& folder) {
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    std::error_code error;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(fs::path(QFile::encodeName(base).toStdString()), error), end;
         !error && it != end; it.increment(error)) {
        std::error_code statusError;
        if (!fs::is_directory(it->symlink_status(statusError)) || statusError) continue;
        if (isStagingName(QFile::decodeName(it->path().filename().c_str()))) found.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& path : found) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Ours and held by nobody: a killed unpacking's. Held by a living unpacking (of this
        // process or another), or where no lock tells, or not marked by us: left alone.
        if (isMarkedOurs(fd, QByteArray(path.filename().c_str())) && tryLock(fd) == Lock::Taken) {
            struct stat opened {
            }, named{};
            // Still the folder that was looked at, not one put under its name meanwhile.
            if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
                std::error_code ignored;
                if (NoFollow::removeAll(path, ignored) > 0) ++removed;
            }
        }
        ::close(fd);
    }
    return removed;
}

bool StagedUnpack::makeStaging() {
    if (!QDir().mkpath(target_)) return false;
    removeStale(target_);
    QByteArray path =
        QFile::encodeName(target_ + QLatin1Char('/') + QLatin1String(kStagingPrefix)) + "XXXXXX";
    if (!::mkdtemp(path.data())) return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    // Locked before it is marked: no one takes a marked folder for a leftover while it lives.
    // Without locks on this file system the folder is used unlocked, and as no remover can lock
    // it either, it is never taken for a leftover.
    bool made = fd >= 0 && tryLock(fd) != Lock::Held && ::fstat(fd, &info) == 0;
    if (made) {
        const QByteArray marker = markerText(path.mid(path.lastIndexOf('/') + 1), info);
        const int out = ::openat(fd, kMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        made = out >= 0 && ::write(out, marker.constData(), std::size_t(marker.size())) == marker.size();
        if (out >= 0 && ::close(out) != 0) made = false;
        made = made && ::mkdirat(fd, kFiles, 0700) == 0;
    }
    if (!made) {
        if (fd >= 0) ::close(fd);
        std::error_code ignored;
        NoFollow::removeAll(fs::path(path.toStdString()), ignored);
        return false;
    }
    lock_ = fd;
    staging_ = QFile::decodeName(path);
    files_ = staging_ + QLatin1Char('/') + QLatin1String(kFiles);
    return true;
}

std::optional<QString> StagedUnpack::stagePath(const QString& relative) {
    if (staging_.isEmpty()) {
        if (stagingFailed_) return std::nullopt;
        if (!makeStaging()) {
            stagingFailed_ = true;
            return std::nullopt;
        }
    }
    const std::optional<QString> path = SafePath::resolveInside(files_, relative);
    if (!path) return std::nullopt;
    if (!QDir().mkpath(QFileInfo(*path).absolutePath())) return std::nullopt;
    // A set beside the list: a search of the list for every entry made a large archive
    // quadratic to unpack.
    if (!stagedNames_.contains(relative)) {
        stagedNames_.insert(relative);
        staged_ << relative;
    }
    return path;
}

QString StagedUnpack::placeProblem(const QString& relative) const {
    if (normalisedName(relative) != relative)
        return QStringLiteral("The entry \"%1\" would leave the folder.").arg(relative);
    const QString nothingMoved = QStringLiteral(" Nothing was unpacked.");
    struct stat top {};
    if (::stat(QFile::encodeName(target_).constData(), &top) != 0) {
        if (errno == ENOENT) return {};  // all of it is made
        return QStringLiteral("The folder to unpack into cannot be looked at.") + nothingMoved;
    }
    const QStringList parts = relative.split(QLatin1Char('/'));
    QString up = target_;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        up += QLatin1Char('/') + parts.at(i);
        const QByteArray native = QFile::encodeName(up);
        const QString step = relativeUpTo(parts, i);
        struct stat there {};
        if (::lstat(native.constData(), &there) != 0) {
            if (errno == ENOENT) return {};  // made when the file moves, and nothing below it is there
            return QStringLiteral("The place of \"%1\" cannot be looked at.").arg(relative) + nothingMoved;
        }
        if (i + 1 == parts.size()) {
            if (S_ISDIR(there.st_mode))
                return QStringLiteral("A folder stands where \"%1\" would go.").arg(relative) + nothingMoved;
            return {};  // a file or a link is replaced by the move, never written through
        }
        if (S_ISDIR(there.st_mode)) {
            // A move is a rename: it cannot cross into another file system mounted on the way.
            if (there.st_dev != top.st_dev)
                return QStringLiteral(
                           "\"%1\" is another file system mounted in the folder: \"%2\" cannot be "
                           "moved into it.")
                           .arg(step, relative) +
                       nothingMoved;
            continue;
        }
        if (!S_ISLNK(there.st_mode))
            return QStringLiteral("A file stands where the folder of \"%1\" would go (\"%2\").")
                       .arg(relative, step) +
                   nothingMoved;
        struct stat followed {};
        QString what;
        if (::stat(native.constData(), &followed) != 0)
            what = QStringLiteral("a link that leads nowhere");
        else if (!S_ISDIR(followed.st_mode))
            what = QStringLiteral("a link to a file");
        else if (!SafePath::isInside(QFileInfo(target_).canonicalFilePath(),
                                     QFileInfo(up).canonicalFilePath()))
            what = QStringLiteral("a link to a folder outside the folder unpacked into");
        else
            what = QStringLiteral("a link to another folder");
        return QStringLiteral("\"%1\" is %2, not a folder of its own: \"%3\" cannot be placed there.")
                   .arg(step, what, relative) +
               nothingMoved;
    }
    return {};
}

QString StagedUnpack::commit() {
    if (staging_.isEmpty() || staged_.isEmpty()) return {};
    QStringList targets;
    QStringList folders;  // to make before the first move
    QSet<QString> seen;   // the folders on the way looked at so far: each is looked at once
    for (const QString& relative : staged_) {
        // Checked on disk without following links, so the place is the name itself.
        if (const QString problem = placeProblem(relative); !problem.isEmpty()) return problem;
        // The folders on the way that are not there yet, from the top.
        const QStringList parts = relative.split(QLatin1Char('/'));
        QString up = target_;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            up += QLatin1Char('/') + parts.at(i);
            if (seen.contains(up)) continue;
            seen.insert(up);
            struct stat step {};
            if (::lstat(QFile::encodeName(up).constData(), &step) != 0) folders << up;
        }
        targets << target_ + QLatin1Char('/') + relative;
    }
    // Missing folders are made before anything moves (made in order, parents first).
    for (const QString& folder : std::as_const(folders))
        if (!QDir().mkpath(folder))
            return QStringLiteral("The folder \"%1\" cannot be made.")
                .arg(QDir(target_).relativeFilePath(folder));
    for (qsizetype i = 0; i < staged_.size(); ++i) {
        const QString from = files_ + QLatin1Char('/') + staged_.at(i);
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(targets.at(i)).constData()) !=
            0)
            return QStringLiteral("\"%1\" could not be moved into place.").arg(staged_.at(i));
    }
    staged_.clear();
    stagedNames_.clear();
    return {};
}
