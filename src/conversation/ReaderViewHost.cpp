#include "conversation/ReaderViewHost.h"

#include "cells/AttachmentPreview.h"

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
