/*
 * Finds or makes an attachment's scaled-down preview on disk. The resolution gives a whole scale
 * factor, and the factor and kind give the file name; an existing file of that name is reused as
 * is. Videos go through two files, a grabbed frame and its scaled copy, so the frame is grabbed
 * only once. Pictures are scaled straight from the source. TMimeChecker decides the type from the
 * base path and the lowercased MIME type.
 */
#include "cells/AttachmentPreview.h"

#include "cells/PreviewFiles.h"
#include "model/MessageCodes.h"
#include "model/TMimeChecker.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace AttachmentPreview {

qint64 scaleFactor(double resolution) {
    // NaN, infinities, zero and negative resolutions give factor 0, which names files the same way
    // as factor 1.
    if (!std::isfinite(resolution) || resolution <= 0) return 0;
    // Truncates: 144 dpi gives 2, 100 dpi gives 1, and 71 dpi gives 0.
    return qint64(std::floor(resolution / 72));
}

QString previewFileName(Kind kind, const QString& basePath, qint64 factor, bool webp) {
    const bool large = factor > 1;
    QString suffix;
    switch (kind) {
        case Kind::VideoFrame:
            suffix =
                large ? QStringLiteral("-preview.appcreated.v.2") : QStringLiteral("-preview.appcreated.v.1");
            break;
        case Kind::VideoSmall:
            suffix = large ? QStringLiteral("-preview.appcreated.v.s.2")
                           : QStringLiteral("-preview.appcreated.v.s.1");
            break;
        case Kind::ImageSmall:
            suffix = large ? QStringLiteral("-preview.appcreated.i.s.2")
                           : QStringLiteral("-preview.appcreated.i.s.1");
            break;
    }
    const QString extension = webp ? QStringLiteral("png") : QStringLiteral("jpg");
    // Only factors above 1 carry the number: ImageSmall with base "/w/a" and factor 2 gives
    // "/w/a-preview.appcreated.i.s.2.2.jpg".
    if (large) return basePath + suffix + u'.' + QString::number(factor) + u'.' + extension;
    return basePath + suffix + u'.' + extension;
}

bool loadAttachmentPreview(const QString& sourcePath, const QString& basePath, const QString& mime,
                           QString& previewSmallPath, double resolution) {
    // Cleared first, so every false return leaves an empty path.
    previewSmallPath.clear();
    const QString lowerMime = mime.isNull() ? QString() : mime.toLower();
    quint64 messageType = 0;
    QString ext1, ext2;
    if (!TMimeChecker::sharedInstance().GetMimeTypeDetails(basePath, lowerMime, messageType, ext1, ext2))
        return false;
    const qint64 factor = scaleFactor(resolution);

    if (messageType == MessageTypeCode::Video) {
        previewSmallPath = previewFileName(Kind::VideoSmall, basePath, factor);
        if (QFileInfo::exists(previewSmallPath)) return true;
        const QString frame = previewFileName(Kind::VideoFrame, basePath, factor);
        // The frame is grabbed only when it is missing, after its folder exists. The grab's result
        // is not checked here; the scaling step decides success.
        if (!QFileInfo::exists(frame)) {
            const QString folder = QFileInfo(frame).absolutePath();
            if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
            saveVideoThumbnailJPEG(sourcePath, frame, lowerMime);
        }
        if (!saveScaledImagePNG(frame, previewSmallPath, factor, kMaximumWidth, kMaximumHeight)) {
            previewSmallPath.clear();
            return false;
        }
        // An empty path after scaling means the frame itself is the preview.
        if (previewSmallPath.isEmpty()) previewSmallPath = frame;
        return true;
    }

    if (messageType == MessageTypeCode::Image) {
        // A WebP source gets a .png preview name; other pictures get .jpg.
        const bool webp = TMimeChecker::extensionOf(sourcePath).toLower() == QLatin1String("webp");
        previewSmallPath = previewFileName(Kind::ImageSmall, basePath, factor, webp);
        if (QFileInfo::exists(previewSmallPath)) return true;
        if (!saveScaledImagePNG(sourcePath, previewSmallPath, factor, kMaximumWidth, kMaximumHeight)) {
            previewSmallPath.clear();
            return false;
        }
        if (previewSmallPath.isEmpty()) previewSmallPath = sourcePath;
        return true;
    }
    return false;
}

}  // namespace AttachmentPreview
