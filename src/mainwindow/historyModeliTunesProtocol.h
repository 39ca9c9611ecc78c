#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

// What the iPhone reading tasks ask of the iPhone backup model: the backup's manifest and
// settings, the extraction of a source's files into the cell's working folder (progress in a
// section of the bar named by notifyType), and the backup's iOS version. backupInfo is the
// backup information of the history row ("filepath", "plist" with "IsEncrypted", ...). The
// backup model implements it; the tasks run without one as if every extraction failed.
// Called on the task's worker thread.
class historyModeliTunesProtocol {
public:
    virtual ~historyModeliTunesProtocol() = default;
    virtual bool readiTunesBackupManifestFile(const QVariantMap& backupInfo) = 0;
    virtual bool extractFileSetting(const QVariantMap& backupInfo) = 0;
    virtual bool extractFileSMS(const QVariantMap& backupInfo, quint64 sectionIndex, quint64 sectionPercent,
                                quint64 notifyType) = 0;
    virtual bool extractFileWhatsapp(const QVariantMap& backupInfo, quint64 sectionIndex,
                                     quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS) = 0;
    virtual bool extractFileWABusiness(const QVariantMap& backupInfo, quint64 sectionIndex,
                                       quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS) = 0;
    // False when the backup names no version.
    virtual bool GetiOSVersion(const QVariantMap& backupInfo, qint64& iOSVersionMajor,
                               qint64& iOSVersionMinor) = 0;
};
