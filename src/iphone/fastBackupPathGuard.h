#pragma once

#include <QByteArray>
#include <QSet>

#include <optional>

// Turns the paths a device sends during a fast backup into local paths, and refuses every
// path that would reach outside the device's backup folder (target folder + "/" + UDID): an
// empty or absolute path, a NUL, a ".." component, a first component other than the UDID, or
// a path through a symbolic link below the backup folder. The target folder itself is the
// user's choice and may be a link.
//
// Folders already found to be real folders are remembered, so a file in a known shard costs
// one lstat; forget() drops that memory after the folder tree has changed.
class fastBackupPathGuard {
public:
    fastBackupPathGuard(QByteArray targetFolder, QByteArray udid);

    // The local path (target folder + "/" + the cleaned device path); nothing when refused.
    std::optional<QByteArray> local(const QByteArray& devicePath);
    void forget() { realFolders_.clear(); }
    const QByteArray& backupFolder() const { return backupFolder_; }

private:
    QByteArray target_;
    QByteArray udid_;
    QByteArray backupFolder_;
    QSet<QByteArray> realFolders_;
};
