/*
 * Hands a new backup to the backup model and looks up its filed description there; with no model,
 * nothing is read and the description is empty.
 */
#include "iphone/iDeviceBackupReader.h"

#include "iphone/historyModeliTunes.h"

void iDeviceBackupReader::readiTunesBackup(const QString& backupPath, const QString& backupMode) {
    if (model_) model_->readiTunesBackup(backupPath, backupMode);
}

QVariantMap iDeviceBackupReader::backupDescription(const QString& backupPath) const {
    if (!model_) return {};
    const iTunesBackupInfoPtr info = model_->backups().value(backupPath);
    return info ? info->values() : QVariantMap();
}
