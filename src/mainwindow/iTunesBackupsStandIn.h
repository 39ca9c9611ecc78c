#pragma once

#include "model/iTunesBackupFilesProtocol.h"

#include <mutex>

// The backups the main controller was given before the iPhone backup model exists: their
// descriptions only; no file can be read in place or extracted. Any thread.
class iTunesBackupsStandIn : public iTunesBackupFilesProtocol {
public:
    void setBackups(const QMap<QString, QVariantMap>& backups);
    QMap<QString, QVariantMap> backups() const override;
    QString GetAtomFileName(const QVariantMap&, const QString&) override { return {}; }
    bool extractFile(const QVariantMap&, const QString&, const QString&) override { return false; }

private:
    mutable std::mutex mutex_;
    QMap<QString, QVariantMap> backups_;
};
