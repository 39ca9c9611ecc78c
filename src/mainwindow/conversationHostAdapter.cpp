/*
 * Implements conversationHostAdapter, which answers the conversation views' requests for data,
 * settings, contacts and attachments by forwarding them to a mainwindowController. Each forwarding
 * method first checks the controller pointer and, if it is null, returns a fallback: 0, null,
 * false, an empty string or map, a default AndroidInfo, or a fixed number or colour. Some requests
 * go one step further into objects the controller returns, such as the save options panel, a
 * source's reader, a history model or the main window view. Only GetAttachmentRecord and
 * loadAttachmentPreview clear their output before forwarding.
 */
#include "mainwindow/conversationHostAdapter.h"

#include "iphone/historyModeliTunes.h"
#include "iphone/method1Controller.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "model/WhatsAppAttachmentReader.h"
#include "output/widgets/SaveOptionController.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"
#include "panels/historyModelMorvax.h"

#include <QPushButton>

// Stores the pointer as given. It may be null, and every method below checks for that.
conversationHostAdapter::conversationHostAdapter(mainwindowController* controller) : controller_(controller) {}

quint64 conversationHostAdapter::CurrentMessageSourceDisplay() const {
    return controller_ ? controller_->CurrentMessageSourceDisplay() : 0;
}

quint64 conversationHostAdapter::CurrentDBTypeMainDisplay() const {
    return controller_ ? controller_->CurrentDBTypeMainDisplay() : 0;
}

// This non-const overload and the const one further down forward in the same way.
const TMessageIndexRecordDictionary* conversationHostAdapter::GetMessageIndexList(quint64 source, quint64 dbType) {
    return controller_ ? controller_->GetMessageIndexList(source, dbType) : nullptr;
}

void conversationHostAdapter::messageIndexPanelClick() {
    if (controller_) controller_->messageIndexPanelClick();
}

// With no controller or no save options panel, the fallback position is 2.
int conversationHostAdapter::pdfFontSizeSliderPosition() const {
    const SaveOptionController* panel = controller_ ? controller_->mySaveOptionController() : nullptr;
    return panel ? panel->pdfFontSizeSliderPosition() : 2;
}

// Checked only when the panel reports a logo button state of exactly 1. Any other state, or no
// panel, reads as unchecked.
bool conversationHostAdapter::saveOptionLogoChecked() const {
    const SaveOptionController* panel = controller_ ? controller_->mySaveOptionController() : nullptr;
    return panel && panel->morvaxLogoButtonState() == 1;
}

int conversationHostAdapter::ignoreMMSButtonState() const {
    const SaveOptionController* panel = controller_ ? controller_->mySaveOptionController() : nullptr;
    return panel ? panel->ignoreMMSButtonState() : 0;
}

void conversationHostAdapter::closeSaveOptionView() {
    if (controller_) controller_->closeSaveOptionWindow();
}

TMessageRecordDictionary* conversationHostAdapter::GetMessageRecordList(quint64 source, quint64 dbTypeMain) const {
    return controller_ ? controller_->GetMessageRecordList(source, dbTypeMain) : nullptr;
}

QString conversationHostAdapter::GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                                 quint64 lengthLimit) const {
    return controller_ ? controller_->GetContactNames(source, record, formats, lengthLimit) : QString();
}

// result is reset first, so it comes back empty when there is no controller.
bool conversationHostAdapter::GetAttachmentRecord(quint64 source, const QString& key,
                                                  TAttachmentRecordPtr& result) const {
    result.reset();
    return controller_ && controller_->GetAttachmentRecord(source, key, result);
}

// previewSmallPath is cleared first, for the same reason.
bool conversationHostAdapter::loadAttachmentPreview(const QString& sourcePath, const QString& destPath,
                                                    const QString& mime, QString& previewSmallPath,
                                                    double resolution) {
    previewSmallPath.clear();
    return controller_ &&
           controller_->loadAttachmentPreview(sourcePath, destPath, mime, previewSmallPath, resolution);
}

// Unlike the two methods above, these loaders do not reset their outputs. With no controller,
// record, path and destPath keep whatever the caller passed in.
bool conversationHostAdapter::loadAttachmentiOSSMS(const QString& domain, const QString& key,
                                                   TAttachmentRecordPtr& record, QString& path,
                                                   QString& destPath) {
    return controller_ && controller_->loadAttachmentiOSSMS(domain, key, record, path, destPath);
}

bool conversationHostAdapter::loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                                        TAttachmentRecordPtr& mediaItemRecord, QString& path,
                                                        QString& destPath) {
    return controller_ &&
           controller_->loadAttachmentiOSWhatsApp(source, key, fullOrThumb, mediaItemRecord, path, destPath);
}

bool conversationHostAdapter::loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                                            TAttachmentRecordPtr& WhatsAppAndroidMessageMedia,
                                                            QString& path, QString& destPath) {
    return controller_ && controller_->loadAttachmentAndroidWhatsApp(source, key, WhatsAppAndroidMessageMedia,
                                                                     path, destPath);
}

bool conversationHostAdapter::loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record,
                                                      QString& destPath) {
    return controller_ && controller_->loadAttachmentMessenger(key, record, destPath);
}

