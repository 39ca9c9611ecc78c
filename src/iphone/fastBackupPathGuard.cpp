/*
 * Maps a device path onto the target folder after checking each of its components, then walks with
 * lstat through the part below the backup folder so that no existing symbolic link lies on the
 * way. Folders found real are cached in realFolders_ and spare later calls an lstat.
 */
#include "iphone/fastBackupPathGuard.h"

#include <sys/stat.h>

#include <cerrno>

fastBackupPathGuard::fastBackupPathGuard(QByteArray targetFolder, QByteArray udid)
    : target_(std::move(targetFolder)), udid_(std::move(udid)) {
    while (target_.size() > 1 && target_.endsWith('/')) target_.chop(1);
    backupFolder_ = target_ + '/' + udid_;
}

std::optional<QByteArray> fastBackupPathGuard::local(const QByteArray& devicePath) {
    if (devicePath.isEmpty() || devicePath.startsWith('/') || devicePath.contains('\0') || udid_.isEmpty())
        return std::nullopt;
    QByteArray path = target_;
    path.reserve(target_.size() + devicePath.size() + 1);
    int index = 0;
    qsizetype start = 0;
    while (start <= devicePath.size()) {
        qsizetype end = devicePath.indexOf('/', start);
        if (end < 0) end = devicePath.size();
        const QByteArrayView part(devicePath.constData() + start, end - start);
        start = end + 1;
        // Parts from "a//b", a trailing slash or "." are dropped, so "UDID/./x" becomes target +
        // "/UDID/x"; index counts only kept parts.
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        if (index++ == 0 && part != QByteArrayView(udid_)) return std::nullopt;
        path += '/';
        path += part;
    }
    // A path made only of slashes and "." keeps no part and is refused.
    if (index == 0) return std::nullopt;

    // No component below the target folder may be a symbolic link: walk down from the backup
    // folder until a component does not exist yet.
    qsizetype at = backupFolder_.size();
    for (;;) {
        const QByteArray prefix = path.left(at);
        const bool last = at >= path.size();
        // The full path is never taken from the cache; it is always lstat'ed as the last step.
        if (!last && realFolders_.contains(prefix)) {
            at = path.indexOf('/', at + 1);
            if (at < 0) at = path.size();
            continue;
        }
        struct stat info;
        if (::lstat(prefix.constData(), &info) != 0) break;  // the rest does not exist yet
        if (S_ISLNK(info.st_mode)) return std::nullopt;
        if (last) break;
        // A file in the middle of the path stops the walk; the path is still returned.
        if (!S_ISDIR(info.st_mode)) break;  // what lies below cannot exist
        realFolders_.insert(prefix);
        at = path.indexOf('/', at + 1);
        if (at < 0) at = path.size();
    }
    return path;
}
