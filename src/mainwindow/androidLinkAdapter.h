#pragma once

#include "model/ReaderControllerInterface.h"
#include "android/androidLinkViews.h"
#include "android/androidLinkTransferHost.h"
#include "mainwindow/androidLinkProtocol.h"

#include <QPointer>

#include <atomic>

class aDeviceInfoView;
class androidController;
class mainwindowController;

// The phone link and the main window, joined: the window reaches the link controller through
// androidLinkProtocol; the link reaches the guide and the history list (androidLinkViews) and
// the main controller's services during a transfer (the transfer host); the Android reader
// reaches the working folder (AndroidReaderControllerInterface). Installed by the
// application's start; the controller and the guide outlive it.
class androidLinkAdapter : public androidLinkProtocol,
                           public androidLinkViews,
                           public androidLinkTransferHost,
                           public AndroidReaderControllerInterface {
public:
    androidLinkAdapter(androidController& link, mainwindowController* controller, aDeviceInfoView* guide);

    // androidLinkProtocol (main thread).
    void startListenDevice() override;
    void sendToAdevice(bool online) override;
    bool stopLink(std::chrono::milliseconds bound) override;
    qint64 fConnectionStatus() const override;
    quint64 FMessageSource() const override;
    quint32 transferredSources() const override { return transferredSources_.load(); }
    DeviceFacts myADeviceCommon() const override;

    // androidLinkViews (main thread).
    void showADeviceInfoView(int mode) override;
    void updateHistoryIndexaDevice(const QString& name, const QString& path, bool isSelected) override;

    // androidTransferHost.
    bool takeDontClickIfFree() override;
    void setDontClick(bool lock) override;
    QString dataStorePath() override;
    QString getDeviceTypeDataDir(bool relativeOnly) override;
    QString aDeviceDataDir() override;
    QString aDeviceIncomingDir() override;
    void CleanupBeforeAnotherPhone(quint64 keptSource) override;
    void forgetTransferredSources() override;
    bool decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex, quint64 sectionPercent,
                       const QByteArray& password, quint64 notifyType) override;
    AndroidMessageManager* mySMSAndroidMessageManager() override;
    androidWhatsAppTransferTarget* whatsAppManager(quint64 messageSource) override;
    void ShowBoxLoader(const QString& text) override;
    void alertWhatsAppBackupFailed(const QString& text) override;
    void finishADeviceThrift(bool success, const QString& error) override;

    // The search page's result table (main thread).
    TSearchResultDictionary* SearchResultDictionary() override;

private:
    // After a failed transfer's alert: the phone's row, still selected, reads what the phone
    // brought before in place of the guide.
    static void showPhonesDataAgain(mainwindowController* controller);

    androidController& link_;
    QPointer<mainwindowController> controller_;
    QPointer<aDeviceInfoView> guide_;
    // Written on the link's server thread (a transfer's start) and the main thread (its end).
    std::atomic<quint32> transferredSources_{0};
};