// Gets the reader for the source and asks it for GetMyID(index). No controller or no reader gives
// an empty string.
QString conversationHostAdapter::GetMyID(quint64 source, qint64 index) const {
    const auto reader = controller_ ? controller_->reader(source) : nullptr;
    return reader ? reader->GetMyID(index) : QString();
}

// Mid-grey, (128, 128, 128), is the colour returned when there is no controller.
QColor conversationHostAdapter::GetContactColor(quint64 source, bool inReply, const TMessageRecord& record) const {
    return controller_ ? controller_->GetContactColor(source, inReply, record) : QColor(128, 128, 128);
}

const TMessageIndexRecordDictionary* conversationHostAdapter::GetMessageIndexList(quint64 source,
                                                                                  quint64 dbTypeMain) const {
    return controller_ ? controller_->GetMessageIndexList(source, dbTypeMain) : nullptr;
}

// Only a reader that is a WhatsAppAttachmentReader can resolve a JID. For any other reader type,
// dynamic_cast yields null and the result is an empty string. The local holds the reader for the
// duration of the call.
QString conversationHostAdapter::GetContactNameFromJID(quint64 source, const TMessageRecord& record,
                                                      const QString& jid, quint64 formats,
                                                      quint64 lengthLimit) const {
    const auto reader = controller_ ? controller_->reader(source) : nullptr;
    auto* whatsApp = dynamic_cast<WhatsAppAttachmentReader*>(reader.get());
    return whatsApp ? whatsApp->GetContactNameFromJID(record, jid, formats, lengthLimit) : QString();
}

// Casts to a const pointer because only a const call is needed. Otherwise it behaves like the
// method above.
QString conversationHostAdapter::GetContactNamesFrom(quint64 source, const QString& jid, quint64 formats,
                                                     quint64 lengthLimit) const {
    const auto reader = controller_ ? controller_->reader(source) : nullptr;
    const auto* whatsApp = dynamic_cast<const WhatsAppAttachmentReader*>(reader.get());
    return whatsApp ? whatsApp->GetContactNamesFrom(jid, formats, lengthLimit) : QString();
}

bool conversationHostAdapter::isPrinting() const { return controller_ && controller_->isPrinting(); }

quint64 conversationHostAdapter::getCurrentSource() const { return controller_ ? controller_->getCurrentSource() : 0; }

// Copies four fields from the controller's answer into the host's AndroidInfo. With no controller,
// the default-constructed info is returned.
SSMessageViewHost::AndroidInfo conversationHostAdapter::GetCurrentAndroidInfo() const {
    AndroidInfo info;
    if (!controller_) return info;
    const auto facts = controller_->GetCurrentAndroidInfo();
    info.DefaultSMSApp = facts.DefaultSMSApp;
    info.DefaultSMSAppVersion = facts.DefaultSMSAppVersion;
    info.Brand = facts.Brand;
    info.BuildVersion = facts.BuildVersion;
    return info;
}

QVariantMap conversationHostAdapter::currentArchiveDeviceInfo() const {
    if (!controller_) return {};
    return controller_->myHistoryModelMorvax()->currentDeviceInfo();
}

// The product version is read under the key ProductVersion from a different source of information
// for each source number. Any other source number gives an empty string.
QString conversationHostAdapter::currentiOSProductVersion() const {
    if (!controller_) return {};
    const QString key = QStringLiteral("ProductVersion");
    switch (controller_->getCurrentSource()) {
        case 8:  // an archive: its device description
            return controller_->myHistoryModelMorvax()->currentDeviceInfo().value(key).toString();
        case 7: {  // an iPhone backup: the description of the selected row's backup
            const historyIndexCellPtr cell = controller_->myHistoryIndexController()->getCellSelected();
            historyModeliTunes* backups = controller_->myHistoryModeliTunes();
            if (!cell || !backups) return {};
            // The selected history cell's index path selects the backup. A missing entry gives a
            // null info and therefore an empty string.
            const iTunesBackupInfoPtr info = backups->backups().value(cell->indexPath());
            return info ? info->value(key).toString() : QString();
        }
        case 6:  // the connected iPhone
            // With no such controller, the version is empty.
            return controller_->myMothod1Controller() ? controller_->myMothod1Controller()->getDeviceInfo(key)
                                                      : QString();
        default:
            return {};
    }
}

// The three theme updates return false only when there is no controller. Otherwise the
// controller's update runs and true is returned, whatever that update did.
bool conversationHostAdapter::updateThemes_iOSSMS(const QString& theme) {
    if (!controller_) return false;
    controller_->updateThemes_iOSSMS(theme);
    return true;
}

bool conversationHostAdapter::updateThemes_iOSWhatsAppWABusiness(const QString& theme) {
    if (!controller_) return false;
    controller_->updateThemes_iOSWhatsAppWABusiness(theme);
    return true;
}

bool conversationHostAdapter::updateThemes_AndroidWhatsAppWABusiness(const QString& theme) {
    if (!controller_) return false;
    controller_->updateThemes_AndroidWhatsAppWABusiness(theme);
    return true;
}

// Returns early when either the controller or the main window view is missing, and otherwise
// reaches the right-hand view through the main window view.
void conversationHostAdapter::setAndroidSMSButtonImage(const QString& name) {
    if (!controller_ || !controller_->myMainwindowView()) return;
    controller_->myMainwindowView()->myRightView()->setAndroidSMSButtonImage(name);
}
