#pragma once

#include <QString>

// The preview pictures of image and video attachments, made once and kept next to the
// attachment's place in the working folder under names that carry the scale factor, so a
// screen preview and a printer's are different files. The one implementation behind the
// main controller's loader and the reader host of tools and tests. No state; any thread.
namespace AttachmentPreview {

// The largest preview, in points, at scale factor 1.
constexpr double kMaximumWidth = 320;
constexpr double kMaximumHeight = 390;

enum class Kind {
    VideoFrame,  // the frame grabbed from a video
    VideoSmall,  // that frame scaled down
    ImageSmall,  // a picture scaled down
};

// The scale factor of a resolution in dots per inch: its whole part of resolution / 72.
qint64 scaleFactor(double resolution);

// The preview name for a base path: base + "-preview.appcreated.v.1" + ".jpg" at factor 1 or
// less, base + "-preview.appcreated.v.2" + "." + factor + ".jpg" above; ".png" in place of
// ".jpg" for a WebP picture.
QString previewFileName(Kind kind, const QString& basePath, qint64 factor, bool webp = false);

// Makes or finds the preview of the attachment file sourcePath, named after basePath, for
// the MIME type (nil or empty: typed by the name) at the resolution. YES with the preview's
// path in previewSmallPath: the file made, one made before, or the picture itself when it
// already fits. NO (and an empty path) for a type that is neither image nor video, or when
// no picture can be had.
bool loadAttachmentPreview(const QString& sourcePath, const QString& basePath, const QString& mime,
                           QString& previewSmallPath, double resolution);

}  // namespace AttachmentPreview
