#pragma once

#include "iphone/iTunesBackupInfo.h"

#include <QMap>
#include <QString>
#include <QtGlobal>

// What the iOS reading tasks and the on-demand attachment loaders ask of the iPhone backup
// model: the backup descriptions by folder, the file index, the working copies, and the
// device's iOS version. Tests answer it with doubles. The extract operations run on any
// thread; the UI lock keeps a second reading task from running beside them.
class historyModeliTunesProtocol {
public:
    virtual ~historyModeliTunesProtocol() = default;

    // Backup folder path (ending in "/") -> its shared description.
    virtual QMap<QString, iTunesBackupInfoPtr> backups() const = 0;
    // Loads the description's file index once (a later call keeps it).
    virtual void readiTunesBackupManifestFile(const iTunesBackupInfoPtr& backupInfo) = 0;
    // The atom's stored file inside the backup folder; empty when unknown.
    virtual QString GetAtomFileName(const iTunesBackupInfoPtr& backupInfo, const QString& atomPath) const = 0;
    virtual bool extractFile(const iTunesBackupInfoPtr& backupInfo, const QString& atomPath,
                             const QString& destPath) = 0;
    virtual bool extractFileSetting(const iTunesBackupInfoPtr& backupInfo) = 0;
    virtual bool extractFileSMS(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                                quint64 sectionPercent, quint64 notifyType) = 0;
    virtual bool extractFileMMS(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                                quint64 sectionPercent, quint64 notifyType) = 0;
    virtual bool extractFileWhatsapp(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                                     quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS) = 0;
    virtual bool extractFileWABusiness(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                                       quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS) = 0;
    // Major and minor of "ProductVersion" (both 0 first); false when the text is missing or empty.
    virtual bool GetiOSVersion(const iTunesBackupInfoPtr& backupInfo, qint64* iOSVersionMajor,
                               qint64* iOSVersionMinor) const = 0;
};
