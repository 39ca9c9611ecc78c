#pragma once

#include "mainwindow/readingTasksProtocol.h"

#include <QPointer>
#include <QStringList>

class mainwindowController;

// A recording double of the controller's reading tasks for the window tests. Each task keeps
// the shape of the real ones: it runs an (empty) step on a worker, then finishes on the main
// thread with the loader's "No Message" and releases the UI lock that the common start took.
class RecordingReadingTasks : public readingTasksProtocol {
public:
    explicit RecordingReadingTasks(mainwindowController* controller);

    void DisplayIndex_StartCommon(quint64 panelType, bool freshLoad) override;
    void DisplayIndex_Auto_FromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                bool forceReadDB) override;
    void DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(quint64 panelType, bool forceReadDB) override;
    void DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(quint64 source, quint64 panelType,
                                                                       bool forceReadDB) override;
    void DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) override;
    void DisplayIndex_iOS_SMSFromBackup_ThreadStart(const iTunesBackupInfoPtr& backupInfo, quint64 panelType,
                                                    bool forceReadDB, quint64 sectionIndexFinished,
                                                    quint64 sectionPercentFinished) override;
    void DisplayIndex_iOS_SMSFromFileReplay() override;
    void DisplayIndex_Android_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                      bool forceReadDB) override;
    void DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source, const QString& path,
                                                                     bool forceUnzip,
                                                                     bool forceReadDB) override;
    void DisplayIndex_MessengerFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                    bool forceReadDB) override;
    void DisplayIndex_iOS_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                  bool forceReadDB) override;
    void DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source, const QString& path,
                                                                 bool forceUnzip, bool forceReadDB) override;
    bool DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(quint64 source,
                                                                   const iTunesBackupInfoPtr& backupInfo,
                                                                   quint64 panelType,
                                                                   bool forceReadDB) override;

    // The calls made, one line each ("name:argument,..."), for tests.
    const QStringList& calls() const { return calls_; }

private:
    void runTask(const QString& call);

    QPointer<mainwindowController> controller_;
    QStringList calls_;
};
