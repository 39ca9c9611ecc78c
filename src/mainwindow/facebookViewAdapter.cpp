/*
 * Forwards each call of the import view to the main window controller, or to the history list or
 * reading tasks the controller holds. Once the controller is gone, which the QPointer shows as
 * null, every call does nothing. Without a controller, dontClick answers true, so the view treats
 * clicks as locked, and getDeviceTypeDataDir answers an empty string.
 */
#include "mainwindow/facebookViewAdapter.h"

#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/messengerReadingTasks.h"
#include "mainwindow/readingTasksProtocol.h"
#include "messenger/MessengerMessageManager.h"

bool facebookViewAdapter::dontClick() const { return !controller_ || controller_->dontClick(); }

void facebookViewAdapter::setDontClick(bool lock) {
    if (controller_) controller_->setDontClick(lock);
}

QString facebookViewAdapter::getDeviceTypeDataDir(bool relativeOnly) const {
    return controller_ ? controller_->getDeviceTypeDataDir(relativeOnly) : QString();
}

void facebookViewAdapter::CleanupBeforeReadMessengerDB(quint64 cellType) {
    if (controller_) controller_->CleanupBeforeReadMessengerDB(cellType);
}

void facebookViewAdapter::updateHistoryIndexFacebook(const QString& name, bool isSelected) {
    if (controller_) controller_->myHistoryIndexController()->updateHistoryIndexFacebook(name, isSelected);
}

void facebookViewAdapter::DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) {
    if (controller_) controller_->DisplayIndex_StartCommon(dbTypeMain, freshLoad);
}

void facebookViewAdapter::DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) {
    if (controller_)
        controller_->readingTasks()->DisplayIndex_MessengerFromFacebookBackup_ThreadStart(forceReadDB);
}

void facebookViewAdapter::messengerDownloadChanged() {
    if (!controller_) return;
    auto messenger =
        std::dynamic_pointer_cast<MessengerMessageManager>(controller_->myMessengerMessageManager());
    // Only a reader whose loaded origin equals the download origin is reset. A reader holding
    // another origin keeps it, and a failed cast does nothing.
    if (messenger && messenger->LoadedOrigin() == messengerReadingTasks::downloadOrigin())
        messenger->setLoadedOrigin(QString());
}
