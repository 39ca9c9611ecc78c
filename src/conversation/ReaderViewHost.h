#pragma once

#include "conversation/SSMessageViewHost.h"

#include <array>
#include <memory>

// A host over readers held by the caller, one per message source: what tests, the
// conversation renderer and the benchmark show a conversation with, and what the
// window uses until its controller answers the view itself.
//
// Previews and the own archive's iOS Messages attachments are found by the same code as the
// main controller's (AttachmentPreview, AttachmentLoaders).
class ReaderViewHost : public SSMessageViewHost {
public:
    void setReader(quint64 source, std::shared_ptr<MessageManager> reader);
    std::shared_ptr<MessageManager> reader(quint64 source) const { return source < 7 ? readers_[source] : nullptr; }

    TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) const override;
    QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                            quint64 lengthLimit) const override;
    bool GetAttachmentRecord(quint64 source, const QString& key, TAttachmentRecordPtr& result) const override;
    bool loadAttachmentPreview(const QString& sourcePath, const QString& destPath, const QString& mime,
                               QString& previewSmallPath, double resolution) override;

    // iOS Messages attachments of an own archive unpacked into the working folder: a phone
    // path "~/R" lies at "<folder>/var/mobile/R", any other path at "<folder>/<path>"; a path
    // that would leave the folder is refused.
    bool loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record, QString& path,
                              QString& destPath) override;
    QString GetMyID(quint64 source, qint64 index) const override;
    // WhatsApp attachments of a folder holding the app's files: Android media below
    // "<folder>/WhatsApp/" (or "WhatsApp Business/"), iPhone media below "<folder>/whatsapp/"
    // (or "wabusiness/"); a path that would leave the folder is refused.
    bool loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                   TAttachmentRecordPtr& mediaItemRecord, QString& path, QString& destPath) override;
    bool loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                       TAttachmentRecordPtr& WhatsAppAndroidMessageMedia, QString& path,
                                       QString& destPath) override;
    QColor GetContactColor(quint64 source, bool inReply, const TMessageRecord& record) const override;
    const TMessageIndexRecordDictionary* GetMessageIndexList(quint64 source, quint64 dbTypeMain) const override;
    QString GetContactNamesFrom(quint64 source, const QString& jid, quint64 formats,
                                quint64 lengthLimit) const override;
    QString GetContactNameFromJID(quint64 source, const TMessageRecord& record, const QString& jid, quint64 formats,
                                  quint64 lengthLimit) const override;
    void setWorkingFolder(const QString& folder) { workingFolder_ = folder; }
    const QString& workingFolder() const { return workingFolder_; }

    bool isPrinting() const override { return printing_; }
    int pdfFontSizeSliderPosition() const override { return sliderPosition_; }
    int ignoreMMSButtonState() const override { return ignoreMMS_; }
    quint64 getCurrentSource() const override { return currentSource_; }
    quint64 CurrentMessageSourceDisplay() const override { return sourceDisplay_; }
    AndroidInfo GetCurrentAndroidInfo() const override { return androidInfo_; }
    QVariantMap currentArchiveDeviceInfo() const override { return archiveDeviceInfo_; }
    bool saveOptionLogoChecked() const override { return logo_; }
    // The archive's "ProductVersion" while an archive is the source (type 8).
    QString currentiOSProductVersion() const override {
        return currentSource_ == 8 ? archiveDeviceInfo_.value(QStringLiteral("ProductVersion")).toString()
                                   : QString();
    }
    void setAndroidSMSButtonImage(const QString& name) override { androidSMSButtonImage_ = name; }
    const QString& androidSMSButtonImage() const { return androidSMSButtonImage_; }

    void setPrinting(bool printing) { printing_ = printing; }
    void setPdfFontSizeSliderPosition(int position) { sliderPosition_ = position; }
    void setIgnoreMMSButtonState(int state) { ignoreMMS_ = state; }
    void setCurrentSource(quint64 source) { currentSource_ = source; }
    void setCurrentMessageSourceDisplay(quint64 source) { sourceDisplay_ = source; }
    void setAndroidInfo(const AndroidInfo& info) { androidInfo_ = info; }
    void setArchiveDeviceInfo(const QVariantMap& info) { archiveDeviceInfo_ = info; }
    void setSaveOptionLogoChecked(bool on) { logo_ = on; }

private:
    std::array<std::shared_ptr<MessageManager>, 7> readers_;
    bool printing_ = false;
    int sliderPosition_ = 2;
    int ignoreMMS_ = 0;
    quint64 currentSource_ = 0;
    quint64 sourceDisplay_ = 0;
    AndroidInfo androidInfo_;
    QVariantMap archiveDeviceInfo_;
    QString workingFolder_;
    QString androidSMSButtonImage_;
    bool logo_ = false;
};
