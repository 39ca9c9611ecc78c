#include "output/StagedUnpack.h"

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

// mkdtemp fills the six X of the template with letters and digits.
bool isStagingName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.unpacking-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

enum class Lock { Taken, Held, Unsupported };

// Opens the folder without following a link (fd -1 when it is no folder) and tries its lock:
// taken, held by a living unpacking, or not to be had on this file system (some network file
// systems lock no folders).
Lock openLocked(const QByteArray& path, int& fd) {
    fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Lock::Unsupported;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::Held : Lock::Unsupported;
}

}  // namespace

StagedUnpack::StagedUnpack(const QString& targetFolder)
    : target_(QDir::cleanPath(QDir(targetFolder).absolutePath())) {}

StagedUnpack::~StagedUnpack() {
    if (!staging_.isEmpty()) {
        std::error_code ignored;
        fs::remove_all(fs::path(QFile::encodeName(staging_).toStdString()), ignored);  // links as links
    }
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
        // Held by a living unpacking (of this process or another), or where no lock tells:
        // left alone.
        int fd = -1;
        if (openLocked(QByteArray(path.c_str()), fd) == Lock::Taken) {
            std::error_code ignored;
            if (fs::remove_all(path, ignored) > 0) ++removed;
        }
        if (fd >= 0) ::close(fd);
    }
    return removed;
}

bool StagedUnpack::makeStaging() {
    if (!QDir().mkpath(target_)) return false;
    removeStale(target_);
    // A stale-folder removal elsewhere may take a new folder in the moment before its lock;
    // one that is gone once locked is made again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QByteArray path =
            QFile::encodeName(target_ + QLatin1Char('/') + QLatin1String(kStagingPrefix)) + "XXXXXX";
        if (!::mkdtemp(path.data())) return false;
        int fd = -1;
        const Lock lock = openLocked(path, fd);
        struct stat info {};
        // Without locks on this file system the folder is used unlocked: it is only never
        // taken for a stale one.
        if (fd >= 0 && lock != Lock::Held && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            lock_ = fd;
            staging_ = QFile::decodeName(path);
            return true;
        }
        if (fd >= 0) ::close(fd);
    }
    return false;
}

std::optional<QString> StagedUnpack::stagePath(const QString& relative) {
    if (staging_.isEmpty()) {
        if (stagingFailed_) return std::nullopt;
        if (!makeStaging()) {
            stagingFailed_ = true;
            return std::nullopt;
        }
    }
    const std::optional<QString> path = SafePath::resolveInside(staging_, relative);
    if (!path) return std::nullopt;
    if (!QDir().mkpath(QFileInfo(*path).absolutePath())) return std::nullopt;
    if (!staged_.contains(relative)) staged_ << relative;
    return path;
}

QString StagedUnpack::commit() {
    if (staging_.isEmpty() || staged_.isEmpty()) return {};
    QStringList targets;
    QStringList folders;  // to make before the first move
    for (const QString& relative : staged_) {
        const std::optional<QString> target = SafePath::resolveInside(target_, relative);
        if (!target) return QStringLiteral("The entry \"%1\" would leave the folder.").arg(relative);
        // The target itself, not through a link: a link there is replaced by the file.
        struct stat there {};
        if (::lstat(QFile::encodeName(*target).constData(), &there) == 0 && S_ISDIR(there.st_mode))
            return QStringLiteral("A folder stands where \"%1\" would go.").arg(relative);
        // Every folder on the way, from the top: a folder, a link to one, or not there yet (and
        // then nothing below it is). A link that leads nowhere would only fail at the move.
        const QStringList parts = relative.split(QLatin1Char('/'));
        QString up = target_;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            up += QLatin1Char('/') + parts.at(i);
            const QByteArray native = QFile::encodeName(up);
            struct stat step {};
            if (::lstat(native.constData(), &step) != 0) {
                if (errno != ENOENT)
                    return QStringLiteral("The folder of \"%1\" cannot be looked at.").arg(relative);
                if (!folders.contains(up)) folders << up;
                continue;
            }
            if (S_ISDIR(step.st_mode)) continue;
            if (S_ISLNK(step.st_mode)) {
                struct stat followed {};
                if (::stat(native.constData(), &followed) == 0 && S_ISDIR(followed.st_mode)) continue;
                return QStringLiteral(
                           "A link that leads to no folder stands where the folder of \"%1\" would go.")
                    .arg(relative);
            }
            return QStringLiteral("A file stands where the folder of \"%1\" would go.").arg(relative);
        }
        targets << *target;
    }
    // Missing folders are made before anything moves (made in order, parents first).
    for (const QString& folder : std::as_const(folders))
        if (!QDir().mkpath(folder))
            return QStringLiteral("The folder \"%1\" cannot be made.")
                .arg(QDir(target_).relativeFilePath(folder));
    for (qsizetype i = 0; i < staged_.size(); ++i) {
        const QString from = staging_ + QLatin1Char('/') + staged_.at(i);
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(targets.at(i)).constData()) !=
            0)
            return QStringLiteral("\"%1\" could not be moved into place.").arg(staged_.at(i));
    }
    staged_.clear();
    return {};
}
