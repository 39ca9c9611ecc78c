/*
 * Groups the per-platform reading tasks behind one object and forwards each DisplayIndex entry
 * point to the task for its source family. The Android tasks are built first, because the
 * Messenger and iOS tasks each receive a pointer to them. The archive task receives pointers to
 * all three. This relies on the members being declared in that order, since initialisers run in
 * declaration order. DisplayIndex_StartCommon is the only method here that does its own work
 * rather than forwarding.
 */
#include "mainwindow/sourceReadingTasks.h"

#include "mainwindow/androidReadingTasks.h"
#include "mainwindow/archiveReadingTask.h"
#include "mainwindow/iOSReadingTasks.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/messengerReadingTasks.h"
#include "mainwindow/rightView.h"

sourceReadingTasks::sourceReadingTasks(mainwindowController* controller)
    : controller_(controller),
      android_(std::make_unique<androidReadingTasks>(controller)),
      messenger_(std::make_unique<messengerReadingTasks>(controller, android_.get())),
      iOS_(std::make_unique<iOSReadingTasks>(controller, android_.get())),
      archive_(
          std::make_unique<archiveReadingTask>(controller, android_.get(), messenger_.get(), iOS_.get())) {}

// Defined here rather than in the header because the four task types are complete only in this
// file, where unique_ptr can destroy them.
sourceReadingTasks::~sourceReadingTasks() = default;

// Both arguments are unnamed and unused. The method only hides the message source buttons and
// shows a loader with a bar.
void sourceReadingTasks::DisplayIndex_StartCommon(quint64, bool) {
    // With no controller nothing is hidden or shown.
    if (!controller_) return;
    mainwindowView* view = controller_->myMainwindowView();
    view->myRightView()->hideMessageSourceButtons();
    view->showLoaderView(true, QStringLiteral("Loading Messages ..."), QString(), false, QString());
}

void sourceReadingTasks::DisplayIndex_Auto_FromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                                bool forceReadDB) {
    // Opening an archive always goes to the archive task, whatever platform the archive holds.
    archive_->DisplayIndex_Auto_FromPKRV_ThreadStart(path, forceUnzip, forceReadDB);
}

void sourceReadingTasks::DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(quint64 panelType, bool forceReadDB) {
    // Android SMS and WhatsApp reads from THRIFT go to the Android tasks with their arguments
    // unchanged.
    android_->DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(panelType, forceReadDB);
}

void sourceReadingTasks::DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(quint64 source,
                                                                                       quint64 panelType,
                                                                                       bool forceReadDB) {
    android_->DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(source, panelType, forceReadDB);
}

void sourceReadingTasks::DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) {
    // Messenger reads from a Facebook backup go to the Messenger task.
    messenger_->DisplayIndex_MessengerFromFacebookBackup_ThreadStart(forceReadDB);
}

void sourceReadingTasks::DisplayIndex_iOS_SMSFromBackup_ThreadStart(const iTunesBackupInfoPtr& backupInfo,
                                                                    quint64 panelType, bool forceReadDB,
                                                                    quint64 sectionIndexFinished,
                                                                    quint64 sectionPercentFinished) {
    // The finished section index and percent pass through unchanged to the iOS task.
    iOS_->DisplayIndex_iOS_SMSFromBackup_ThreadStart(backupInfo, panelType, forceReadDB, sectionIndexFinished,
                                                     sectionPercentFinished);
}

// Takes no arguments and simply hands off to the iOS task's replay.
void sourceReadingTasks::DisplayIndex_iOS_SMSFromFileReplay() { iOS_->DisplayIndex_iOS_SMSFromFileReplay(); }

void sourceReadingTasks::DisplayIndex_Android_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                                      bool forceReadDB) {
    // PKRV reads for Android SMS and WhatsApp go to the Android tasks with path, unzip and read
    // flags unchanged.
    android_->DisplayIndex_Android_SMSFromPKRV_ThreadStart(path, forceUnzip, forceReadDB);
}

void sourceReadingTasks::DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source,
                                                                                     const QString& path,
                                                                                     bool forceUnzip,
                                                                                     bool forceReadDB) {
    android_->DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(source, path, forceUnzip,
                                                                          forceReadDB);
}

void sourceReadingTasks::DisplayIndex_MessengerFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                                    bool forceReadDB) {
    // Messenger PKRV reads go to the Messenger task.
    messenger_->DisplayIndex_MessengerFromPKRV_ThreadStart(path, forceUnzip, forceReadDB);
}

void sourceReadingTasks::DisplayIndex_iOS_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                                  bool forceReadDB) {
    // iOS SMS and WhatsApp PKRV reads go to the iOS task.
    iOS_->DisplayIndex_iOS_SMSFromPKRV_ThreadStart(path, forceUnzip, forceReadDB);
}

void sourceReadingTasks::DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source,
                                                                                 const QString& path,
                                                                                 bool forceUnzip,
                                                                                 bool forceReadDB) {
    iOS_->DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(source, path, forceUnzip, forceReadDB);
}

// This is the only forwarding method that returns a result, and the bool is the iOS task's own
// answer.
bool sourceReadingTasks::DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(
    quint64 source, const iTunesBackupInfoPtr& backupInfo, quint64 panelType, bool forceReadDB) {
    return iOS_->DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(source, backupInfo, panelType,
                                                                           forceReadDB);
}
