#pragma once

#include <QImage>
#include <QString>

// Preview files written next to attachments. Both run on the calling thread (the attachment
// loader calls them from its reading task) and keep no state.
//
// A preview is written to a temporary name and renamed, so a crash never leaves a truncated
// preview that a later run would take for a finished one.

// A still of the video as JPEG (quality 30) at the frame's own size, turned upright by the
// video's rotation. The still is the last keyframe at or before the video's end. The MIME
// type is a hint only: the file's content decides how it is read. NO when the path is
// empty, the file is not a video, no frame can be decoded or the file cannot be written.
bool saveVideoThumbnailJPEG(const QString& videoPath, const QString& destinationPath, const QString& mimeType);

// A PNG of the picture scaled down to fit maxWidth x maxHeight times the scale factor.
// YES when it was written, or when the picture already fits: then nothing is written and
// destinationPath becomes empty. NO when the source is missing, not a picture, empty, too
// large to decode safely, or the file cannot be written. The destination's folder is
// created when missing.
bool saveScaledImagePNG(const QString& sourcePath, QString& destinationPath, qint64 scale, double maxWidth,
                        double maxHeight);

// The size saveScaledImagePNG scales a picture of the given size to, or an invalid size
// when the picture fits as it is.
QSize scaledPreviewSize(QSize pictureSize, qint64 scale, double maxWidth, double maxHeight);

// Allocation limit, in megabytes, for decoding pictures: enough for a 48-megapixel photo,
// far too little for a crafted picture to exhaust memory.
constexpr int previewDecodeLimitMB = 256;

// The picture of a file, turned upright by its orientation tag, with the decode limit
// above; a valid scaledSize (in the upright orientation) is decoded at that size. A null
// image when it cannot be read.
QImage readPictureFile(const QString& path, QSize scaledSize = {});
// The same for a picture held in memory (a thumbnail stored in a database row).
QImage readPictureBytes(const QByteArray& bytes);

// The size of a picture file turned upright by its orientation tag, from its header alone
// (nothing is decoded); invalid when the file is no readable picture.
QSize readPictureSize(const QString& path);
