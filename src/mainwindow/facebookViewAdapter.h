#pragma once

#include "messenger/widgets/facebookViewHost.h"

#include <QPointer>

class mainwindowController;

// The main window controller as the Messenger import view's host. Main thread only.
class facebookViewAdapter : public facebookViewHost {
public:
    explicit facebookViewAdapter(mainwindowController* controller) : controller_(controller) {}

    bool dontClick() const override;
    void setDontClick(bool lock) override;
    QString getDeviceTypeDataDir(bool relativeOnly) const override;
    void CleanupBeforeReadMessengerDB(quint64 cellType) override;
    void updateHistoryIndexFacebook(const QString& name, bool isSelected) override;
    void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) override;
    void DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) override;
    // The reader forgets that it holds the download, so that the reading task reads it anew.
    void messengerDownloadChanged() override;

private:
    QPointer<mainwindowController> controller_;
};
