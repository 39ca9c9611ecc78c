#include "conversation/ReaderViewHost.h"

#include "cells/PreviewFiles.h"

#include <QFileInfo>

#include <cmath>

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
    previewSmallPath.clear();
    if (sourcePath.isEmpty() || !QFileInfo(sourcePath).isFile())
        return false;
    const qint64 scale = std::max<qint64>(1, qint64(std::floor(resolution / 72)));
    if (mime.startsWith(QStringLiteral("video/"))) {
        const QString still = destPath + QStringLiteral("-preview.appcreated.v.1");
        if (QFileInfo(still).isFile() || saveVideoThumbnailJPEG(sourcePath, still, mime)) {
            previewSmallPath = still;
            return true;
        }
        return false;
    }
    QString scaled = destPath + QStringLiteral("-preview.appcreated.i.s.%1").arg(scale);
    if (QFileInfo(scaled).isFile()) {
        previewSmallPath = scaled;
        return true;
    }
    const QSize size = readPictureSize(sourcePath);
    if (!size.isValid())
        return false;
    // A picture that fits is its own preview.
    if (!scaledPreviewSize(size, scale, 320, 390).isValid()) {
        previewSmallPath = sourcePath;
        return true;
    }
    if (!saveScaledImagePNG(sourcePath, scaled, scale, 320, 390))
        return false;
    previewSmallPath = scaled.isEmpty() ? sourcePath : scaled;
    return true;
}
