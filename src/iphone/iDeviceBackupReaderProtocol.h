#pragma once

#include <QString>
#include <QVariantMap>

// What the end of a device backup asks of the backup model: read the backup just made and
// give its description (with "plist" -> "IsEncrypted": 1 plain, 2 locked, 3 unlocked) as the
// reading task takes it. Main thread.
class iDeviceBackupReaderProtocol {
public:
    virtual ~iDeviceBackupReaderProtocol() = default;
    // `backupMode` "1" after a fast backup, "0" after a full one.
    virtual void readiTunesBackup(const QString& backupPath, const QString& backupMode) = 0;
    // Empty when the folder holds no readable backup.
    virtual QVariantMap backupDescription(const QString& backupPath) const = 0;
};
