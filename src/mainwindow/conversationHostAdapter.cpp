#include "mainwindow/conversationHostAdapter.h"

#include "model/WhatsAppAttachmentReader.h"
#include "output/widgets/SaveOptionController.h"

#include "panels/historyModelMorvax.h"
#include "mainwindow/mainwindowController.h"

conversationHostAdapter::conversationHostAdapter(mainwindowController* controller) : controller_(controller) {}

quint64 conversationHostAdapter::CurrentMessageSourceDisplay() const {
    return controller_ ? controller_->CurrentMessageSourceDisplay() : 0;
}

quint64 conversationHostAdapter::CurrentDBTypeMainDisplay() const {
    return controller_ ? controller_->CurrentDBTypeMainDisplay() : 0;
}

const TMessageIndexRecordDictionary* conversationHostAdapter::GetMessageIndexList(quint64 source, quint64 dbType) {
    return controller_ ? controller_->GetMessageIndexList(source, dbType) : nullptr;
}

void conversationHostAdapter::messageIndexPanelClick() {
    if (controller_) controller_->messageIndexPanelClick();
}

int conversationHostAdapter::pdfFontSizeSliderPosition() const {
    const SaveOptionController* panel = controller_ ? controller_->mySaveOptionController() : nullptr;
    return panel ? panel->pdfFontSizeSliderPosition() : 2;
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

bool conversationHostAdapter::GetAttachmentRecord(quint64 source, const QString& key,
                                                  TAttachmentRecordPtr& result) const {
    result.reset();
    return controller_ && controller_->GetAttachmentRecord(source, key, result);
}

bool conversationHostAdapter::loadAttachmentPreview(const QString& sourcePath, const QString& destPath,
                                                    const QString& mime, QString& previewSmallPath,
                                                    double resolution) {
    previewSmallPath.clear();
    return controller_ &&
           controller_->loadAttachmentPreview(sourcePath, destPath, mime, previewSmallPath, resolution);
}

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

QString conversationHostAdapter::GetMyID(quint64 source, qint64 index) const {
    const auto reader = controller_ ? controller_->reader(source) : nullptr;
    return reader ? reader->GetMyID(index) : QString();
}

QColor conversationHostAdapter::GetContactColor(quint64 source, bool inReply, const TMessageRecord& record) const {
    return controller_ ? controller_->GetContactColor(source, inReply, record) : QColor(128, 128, 128);
}

const TMessageIndexRecordDictionary* conversationHostAdapter::GetMessageIndexList(quint64 source,
                                                                                  quint64 dbTypeMain) const {
    return controller_ ? controller_->GetMessageIndexList(source, dbTypeMain) : nullptr;
}

QString conversationHostAdapter::GetContactNamesFrom(quint64 source, const QString& jid, quint64 formats,
                                                     quint64 lengthLimit) const {
    const auto reader = controller_ ? controller_->reader(source) : nullptr;
    const auto* whatsApp = dynamic_cast<const WhatsAppAttachmentReader*>(reader.get());
    return whatsApp ? whatsApp->GetContactNamesFrom(jid, formats, lengthLimit) : QString();
}

bool conversationHostAdapter::isPrinting() const { return controller_ && controller_->isPrinting(); }

quint64 conversationHostAdapter::getCurrentSource() const { return controller_ ? controller_->getCurrentSource() : 0; }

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
