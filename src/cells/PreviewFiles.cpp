/*
 * Reads pictures for previews and writes preview files. Every read uses the same reader setup:
 * orientation is applied and a decode limit is set. HEIF files are recognised by their first bytes
 * and decoded through HeifPicture instead. saveScaledImagePNG reads the header size, asks
 * scaledPreviewSize for a target and decodes only then. Both savers write through a save file that
 * replaces the destination only after a complete write.
 */
#include "cells/PreviewFiles.h"

#include "cells/HeifPicture.h"
#include "cells/VideoStillReader.h"

#include <QDir>
#include <QFileInfo>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// Never below 1, so a very narrow or flat picture still keeps a pixel on each side.
int rounded(double value) {
    return std::max(1, static_cast<int>(std::round(value)));
}

// The picture's size as it shows, after its orientation tag; invalid when it cannot be read.
QSize uprightSize(QImageReader& reader) {
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // The reader reports the stored size, and a 90-degree turn swaps it: a 4000 x 3000 photo
    // tagged to turn shows as 3000 x 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

void prepareReader(QImageReader& reader) {
    reader.setAutoTransform(true);
    reader.setAllocationLimit(previewDecodeLimitMB);
}

// QSaveFile writes to a temporary file. cancelWriting discards it after a failed encode, and
// commit moves it over the destination only when all of it was written.
bool writeAtomically(const QImage& image, const QString& destinationPath, const char* format, int quality) {
    QSaveFile file(destinationPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A HEIF picture decoded whole under the same limit, then scaled.
QImage readHeifPictureFile(const QString& path, QSize scaledSize) {
    QImage image = HeifPicture::readPicture(path, previewDecodeLimitMB);
    if (image.isNull()) return {};
    if (scaledSize.isValid() && !scaledSize.isEmpty() && image.size() != scaledSize)
        image = image.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

QImage readPictureFile(const QString& path, QSize scaledSize) {
    // Qt has no reader for the iPhone's HEIC photos on Linux.
    if (HeifPicture::isHeifFile(path)) return readHeifPictureFile(path, scaledSize);
    QImageReader reader(path);
    prepareReader(reader);
    const QSize upright = uprightSize(reader);
    if (!upright.isValid())
        return {};
    if (scaledSize.isValid() && !scaledSize.isEmpty() && scaledSize != upright) {
        // The reader scales before it turns the picture by its orientation tag.
        QSize decodeSize = scaledSize;
        // Example: a photo stored 4000 x 3000 that shows 3000 x 4000 and is asked for at 240 x 320
        // is decoded at 320 x 240 and then turned.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            decodeSize.transpose();
        reader.setScaledSize(decodeSize);
        reader.setQuality(100);
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return {};
    // A reader that ignores the scaled size returns the full picture, so it is scaled here to the
    // exact size asked for, without keeping the aspect ratio.
    if (scaledSize.isValid() && !scaledSize.isEmpty() && image.size() != scaledSize)
        image = image.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage readPictureBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    prepareReader(reader);
    // The header is checked first, so bytes that hold no readable picture are refused before any
    // decode.
    if (!uprightSize(reader).isValid()) return {};
    QImage image = reader.read();
    if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
    return image;
}

QSize readPictureSize(const QString& path) {
    if (HeifPicture::isHeifFile(path)) return HeifPicture::pictureSize(path);
    QImageReader reader(path);
    prepareReader(reader);
    return uprightSize(reader);
}

QSize scaledPreviewSize(QSize pictureSize, qint64 scale, double maxWidth, double maxHeight) {
    const double k = static_cast<double>(std::max<qint64>(1, scale));
    const double mw = maxWidth * k;
    const double mh = maxHeight * k;
    const double w = pictureSize.width();
    const double h = pictureSize.height();
    // Example with scale 2 and a 160 x 160 box (320 x 320 pixels): 4000 x 3000 gives height 240
    // and becomes 320 x 240. 3000 x 4000 gives height 427, which is too tall, so the width shrinks
    // in the same ratio to 240 x 320.
    if (w > mw) {
        const double h1 = std::round(h * mw / w);
        if (h1 > mh)
            return {rounded(mh / h1 * mw), rounded(mh)};
        return {rounded(mw), rounded(h1)};
    }
    if (h > mh)
        return {rounded(mh / h * w), rounded(mh)};
    // The picture already fits: an invalid size tells callers there is nothing to scale.
    return {};
}

bool saveScaledImagePNG(const QString& sourcePath, QString& destinationPath, qint64 scale, double maxWidth,
                        double maxHeight) {
    if (sourcePath.isEmpty() || !QFileInfo(sourcePath).isFile())
        return false;
    const QSize pictureSize = readPictureSize(sourcePath);
    if (!pictureSize.isValid())
        return false;

    const QSize target = scaledPreviewSize(pictureSize, scale, maxWidth, maxHeight);
    if (!target.isValid()) {
        // Small enough to show as it is; it must still be a picture that can be read.
        if (readPictureFile(sourcePath).isNull())
            return false;
        // The empty path tells the caller to show the source itself.
        destinationPath.clear();
        return true;
    }

    const QImage scaled = readPictureFile(sourcePath, target);
    if (scaled.isNull())
        return false;
    const QString folder = QFileInfo(destinationPath).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // The compression factor 0.8 the previews are written with: Qt maps quality 80 to zlib's
    // level 1, which writes a photo's preview several times faster than the default level.
    return writeAtomically(scaled, destinationPath, "png", 80);
}

bool saveVideoThumbnailJPEG(const QString& videoPath, const QString& destinationPath, const QString& /*mimeType*/) {
    if (videoPath.isEmpty() || destinationPath.isEmpty())
        return false;
    const QImage still = VideoStillReader::lastKeyframe(videoPath);
    if (still.isNull())
        return false;
    return writeAtomically(still, destinationPath, "jpeg", 30);
}
