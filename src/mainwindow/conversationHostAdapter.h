#pragma once

#include "conversation/SSMessageViewHost.h"
#include "conversation/widgets/SSMessageIndexHost.h"
#include "model/MessageRecordListProvider.h"

#include <QPointer>

#include <utility>

class mainwindowController;

// The main window controller as the conversation list and the message view see it: the
// source and kind on screen, the readers' conversations, records, names and attachments, and
// the facts of the selected source; and the process's record list provider, by which a
// conversation record finds its last message. The controller outlives it.
class conversationHostAdapter : public SSMessageIndexHost, public SSMessageViewHost, public MessageRecordListProvider {
public:
    explicit conversationHostAdapter(mainwindowController* controller);

    // SSMessageIndexHost (main thread).
    quint64 CurrentMessageSourceDisplay() const override;
    quint64 CurrentDBTypeMainDisplay() const override;
    const TMessageIndexRecordDictionary* GetMessageIndexList(quint64 source, quint64 dbType) override;
    void messageIndexPanelClick() override;
    void closeSaveOptionView() override;

    // SSMessageViewHost.
    TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) const override;
    // MessageRecordListProvider (main thread).
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        return std::as_const(*this).GetMessageRecordList(source, dbTypeMain);
    }
    QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                            quint64 lengthLimit) const override;
    bool GetAttachmentRecord(quint64 source, const QString& key, TAttachmentRecordPtr& result) const override;
    bool loadAttachmentPreview(const QString& sourcePath, const QString& destPath, const QString& mime,
                               QString& previewSmallPath, double resolution) override;
    bool loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record,
                              QString& path, QString& destPath) override;
    bool loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                   TAttachmentRecordPtr& mediaItemRecord, QString& path,
                                   QString& destPath) override;
    bool loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                       TAttachmentRecordPtr& WhatsAppAndroidMessageMedia, QString& path,
                                       QString& destPath) override;
    bool loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record,
                                 QString& destPath) override;
    QString GetMyID(quint64 source, qint64 index) const override;
    QColor GetContactColor(quint64 source, bool inReply, const TMessageRecord& record) const override;
    const TMessageIndexRecordDictionary* GetMessageIndexList(quint64 source, quint64 dbTypeMain) const override;
    QString GetContactNameFromJID(quint64 source, const TMessageRecord& record, const QString& jid, quint64 formats,
                                  quint64 lengthLimit) const override;
    QString GetContactNamesFrom(quint64 source, const QString& jid, quint64 formats,
                                quint64 lengthLimit) const override;
    bool isPrinting() const override;
    // The save panel's slider and box; 2 and 0 while there is no panel.
    int pdfFontSizeSliderPosition() const override;
    // The save panel's logo box, for the printed pages' header.
    bool saveOptionLogoChecked() const override;
    int ignoreMMSButtonState() const override;
    quint64 getCurrentSource() const override;
    AndroidInfo GetCurrentAndroidInfo() const override;
    QVariantMap currentArchiveDeviceInfo() const override;
    QString currentiOSProductVersion() const override;
    bool updateThemes_iOSSMS(const QString& theme) override;
    bool updateThemes_iOSWhatsAppWABusiness(const QString& theme) override;
    bool updateThemes_AndroidWhatsAppWABusiness(const QString& theme) override;
    void setAndroidSMSButtonImage(const QString& name) override;

private:
    QPointer<mainwindowController> controller_;
};
