/*
 * Holds the backup descriptions behind a mutex, so each read returns a whole copy.
 */
#include "mainwindow/iTunesBackupsStandIn.h"

void iTunesBackupsStandIn::setBackups(const QMap<QString, QVariantMap>& backups) {
    std::lock_guard lock(mutex_);
    backups_ = backups;
}

QMap<QString, QVariantMap> iTunesBackupsStandIn::backups() const {
    std::lock_guard lock(mutex_);
    return backups_;
}
