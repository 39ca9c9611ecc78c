#include "mainwindow/iDeviceFlowAdapter.h"

#include "iphone/historyModeliTunes.h"
#include "iphone/iTunesBackupInfo.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/readingTasksProtocol.h"
#include "mainwindow/rightView.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>

void iDeviceFlowAdapter::setDontClick(bool lock) { controller_.setDontClick(lock); }

bool iDeviceFlowAdapter::takeDontClickIfFree() { return controller_.takeDontClickIfFree(); }

bool iDeviceFlowAdapter::isDontClick() const { return controller_.dontClick(); }

bool iDeviceFlowAdapter::isIDeviceAttached() const { return controller_.isIDeviceAttached(); }

void iDeviceFlowAdapter::setIsIDeviceAttached(bool attached) { controller_.setIsIDeviceAttached(attached); }

void iDeviceFlowAdapter::setReloadiDeviceButtonShown(bool shown) {
    controller_.myMainwindowView()->reloadiDeviceButton()->setVisible(shown);
}

void iDeviceFlowAdapter::setBackupProgressIndicatorRunning(bool running) {
    // A busy bar animates while it is shown.
    controller_.myMainwindowView()->backupProgressIndicator()->setVisible(running);
}

void iDeviceFlowAdapter::CleanupBeforeReadiOSSMSDB(quint64 cellType) {
    controller_.CleanupBeforeReadiOSSMSDB(cellType);
}

void iDeviceFlowAdapter::updateHistoryIndexiDevice(const QString& name, const QString& path,
                                                   bool isSelected) {
    historyIndexControllerProtocol* history = controller_.myHistoryIndexController();
    // The start lists no iPhone group; the first report of a device makes it, so the device's
    // row has a group of its own and does not fall under the last group listed.
    const bool newGroup = !history->historyCellsSort().contains(QStringLiteral("0-ideviceparent"));
    if (newGroup) history->addHistoryIndexParent(HistoryCellType::iDeviceParent);
    history->updateHistoryIndexiDevice(name, path, isSelected);
    if (newGroup) {
        // The rows below move down: the archive group's buttons go with them.
        controller_.showHistoryIndex();
        if (isSelected) history->selectRow(history->historyCellsSort().indexOf(QStringLiteral("1-idevice")));
    } else {
        history->redraw();
    }
}

void iDeviceFlowAdapter::selectHistoryRow(const QString& key) {
    historyIndexControllerProtocol* history = controller_.myHistoryIndexController();
    const qint64 row = history->historyCellsSort().indexOf(key);
    if (row >= 0) history->selectRow(row);
}

void iDeviceFlowAdapter::showHistoryIndex() { controller_.showHistoryIndex(); }

quint64 iDeviceFlowAdapter::getCurrentSource() const { return controller_.getCurrentSource(); }

void iDeviceFlowAdapter::setCurrentMessageSources(quint64 source) {
    controller_.setCurrentMessageSourceCopy(source);
    controller_.setCurrentMessageSourceDisplay(source);
}

void iDeviceFlowAdapter::showStartBackup(bool startTimer) {
    controller_.myMainwindowView()->showStartBackup(startTimer);
}

void iDeviceFlowAdapter::showTrustIDeviceView(qint64 mode) {
    controller_.myMainwindowView()->showTrustIDeviceView(mode);
}

void iDeviceFlowAdapter::showNeedBackupPasswordView() {
    controller_.myMainwindowView()->showNeedBackupPasswordView();
}

void iDeviceFlowAdapter::showLoaderView(bool showBar, bool showSpinner, const QString& loaderText,
                                        const QString& textNote, bool inSearchMode, const QString& imageSVG) {
    // The device's own pages (its errors) have no list: no buttons of the source shown before.
    controller_.myMainwindowView()->myRightView()->hideMessageSourceButtons();
    controller_.myMainwindowView()->showLoaderView(showBar, showSpinner, loaderText, textNote, inSearchMode,
                                                   imageSVG);
}

void iDeviceFlowAdapter::showLoaderViewNote(const QString& note, const QSize& destSize) {
    controller_.myMainwindowView()->myLoaderView()->showLoaderViewNote(note, destSize);
}

SectionedProgress::SectionTable iDeviceFlowAdapter::mainProgressDictionary() const {
    return controller_.myMainwindowView()->mainProgressDictionary();
}

void iDeviceFlowAdapter::setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                                              quint64 notifyType) {
    controller_.myMainwindowView()->setupProgressSection(section, percent, max, type, notifyType);
}

void iDeviceFlowAdapter::setProgressPos(quint64 section, double pos, quint64 notifyType) {
    controller_.myMainwindowView()->setProgressPos(section, pos, notifyType);
}

void iDeviceFlowAdapter::ResetDataLoaded() { controller_.ResetDataLoaded(); }

void iDeviceFlowAdapter::DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) {
    controller_.DisplayIndex_StartCommon(dbTypeMain, freshLoad);
}

void iDeviceFlowAdapter::DisplayIndex_iOS_SMSFromBackup_ThreadStart(const QVariantMap& backupInfo,
                                                                    quint64 panelType, bool forceReadDB,
                                                                    quint64 sectionIndexFinished,
                                                                    quint64 sectionPercentFinished) {
    // The reading task works on the backup model's own description (its index and keys), so the
    // description the flow was given is looked up there by its folder; a backup the model does not
    // list yet is read from the values alone.
    const QString folder = backupInfo.value(QStringLiteral("filepath")).toString();
    iTunesBackupInfoPtr info;
    if (historyModeliTunes* model = controller_.myHistoryModeliTunes()) {
        const auto backups = model->backups();
        for (auto it = backups.cbegin(); it != backups.cend() && !info; ++it)
            if (it.value() && !folder.isEmpty() && QDir(it.value()->filepath()) == QDir(folder)) info = it.value();
    }
    if (!info) info = std::make_shared<iTunesBackupInfo>(backupInfo);
    controller_.readingTasks()->DisplayIndex_iOS_SMSFromBackup_ThreadStart(
        info, panelType, forceReadDB, sectionIndexFinished, sectionPercentFinished);
}
