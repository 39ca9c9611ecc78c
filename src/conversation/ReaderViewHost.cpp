/*
 * Answers the conversation view's host queries by forwarding each one to the reader stored for the
 * given source. When no reader is set it returns empty, null or grey results instead. Attachment
 * loaders are built per call over the working folder, presented as an own archive of source type 8
 * with no history path and no backup files. Each load clears its outputs and fails at once when no
 * folder is set. The JID name lookups work only when the reader is a WhatsAppAttachmentReader.
 */
#include "conversation/ReaderViewHost.h"

#include "cells/AttachmentPreview.h"
#include "conversation/attachments/AttachmentLoaders.h"
#include "model/WhatsAppAttachmentReader.h"

void ReaderViewHost::setReader(quint64 source, std::shared_ptr<MessageManager> reader) {
    // Sources of 7 or more are silently ignored; passing null empties the slot.
    if (source < 7)
        readers_[source] = std::move(reader);
}

TMessageRecordDictionary* ReaderViewHost::GetMessageRecordList(quint64 source, quint64 dbTypeMain) const {
    const auto manager = reader(source);
    // The pointer refers to storage the reader owns; readers_ keeps that reader alive after the
    // local shared pointer goes.
    return manager ? &manager->GetMessageRecordList(dbTypeMain) : nullptr;
}

QString ReaderViewHost::GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                        quint64 lengthLimit) const {
    const auto manager = reader(source);
    return manager ? manager->GetContactNames(record, formats, lengthLimit) : QString();
}

bool ReaderViewHost::GetAttachmentRecord(quint64 source, const QString& key, TAttachmentRecordPtr& result) const {
    // Cleared first, so a failed lookup never leaves a stale record behind.
    result.reset();
    const auto manager = reader(source);
    return manager && manager->GetAttachmentRecord(key, result);
}

bool ReaderViewHost::loadAttachmentPreview(const QString& sourcePath, const QString& destPath, const QString& mime,
                                           QString& previewSmallPath, double resolution) {
    // Uses the same preview code as the main controller; no reader is involved.
    return AttachmentPreview::loadAttachmentPreview(sourcePath, destPath, mime, previewSmallPath, resolution);
}

bool ReaderViewHost::loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record,
                                          QString& path, QString& destPath) {
    // The controller's loader over an own archive (cell type 8): the same path rules, and
    // nothing is extracted.
    AttachmentLoaders::Host host;
    // Captures this, so the loaders built here must not outlive the host; they live only for this
    // call.
    host.reader = [this](quint64 source) { return reader(source); };
    host.getCurrentSource = [] { return quint64(8); };
    host.currentHistoryPath = [] { return QString(); };
    const QString folder = workingFolder_;
    // The folder is passed as stored, with no trailing slash added.
    host.getDeviceTypeDataDir = [folder] { return folder; };
    host.backupFiles = [] { return nullptr; };
    // The outputs are reset before the folder check, so a refusal returns them empty.
    record.reset();
    path.clear();
    destPath.clear();
    if (folder.isEmpty()) return false;
    return AttachmentLoaders(std::move(host)).loadAttachmentiOSSMS(domain, key, record, path, destPath);
}

QString ReaderViewHost::GetMyID(quint64 source, qint64 index) const {
    const auto manager = reader(source);
    return manager ? manager->GetMyID(index) : QString();
}

// The controller's loaders over the working folder as an own archive (cell type 8): the same
// path rules, and nothing is extracted.
static AttachmentLoaders loadersOver(const ReaderViewHost& host) {
    AttachmentLoaders::Host loaderHost;
    // Captures host by reference, so the returned loaders must not outlive the host.
    loaderHost.reader = [&host](quint64 source) { return host.reader(source); };
    loaderHost.getCurrentSource = [] { return quint64(8); };
    loaderHost.currentHistoryPath = [] { return QString(); };
    // A slash is appended unless the folder is empty or already ends with one; "/tmp/x" becomes
    // "/tmp/x/".
    const QString folder = host.workingFolder().isEmpty() || host.workingFolder().endsWith(u'/')
                               ? host.workingFolder()
                               : host.workingFolder() + u'/';
    loaderHost.getDeviceTypeDataDir = [folder] { return folder; };
    loaderHost.backupFiles = [] { return nullptr; };
    return AttachmentLoaders(std::move(loaderHost));
}

bool ReaderViewHost::loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                               TAttachmentRecordPtr& mediaItemRecord, QString& path,
                                               QString& destPath) {
    mediaItemRecord.reset();
    path.clear();
    destPath.clear();
    // loadersOver is built only after this check, so an empty folder never reaches the loaders.
    if (workingFolder_.isEmpty()) return false;
    return loadersOver(*this).loadAttachmentiOSWhatsApp(source, key, fullOrThumb, mediaItemRecord, path, destPath);
}

bool ReaderViewHost::loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                                   TAttachmentRecordPtr& WhatsAppAndroidMessageMedia, QString& path,
                                                   QString& destPath) {
    WhatsAppAndroidMessageMedia.reset();
    path.clear();
    destPath.clear();
    if (workingFolder_.isEmpty()) return false;
    return loadersOver(*this).loadAttachmentAndroidWhatsApp(source, key, WhatsAppAndroidMessageMedia, path,
                                                            destPath);
}

QColor ReaderViewHost::GetContactColor(quint64 source, bool inReply, const TMessageRecord& record) const {
    const auto manager = reader(source);
    const QColor grey(128, 128, 128);
    // Only sources 1, 2, 5 and 6 ask the reader for a colour. Any other source, a missing reader,
    // or a reader with no colour gives grey 128, 128, 128.
    if (!manager || !(source == 1 || source == 2 || source == 5 || source == 6)) return grey;
    return manager->GetContactColor(inReply, record).value_or(grey);
}

const TMessageIndexRecordDictionary* ReaderViewHost::GetMessageIndexList(quint64 source, quint64 dbTypeMain) const {
    const auto manager = reader(source);
    return manager ? &manager->GetMessageIndexList(dbTypeMain) : nullptr;
}

QString ReaderViewHost::GetContactNameFromJID(quint64 source, const TMessageRecord& record, const QString& jid,
                                              quint64 formats, quint64 lengthLimit) const {
    // dynamic_cast yields null when the reader is missing or is not a WhatsAppAttachmentReader;
    // the name then comes back empty.
    auto* whatsApp = dynamic_cast<WhatsAppAttachmentReader*>(reader(source).get());
    return whatsApp ? whatsApp->GetContactNameFromJID(record, jid, formats, lengthLimit) : QString();
}

QString ReaderViewHost::GetContactNamesFrom(quint64 source, const QString& jid, quint64 formats,
                                            quint64 lengthLimit) const {
    const auto* whatsApp = dynamic_cast<const WhatsAppAttachmentReader*>(reader(source).get());
    return whatsApp ? whatsApp->GetContactNamesFrom(jid, formats, lengthLimit) : QString();
}
