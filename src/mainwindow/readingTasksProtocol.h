#pragma once

#include "iphone/iTunesBackupInfo.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

// The reading tasks of the main window controller: each one starts on the main thread with
// the UI lock taken by its caller (the common start), reads on a worker and finishes on the
// main thread, where it fills the views and releases the lock. Their subsystems implement
// them; until then a stand-in serves. Main thread only.
class readingTasksProtocol {
public:
    virtual ~readingTasksProtocol() = default;

    // The loader of a fresh display: hides the source buttons and shows "Loading Messages ...".
    virtual void DisplayIndex_StartCommon(quint64 panelType, bool freshLoad) = 0;
    virtual void DisplayIndex_Auto_FromPKRV_ThreadStart(const QString& path, bool forceUnzip, bool forceReadDB) = 0;
    virtual void DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(quint64 panelType, bool forceReadDB) = 0;
    virtual void DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(quint64 source, quint64 panelType,
                                                                               bool forceReadDB) = 0;
    virtual void DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) = 0;
    virtual void DisplayIndex_iOS_SMSFromBackup_ThreadStart(const iTunesBackupInfoPtr& backupInfo, quint64 panelType,
                                                            bool forceReadDB, quint64 sectionIndexFinished,
                                                            quint64 sectionPercentFinished) = 0;
    virtual void DisplayIndex_iOS_SMSFromFileReplay() = 0;

    // The per-source tasks on an opened archive (the switch of source or database type).
    virtual void DisplayIndex_Android_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                              bool forceReadDB) = 0;
    virtual void DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source,
                                                                             const QString& path,
                                                                             bool forceUnzip,
                                                                             bool forceReadDB) = 0;
    virtual void DisplayIndex_MessengerFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                            bool forceReadDB) = 0;
    virtual void DisplayIndex_iOS_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                          bool forceReadDB) = 0;
    // source 1 (WhatsApp) or 2 (WhatsApp Business).
    virtual void DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source, const QString& path,
                                                                         bool forceUnzip,
                                                                         bool forceReadDB) = 0;
    // False, with nothing started, for a backup that still needs its password.
    virtual bool DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(
        quint64 source, const iTunesBackupInfoPtr& backupInfo, quint64 panelType, bool forceReadDB) = 0;
};
