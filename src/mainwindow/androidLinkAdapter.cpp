#include "mainwindow/androidLinkAdapter.h"

#include "android/AndroidMessageManager.h"
#include "android/androidController.h"
#include "android/widgets/aDeviceInfoView.h"
#include "mainwindow/SourceFolders.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "output/ArchiveReader.h"
#include "platform/Dispatch.h"
#include "whatsapp/WhatsappMessageManager.h"

namespace {
// The history cell type of the Android phone's row.
constexpr quint64 kAndroidPhoneCell = 9;

QString backupFailedMessage() { return QStringLiteral("The WhatsApp backup could not be read"); }
}  // namespace

androidLinkAdapter::androidLinkAdapter(androidController& link, mainwindowController* controller,
                                       aDeviceInfoView* guide)
    : androidLinkTransferHost(link), link_(link), controller_(controller), guide_(guide) {}

void androidLinkAdapter::startListenDevice() { link_.startListenDevice(); }

void androidLinkAdapter::sendToAdevice(bool online) { link_.sendToAdevice(online); }

bool androidLinkAdapter::stopLink(std::chrono::milliseconds bound) { return link_.endLink(bound); }

qint64 androidLinkAdapter::fConnectionStatus() const {
    const auto device = link_.myADeviceCommon();
    return device ? qint64(device->fConnectionStatus()) : 0;
}

quint64 androidLinkAdapter::FMessageSource() const { return link_.FMessageSource(); }

androidLinkProtocol::DeviceFacts androidLinkAdapter::myADeviceCommon() const {
    DeviceFacts facts;
    if (const auto device = link_.myADeviceCommon()) {
        facts.fDefaultSMSApp = device->fDefaultSMSApp();
        facts.fDefaultSMSAppVersion = device->fDefaultSMSAppVersion();
        facts.fBuildBrand = device->fBuildBrand();
        facts.fBuildManufacturer = device->fBuildManufacturer();
        facts.fBuildVersionINT = device->fBuildVersionINT();
        facts.fDeviceName = device->fDeviceName();
        facts.fBuildModel = device->fBuildModel();
        facts.fBuildVersionRelease = device->fBuildVersionRelease();
        facts.fBuildSerial = device->fBuildSerial();
        facts.fProcessID = device->fProcessID();
        facts.fIP = device->fIP();
        facts.fBuildType = device->fBuildType();
    }
    return facts;
}

void androidLinkAdapter::showADeviceInfoView(int mode) {
    if (controller_) controller_->myMainwindowView()->showADeviceInfoView(mode);
}

void androidLinkAdapter::updateHistoryIndexaDevice(const QString& name, const QString& path, bool isSelected) {
    if (!controller_) return;
    controller_->myHistoryIndexController()->updateHistoryIndexaDevice(name, path, isSelected);
    controller_->myHistoryIndexController()->reloadData();
}

bool androidLinkAdapter::takeDontClickIfFree() { return controller_ && controller_->takeDontClickIfFree(); }

void androidLinkAdapter::setDontClick(bool lock) {
    if (controller_) controller_->setDontClick(lock);
}

QString androidLinkAdapter::dataStorePath() { return controller_ ? controller_->dataStorePath() : QString(); }

QString androidLinkAdapter::getDeviceTypeDataDir(bool relativeOnly) {
    return controller_ ? controller_->getDeviceTypeDataDir(relativeOnly) : QString();
}

QString androidLinkAdapter::aDeviceDataDir() {
    return controller_ ? controller_->dataStorePath() + SourceFolders::folderForCellType(kAndroidPhoneCell)
                       : QString();
}

QString androidLinkAdapter::aDeviceIncomingDir() {
    return controller_ ? controller_->dataStorePath() + SourceFolders::androidIncomingFolder() : QString();
}

void androidLinkAdapter::CleanupBeforeAnotherPhone(quint64 keptSource) {
    // What the phone before brought is offered no more (the kept store is the new phone's, and
    // its source is offered once its transfer ends).
    forgetTransferredSources();
    if (controller_) controller_->CleanupBeforeAnotherPhone(keptSource);
}

void androidLinkAdapter::forgetTransferredSources() { transferredSources_.store(0); }

bool androidLinkAdapter::decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                                       quint64 sectionPercent, const QByteArray& password, quint64 notifyType) {
    return ArchiveReader::decompressZIP(zipPath, destDir, sectionIndex, sectionPercent, password, notifyType);
}

AndroidMessageManager* androidLinkAdapter::mySMSAndroidMessageManager() {
    return controller_ ? dynamic_cast<AndroidMessageManager*>(controller_->mySMSAndroidMessageManager().get())
                       : nullptr;
}

androidWhatsAppTransferTarget* androidLinkAdapter::whatsAppManager(quint64 messageSource) {
    if (!controller_ || (messageSource != 5 && messageSource != 6)) return nullptr;
    return dynamic_cast<androidWhatsAppTransferTarget*>(controller_->reader(messageSource).get());
}

void androidLinkAdapter::ShowBoxLoader(const QString& text) {
    if (guide_) guide_->ShowBoxLoader(text);
}

void androidLinkAdapter::alertWhatsAppBackupFailed(const QString& text) {
    if (!guide_) return;
    QPointer<mainwindowController> controller = controller_;
    QPointer<aDeviceInfoView> guide = guide_;
    guide_->showAlertSheet(backupFailedMessage(), WhatsappMessageManager::backupFailureExplanation(text),
                           [controller, guide] {
                               // The last such alert read: the guide the failure left gives way to
                               // what the phone brought before.
                               if (guide && guide->showsAlertSheet(backupFailedMessage())) return;
                               showPhonesDataAgain(controller);
                           });
}

void androidLinkAdapter::showPhonesDataAgain(mainwindowController* controller) {
    // Only under the phone's row, with the window free (a later key being read holds it), and
    // only when the phone brought something: a phone with nothing read keeps its guide.
    if (!controller || controller->dontClick() || Dispatch::isQuitting()) return;
    if (controller->getCurrentSource() != kAndroidPhoneCell || !controller->androidPhoneSources()) return;
    controller->historyIndexClickByCell(controller->myHistoryIndexController()->getCellSelected());
}

void androidLinkAdapter::finishADeviceThrift(bool success, const QString& error) {
    // Each source keeps its own files: a WhatsApp backup after the messages adds to them.
    // The messages and a WhatsApp store are replaced only by a transfer that finished whole, so
    // one that failed leaves its source offered as it was.
    const quint64 source = link_.FMessageSource();
    if (success && source >= 4 && source <= 6) transferredSources_.fetch_or(1u << source);
    // The backup was read after all: an alert that it could not be is out of date.
    if (success && (source == 5 || source == 6) && guide_) guide_->dismissAlertSheets(backupFailedMessage());
    if (controller_) controller_->finishADeviceThrift(success, error);
}

TSearchResultDictionary* androidLinkAdapter::SearchResultDictionary() {
    return controller_ ? controller_->SearchResultDictionary() : nullptr;
}
