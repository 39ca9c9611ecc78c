#include "conversation/ReaderViewHost.h"

#include "cells/AttachmentPreview.h"
#include "mainwindow/attachments/AttachmentLoaders.h"

void ReaderViewHost::setReader(quint64 source, std::shared_ptr<MessageManager> reader) {
    if (source < 7)
        readers_[source] = std::move(reader);
}

TMessageRecordDictionary* ReaderViewHost::GetMessageRecordList(quint64 source, quint64 dbTypeMain) const {
    const auto manager = reader(source);
    return manager ? &manager->GetMessageRecordList(dbTypeMain) : nullptr;
}

QString ReaderViewHost::GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                        quint64 lengthLimit) const {
    const auto manager = reader(source);
    return manager ? manager->GetContactNames(record, formats, lengthLimit) : QString();
}

bool ReaderViewHost::GetAttachmentRecord(quint64 source, const QString& key, TAttachmentRecordPtr& result) const {
    result.reset();
    const auto manager = reader(source);
    return manager && manager->GetAttachmentRecord(key, result);
}

bool ReaderViewHost::loadAttachmentPreview(const QString& sourcePath, const QString& destPath, const QString& mime,
                                           QString& previewSmallPath, double resolution) {
    return AttachmentPreview::loadAttachmentPreview(sourcePath, destPath, mime, previewSmallPath, resolution);
}

bool ReaderViewHost::loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record,
                                          QString& path, QString& destPath) {
    // The controller's loader over an own archive (cell type 8): the same path rules, and
    // nothing is extracted.
    AttachmentLoaders::Host host;
    host.reader = [this](quint64 source) { return reader(source); };
    host.getCurrentSource = [] { return quint64(8); };
    host.currentHistoryPath = [] { return QString(); };
    const QString folder = workingFolder_;
    host.getDeviceTypeDataDir = [folder] { return folder; };
    host.backupFiles = [] { return nullptr; };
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
