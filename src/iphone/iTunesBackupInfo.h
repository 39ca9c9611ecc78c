#pragma once

#include "iphone/BackupAtom.h"
#include "iphone/BackupKeybag.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

// The description of one iPhone backup folder ("backupInfo"): the values taken from its
// three plists under their literal keys ("filepath", "alias", "ProductVersion", "plist", …),
// and the parts added on demand: the file index ("db" or "mbdb") and the keybag.
//
// One description is shared by the history list, the reading and unlock workers and the
// on-demand attachment loaders, which all see each other's additions, so it is held by a
// shared pointer and guards its fields with a lock of its own (held only for the access).
class iTunesBackupInfo {
public:
    explicit iTunesBackupInfo(QVariantMap values = {}) : values_(std::move(values)) {}

    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void insert(const QString& key, const QVariant& value);
    // A copy of the plist values (without index and keybag).
    QVariantMap values() const;

    // "filepath": the backup folder, ending in "/"; empty when unset.
    QString filepath() const;
    // "isiOS10": files in two-character subfolders and the index in Manifest.db.
    bool isiOS10() const;
    // "plist" -> "IsEncrypted": 1 plain (also when absent), 2 locked, 3 unlocked in this run.
    quint64 isEncrypted() const;
    void setIsEncrypted(quint64 state);

    // The index of the layout ("db" for isiOS10, else "mbdb"); null until read.
    std::shared_ptr<const BackupManifestIndex> db() const;
    std::shared_ptr<const BackupManifestIndex> mbdb() const;
    std::shared_ptr<const BackupManifestIndex> index() const { return isiOS10() ? db() : mbdb(); }
    void setDb(std::shared_ptr<const BackupManifestIndex> index);
    void setMbdb(std::shared_ptr<const BackupManifestIndex> index);

    // The keybag; null until parsed.
    std::shared_ptr<BackupKeybag> keybag() const;
    void setKeybag(std::shared_ptr<BackupKeybag> keybag);

private:
    mutable std::mutex mutex_;
    QVariantMap values_;
    std::shared_ptr<const BackupManifestIndex> db_;
    std::shared_ptr<const BackupManifestIndex> mbdb_;
    std::shared_ptr<BackupKeybag> keybag_;
};

using iTunesBackupInfoPtr = std::shared_ptr<iTunesBackupInfo>;
