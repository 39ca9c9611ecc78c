/*
 * Owns one task object per source (Android, Messenger, iPhone and archive) and answers the
 * reading-tasks protocol for the main window controller. It holds the controller only through a
 * guarded pointer. The accessors hand out the owned objects without giving up ownership. The start
 * calls differ by source and by container: a device backup, a thrift file, a Facebook backup, a
 * file replay, or a PKRV path that can be unzipped again or read from its database again.
 */
#pragma once

#include "mainwindow/readingTasksProtocol.h"

#include <QPointer>

#include <memory>

class androidReadingTasks;
class archiveReadingTask;
class iOSReadingTasks;
class mainwindowController;
class messengerReadingTasks;

// The reading tasks of the application, by source: the Android tasks, the Messenger tasks,
// the archive task and the iPhone tasks. Each starts with the UI lock its caller took and
// ends in a finish step that releases it. Main thread only.
class sourceReadingTasks : public readingTasksProtocol {
public:
    // Explicit, so a bare controller pointer never turns into a task set by accident.
    explicit sourceReadingTasks(mainwindowController* controller);
    // Declared here and defined out of line because the unique_ptr members hold types that are
    // only forward-declared in this header. Their deleters need the full types wherever the
    // destructor is compiled.
    ~sourceReadingTasks() override;

    // These are non-owning views of the owned task objects, and each stays valid only while this
    // object lives.
    androidReadingTasks* android() const { return android_.get(); }
    messengerReadingTasks* messenger() const { return messenger_.get(); }
    archiveReadingTask* archive() const { return archive_.get(); }
    iOSReadingTasks* iOS() const { return iOS_.get(); }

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

private:
    // A QPointer turns null when the controller is destroyed, so it can be checked instead of left
    // dangling.
    QPointer<mainwindowController> controller_;
    std::unique_ptr<androidReadingTasks> android_;
    std::unique_ptr<messengerReadingTasks> messenger_;
    std::unique_ptr<iOSReadingTasks> iOS_;
    // Members are destroyed in reverse order of declaration: archive_ first, then iOS_, messenger_
    // and android_.
    std::unique_ptr<archiveReadingTask> archive_;
};
