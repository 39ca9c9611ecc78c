/*
 * Connects the full backup and file-relay parts to the main window controller. The adapter owns
 * both parts and is their host, so they reach the controller only through these methods. Most
 * methods forward straight to the controller, its backup flow or its main window view. Flow calls
 * are skipped when the controller has no flow, while view calls use the view without a check.
 */
#include "mainwindow/iDeviceBackupPartsAdapter.h"

#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceFileRelay.h"
#include "iphone/iDeviceFullBackup.h"
#include "iphone/method1Controller.h"
#include "mainwindow/SourceFolders.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/readingTasksProtocol.h"

// The parts are built after controller_ because of declaration order, so they can use this host
// from construction.
iDeviceBackupPartsAdapter::iDeviceBackupPartsAdapter(mainwindowController& controller)
    : controller_(controller),
      fullBackup_(std::make_unique<iDeviceFullBackup>(this)),
      fileRelay_(std::make_unique<iDeviceFileRelay>(this, [&controller]() -> iDeviceLayer* {
          method1Controller* watcher = controller.myMothod1Controller();
          return watcher ? &watcher->layer() : nullptr;
      })) {}

iDeviceBackupPartsAdapter::~iDeviceBackupPartsAdapter() = default;

// Empty string while there is no watcher.
QString iDeviceBackupPartsAdapter::getDeviceInfo(const QString& key) const {
    method1Controller* watcher = controller_.myMothod1Controller();
    return watcher ? watcher->getDeviceInfo(key) : QString();
}

void iDeviceBackupPartsAdapter::setMacOSSleep(bool on) {
    if (iDeviceBackupFlow* flow = controller_.myiDeviceBackupFlow()) flow->setMacOSSleep(on);
}

void iDeviceBackupPartsAdapter::setDontClick(bool lock) {
    // The parts work under the device flow's lock: what they release is that lock only.
    iDeviceBackupFlow* flow = controller_.myiDeviceBackupFlow();
    // setDontClick(true) always locks through the controller; setDontClick(false) releases the
    // flow's lock, and unlocks the controller only when there is no flow.
    if (!lock && flow)
        flow->releaseLock();
    else
        controller_.setDontClick(lock);
}

void iDeviceBackupPartsAdapter::startIDeviceBackup() {
    if (iDeviceBackupFlow* flow = controller_.myiDeviceBackupFlow()) flow->startIDeviceBackup();
}

void iDeviceBackupPartsAdapter::finishIDeviceBackup(const QString& udid, bool isSuccess) {
    if (iDeviceBackupFlow* flow = controller_.myiDeviceBackupFlow())
        flow->finishIDeviceBackup(udid, isSuccess);
}

void iDeviceBackupPartsAdapter::method1IDeviceDisconnected(const QString& title, const QString& message) {
    if (iDeviceBackupFlow* flow = controller_.myiDeviceBackupFlow())
        flow->method1IDeviceDisconnected(title, message);
}

void iDeviceBackupPartsAdapter::iDeviceContentGot(const QString& name, const QString& indexPath) {
    if (iDeviceBackupFlow* flow = controller_.myiDeviceBackupFlow()) flow->iDeviceContentGot(name, indexPath);
}

// A fixed name is passed to the flow's backupFolder, so the result does not depend on the
// connected device.
QString iDeviceBackupPartsAdapter::fullBackupFolder() const {
    return iDeviceBackupFlow::backupFolder(QStringLiteral("0"));
}

// True only when the controller's current source is the iDevice cell type.
bool iDeviceBackupPartsAdapter::iDeviceRowSelected() const {
    return controller_.getCurrentSource() == HistoryCellType::iDevice;
}

qint64 iDeviceBackupPartsAdapter::currentRightViewType() const {
    return controller_.myMainwindowView()->currentRightViewType();
}

void iDeviceBackupPartsAdapter::showStartBackup(bool startTimer) {
    controller_.myMainwindowView()->showStartBackup(startTimer);
}

SectionedProgress::SectionTable iDeviceBackupPartsAdapter::mainProgressDictionary() const {
    return controller_.myMainwindowView()->mainProgressDictionary();
}

void iDeviceBackupPartsAdapter::setProgressPosVariable(quint64 section, quint64 percent) {
    controller_.myMainwindowView()->setProgressPosVariable(section, percent);
}

void iDeviceBackupPartsAdapter::setupProgressSection(quint64 section, quint64 percent, double max,
                                                     quint64 type, quint64 notifyType) {
    controller_.myMainwindowView()->setupProgressSection(section, percent, max, type, notifyType);
}

void iDeviceBackupPartsAdapter::setProgressPos(quint64 section, double pos, quint64 notifyType) {
    controller_.myMainwindowView()->setProgressPos(section, pos, notifyType);
}

QString iDeviceBackupPartsAdapter::dataStorePath() const { return controller_.dataStorePath(); }

QString iDeviceBackupPartsAdapter::getDeviceTypeDataDir() const {
    // The device's copy goes into its own folder also while the user is on another row.
    return controller_.dataStorePath() + SourceFolders::folderForCellType(HistoryCellType::iDevice);
}

// Copy and display sources are set together to the same value.
void iDeviceBackupPartsAdapter::setCurrentMessageSources(quint64 source) {
    controller_.setCurrentMessageSourceCopy(source);
    controller_.setCurrentMessageSourceDisplay(source);
}

void iDeviceBackupPartsAdapter::ResetDataLoaded() { controller_.ResetDataLoaded(); }

void iDeviceBackupPartsAdapter::DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) {
    controller_.DisplayIndex_StartCommon(dbTypeMain, freshLoad);
}

void iDeviceBackupPartsAdapter::DisplayIndex_iOS_SMSFromFileReplay() {
    // The reading task keeps the flow's lock until its own end.
    if (iDeviceBackupFlow* flow = controller_.myiDeviceBackupFlow()) flow->handOverLock();
    controller_.readingTasks()->DisplayIndex_iOS_SMSFromFileReplay();
}
