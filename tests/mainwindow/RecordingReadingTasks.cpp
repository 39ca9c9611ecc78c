/*
 * Implements a recording double of the reading-tasks protocol for the window tests. Every entry
 * point first appends one "name:argument,..." line to calls_, so calls() shows the request as soon
 * as the call returns. The common start then works synchronously: it hides the source buttons and
 * shows the "Loading Messages ..." loader. Every other entry point goes through runTask, which
 * hops to a worker and back to the main thread, shows the "No Message" loader and clears the
 * controller's no-click flag. Those UI effects appear only after the event loop runs the queued
 * main-thread block, so tests must pump events before checking them.
 */
#include "RecordingReadingTasks.h"

#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "platform/Dispatch.h"

namespace {
// Renders booleans as YES or NO so recorded lines read plainly and compare as fixed text; for
// example flag(false) gives "NO".
QString flag(bool value) { return value ? QStringLiteral("YES") : QStringLiteral("NO"); }
}  // namespace

// The controller is kept in a QPointer, which Qt sets to null when the controller object is
// destroyed; both the common start and the queued task check it before touching the UI.
RecordingReadingTasks::RecordingReadingTasks(mainwindowController* controller) : controller_(controller) {}

// The recording happens here, before any dispatch, so the call list is complete even if the
// controller is gone or the queued block never runs.
void RecordingReadingTasks::runTask(const QString& call) {
    calls_ << call;
    // Captures a copy of the guard rather than this, so a block that runs after the double itself
    // is destroyed reads no member of it.
    QPointer<mainwindowController> controller = controller_;
    // The outer block is an empty worker step; only the nested main-thread block touches widgets,
    // keeping all UI calls on the main thread as the real tasks do.
    Dispatch::global([controller] {
        Dispatch::mainAsync([controller] {
            // By the time the block runs the controller may have been destroyed, and the QPointer
            // is then null.
            if (!controller) return;
            // Uses the three-string overload of showLoaderView, unlike the five-argument call in
            // the common start.
            controller->myMainwindowView()->showLoaderView(QStringLiteral("No Message"), QString(),
                                                           QString());
            // Clears the no-click flag so the window takes input again once the task has finished.
            controller->setDontClick(false);
        });
    });
}

void RecordingReadingTasks::DisplayIndex_StartCommon(quint64 panelType, bool freshLoad) {
    // For example, DisplayIndex_StartCommon(3, true) records "DisplayIndex_StartCommon:3,YES".
    calls_ << QStringLiteral("DisplayIndex_StartCommon:%1,%2").arg(panelType).arg(flag(freshLoad));
    // The line is recorded even when the controller is null; only the UI steps are skipped.
    if (!controller_) return;
    mainwindowView* view = controller_->myMainwindowView();
    view->myRightView()->hideMessageSourceButtons();
    view->showLoaderView(true, QStringLiteral("Loading Messages ..."), QString(), false, QString());
}

void RecordingReadingTasks::DisplayIndex_Auto_FromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                                   bool forceReadDB) {
    // The multi-argument arg fills %1 to %3 in one pass, so a path that itself contains "%2" is
    // not substituted again; path "/a.pkrv" with false and true gives "...:/a.pkrv,NO,YES".
    runTask(QStringLiteral("DisplayIndex_Auto_FromPKRV_ThreadStart:%1,%2,%3")
                .arg(path, flag(forceUnzip), flag(forceReadDB)));
}

void RecordingReadingTasks::DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(quint64 panelType,
                                                                           bool forceReadDB) {
    // Each chained arg replaces the lowest-numbered marker still left, so the panel type fills %1
    // and the flag fills %2.
    runTask(QStringLiteral("DisplayIndex_Android_SMSFromTHRIFT_ThreadStart:%1,%2")
                .arg(panelType)
                .arg(flag(forceReadDB)));
}

void RecordingReadingTasks::DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(quint64 source,
                                                                                          quint64 panelType,
                                                                                          bool forceReadDB) {
    // The source is recorded first, then the panel type, matching the parameter order.
    runTask(QStringLiteral("DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart:%1,%2,%3")
                .arg(source)
                .arg(panelType)
                .arg(flag(forceReadDB)));
}

void RecordingReadingTasks::DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) {
    runTask(QStringLiteral("DisplayIndex_MessengerFromFacebookBackup_ThreadStart:%1").arg(flag(forceReadDB)));
}

void RecordingReadingTasks::DisplayIndex_iOS_SMSFromBackup_ThreadStart(const iTunesBackupInfoPtr& backupInfo,
                                                                       quint64 panelType, bool forceReadDB,
                                                                       quint64 sectionIndexFinished,
                                                                       quint64 sectionPercentFinished) {
    // A null backup info records an empty path, so the line reads
    // "...:,panelType,flag,index,percent" with nothing before the first comma.
    runTask(QStringLiteral("DisplayIndex_iOS_SMSFromBackup_ThreadStart:%1,%2,%3,%4,%5")
                .arg(backupInfo ? backupInfo->filepath() : QString())
                .arg(panelType)
                .arg(flag(forceReadDB))
                .arg(sectionIndexFinished)
                .arg(sectionPercentFinished));
}

void RecordingReadingTasks::DisplayIndex_iOS_SMSFromFileReplay() {
    runTask(QStringLiteral("DisplayIndex_iOS_SMSFromFileReplay"));
}

void RecordingReadingTasks::DisplayIndex_Android_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                                         bool forceReadDB) {
    runTask(QStringLiteral("DisplayIndex_Android_SMSFromPKRV_ThreadStart:%1,%2,%3")
                .arg(path, flag(forceUnzip), flag(forceReadDB)));
}

void RecordingReadingTasks::DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source,
                                                                                        const QString& path,
                                                                                        bool forceUnzip,
                                                                                        bool forceReadDB) {
    // The number fills %1 first; the following multi-argument arg then fills the remaining %2 to
    // %4 in a single pass.
    runTask(QStringLiteral("DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart:%1,%2,%3,%4")
                .arg(source)
                .arg(path, flag(forceUnzip), flag(forceReadDB)));
}

void RecordingReadingTasks::DisplayIndex_MessengerFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                                       bool forceReadDB) {
    runTask(QStringLiteral("DisplayIndex_MessengerFromPKRV_ThreadStart:%1,%2,%3")
                .arg(path, flag(forceUnzip), flag(forceReadDB)));
}

void RecordingReadingTasks::DisplayIndex_iOS_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip,
                                                                     bool forceReadDB) {
    runTask(QStringLiteral("DisplayIndex_iOS_SMSFromPKRV_ThreadStart:%1,%2,%3")
                .arg(path, flag(forceUnzip), flag(forceReadDB)));
}

void RecordingReadingTasks::DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source,
                                                                                    const QString& path,
                                                                                    bool forceUnzip,
                                                                                    bool forceReadDB) {
    runTask(QStringLiteral("DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart:%1,%2,%3,%4")
                .arg(source)
                .arg(path, flag(forceUnzip), flag(forceReadDB)));
}

bool RecordingReadingTasks::DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(
    quint64 source, const iTunesBackupInfoPtr& backupInfo, quint64 panelType, bool forceReadDB) {
    runTask(QStringLiteral("DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart:%1,%2,%3,%4")
                .arg(source)
                .arg(backupInfo ? backupInfo->filepath() : QString())
                .arg(panelType)
                .arg(flag(forceReadDB)));
    // The double always reports the task as started, whatever the backup info holds.
    return true;
}
