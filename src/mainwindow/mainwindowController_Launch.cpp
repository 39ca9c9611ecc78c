// The start of the window once launching has finished.
#include "mainwindow/mainwindowController.h"

#include "iphone/historyModeliTunes.h"
#include "mainwindow/androidLinkProtocol.h"
#include "controls/smsPanelView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightPanelView.h"
#include "model/commonController.h"
#include "panels/historyModelMorvax.h"
#include "panels/registerManager.h"
#include "panels/updateCheckDisplayProtocol.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>

#ifndef PAVRONDEL_VERSION
#define PAVRONDEL_VERSION "0.0.0"
#endif

namespace {

const QString kProductName = QStringLiteral("Pavrondel");

// A user default that is a number: the configuration file keeps it as text, so it is read
// back as an integer; a value that is not one counts as missing.
std::optional<qint64> userDefaultNumber(const QString& key) {
    if (!UserDefaults::standard().contains(key)) return std::nullopt;
    bool ok = false;
    const qint64 value = UserDefaults::standard().value(key).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

void copyNumber(const QString& userKey, const QString& settingsKey) {
    if (const auto value = userDefaultNumber(userKey))
        commonController::sharedInstance().setVar(settingsKey, *value);
}

void copyText(const QString& key) {
    if (UserDefaults::standard().contains(key))
        commonController::sharedInstance().setVar(key, UserDefaults::standard().value(key).toString());
}

}  // namespace

QString mainwindowController::chooseFastBackupDir(const QVariant& userDefault, const QString& dataFolder) {
    QString path = userDefault.isValid() ? userDefault.toString() : QString();
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        path = dataFolder;
        if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        path += QStringLiteral("fastbackup/");
    }
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

QJsonObject mainwindowController::startupUpdateInformation() { return registerManager::startupInformation(); }

void mainwindowController::startupStep(const QString& name) {
    if (startupTrace_) startupTrace_(name);
}

void mainwindowController::copyUserDefaults() {
    commonController& settings = commonController::sharedInstance();
    copyNumber(QStringLiteral("SHOWINFO_SENDER"), QStringLiteral("NSNumber_SHOWINFO_SENDER"));
    copyNumber(QStringLiteral("SHOWINFO_DATE"), QStringLiteral("NSNumber_SHOWINFO_DATE"));
    settings.setVar(QStringLiteral("NSNumber_READ_DELETEDMESSAGE"), false);
    copyText(QStringLiteral("PKRVKeyInRegistry"));
    copyText(QStringLiteral("SettingsInRegistry"));
    for (const char* key : {"CONST_DEFAULTTHEME_IOSSMS", "CONST_DEFAULTTHEME_IOSWHATSAPP",
                            "CONST_DEFAULTTHEME_ANDROIDWHATSAPP"})
        settings.setVar(QString::fromLatin1(key), QStringLiteral("0"));
    copyNumber(QStringLiteral("CONST_PrivacyNoteVersion"), QStringLiteral("CONST_PrivacyNoteVersion"));
    copyText(QStringLiteral("CONST_BACKUPMODE"));

    // The fast-backup folder: made when missing (a failure shows later, when a backup is
    // written there) and kept in the settings store only.
    const QString key = QStringLiteral("CONST_FastBackupDir");
    const QString folder = chooseFastBackupDir(UserDefaults::standard().value(key), dataStorePath_);
    if (!QFileInfo(folder).isDir()) QDir().mkpath(folder);
    settings.setVar(key, folder);
}

void mainwindowController::titleApplicationMenu() {
    menuMain_->setTitle(kProductName);
    menuItemAbout_->setText(QStringLiteral("About %1").arg(kProductName));
    menuItemHide_->setText(QStringLiteral("Hide %1").arg(kProductName));
    menuItemQuit_->setText(QStringLiteral("Quit %1").arg(kProductName));
}

void mainwindowController::initAfterLaunching() {
    window_->setWindowTitle(QStringLiteral("%1 %2").arg(kProductName, QStringLiteral(PAVRONDEL_VERSION)));
    startupStep(QStringLiteral("title"));

    // Read before the copy: it decides the privacy note below.
    const std::optional<qint64> privacyNoteVersion =
        userDefaultNumber(QStringLiteral("CONST_PrivacyNoteVersion"));
    copyUserDefaults();
    startupStep(QStringLiteral("defaults"));

    titleApplicationMenu();
    startupStep(QStringLiteral("menu"));
    myMainwindowView_->segmentControlBackPanel()->setPanelType(1);
    startupStep(QStringLiteral("backpanel"));

    readers_[1]->setMessageSource(1);
    readers_[2]->setMessageSource(2);
    readers_[5]->setMessageSource(5);
    readers_[6]->setMessageSource(6);
    startupStep(QStringLiteral("sources"));

    updateThemes_iOSSMS(QStringLiteral("2"));
    startupStep(QStringLiteral("updateThemes_iOSSMS"));
    updateThemes_iOSWhatsAppWABusiness(QStringLiteral("2"));
    startupStep(QStringLiteral("updateThemes_iOSWhatsAppWABusiness"));
    updateThemes_AndroidWhatsAppWABusiness(QStringLiteral("2"));
    startupStep(QStringLiteral("updateThemes_AndroidWhatsAppWABusiness"));

    // The main view is the window's content from the constructor on.
    myMainwindowView_->initViews();
    myMainwindowView_->showLeftView();
    startupStep(QStringLiteral("views"));

    historyiTunes_->checkiTunesBackupPathSymLinkStatus();
    historyMorvax_->readHistory();
    bool readable = false;
    if (readabilityCheck_)
        readable = readabilityCheck_();
    else
        historyiTunes_->readiTunesBackups(&readable);
    startupStep(QStringLiteral("history"));

    showHistoryIndexaDevice(true);
    showHistoryIndexFacebook(true);
    showHistoryIndexMorvax(true);
    showHistoryIndex();
    startupStep(QStringLiteral("historylist"));

    if (!readable) {
        myMainwindowView_->showFullDiskAccessView();
        startupStep(QStringLiteral("fulldiskaccess"));
        return;
    }

    androidLinkProtocol* link = androidLink();
    if (link) {
        myMainwindowView_->showADeviceInfoView(2);
    } else {
        // Without a phone link (the tools that show the window) the loader greets instead of
        // the connection guide and says where to start.
        myMainwindowView_->showLoaderView(
            false, false, QStringLiteral("Waiting for a source"),
            QStringLiteral(
                "Open the Ossmerick app on your Android phone to send its messages to this computer, "
                "or choose a Messenger download or a Pavrondel archive (.pkra) on the left."),
            false, QStringLiteral("loader_phone"));
    }
    startupStep(QStringLiteral("guide"));
    // Recorded as seen only when it stays on screen: a file opened right after the start
    // would cover it at once.
    if ((!privacyNoteVersion || *privacyNoteVersion < 1) && !filesWaitingAtStart_) {
        myMainwindowView_->showRegView(5);
        UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
        UserDefaults::standard().sync();
        startupStep(QStringLiteral("privacynote"));
    }

    const QJsonObject information = startupUpdateInformation();
    // The link's listener runs on the main event loop: the start returns at once, and the
    // update check follows it.
    if (link) {
        link->startListenDevice();
        startupStep(QStringLiteral("startListenDevice"));
    }
    // Without a service nothing is asked, so nothing is shown as being checked.
    if (auto* display = dynamic_cast<updateCheckDisplayProtocol*>(myMainwindowView_->myRegView())) {
        if (checkUpdateSender_ || registerManager::isConfigured())
            display->updateCheckUpdateResult(1, std::nullopt, std::nullopt);
        else
            display->updateCheckUpdateResult(3, QStringLiteral("Updates"),
                                             QStringLiteral("This build has no update service configured."));
    }
    updateServiceMenuItems();
    startupStep(QStringLiteral("updatecheckdisplay"));
    if (checkUpdateSender_)
        checkUpdateSender_(information);
    else
        myRegisterManager_->CheckUpdate(information);
    startupStep(QStringLiteral("CheckUpdate"));
}
