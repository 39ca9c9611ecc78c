/*
 * Forwards reading to the backup model when one is set; a description is looked up by path and is
 * an empty map with no model or no entry.
 */
#include "mainwindow/iDeviceBackupReaderAdapter.h"

#include "iphone/historyModeliTunes.h"

void iDeviceBackupReaderAdapter::readiTunesBackup(const QString& backupPath, const QString& backupMode) {
    if (model_) model_->readiTunesBackup(backupPath, backupMode);
}

QVariantMap iDeviceBackupReaderAdapter::backupDescription(const QString& backupPath) const {
    const iTunesBackupInfoPtr info = model_ ? model_->backups().value(backupPath) : nullptr;
    return info ? info->values() : QVariantMap();
}
