#include "conversation/ReaderViewHost.h"

#include "cells/PreviewFiles.h"
#include "model/MessageCodes.h"
#include "platform/SafePath.h"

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

bool ReaderViewHost::loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record,
                                          QString& path, QString& destPath) {
    Q_UNUSED(domain);  // an unpacked archive keeps no backup domains
    record.reset();
    path.clear();
    destPath.clear();
    if (key.isEmpty() || workingFolder_.isEmpty())
        return false;
    TAttachmentRecordPtr found;
    if (!GetAttachmentRecord(MessageSourceCode::iOSMessages, key, found) || !found)
        return false;
    record = found;
    const QString stored = found->value(QStringLiteral("attachmentpath")).toString();
    if (stored.isEmpty())
        return false;
    QString relative = stored.size() > 2 && stored.startsWith(QStringLiteral("~/"))
                           ? QStringLiteral("var/mobile") + stored.mid(1)
                           : stored;
    // The folder is followed by the stored path as it stands: a leading "/" only joins them.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    const std::optional<QString> inside = SafePath::resolveInside(workingFolder_, relative);
    if (!inside)
        return false;
    destPath = *inside;
    path = destPath;
    return QFileInfo(path).isFile();
}

QString ReaderViewHost::GetMyID(quint64 source, qint64 index) const {
    const auto manager = reader(source);
    return manager ? manager->GetMyID(index) : QString();
}
