#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// HEIF and HEIC pictures (the iPhone's photo format), which Qt cannot read on Linux, through
// libheif. The picture reader of the previews hands such files here. Stateless; any thread.
namespace HeifPicture {

// True when the file begins like a HEIF file libheif can read (its "ftyp" box).
bool isHeifFile(const QString& path);

// The size of the primary picture as it shows (rotation and mirroring applied); invalid when
// the file cannot be read.
QSize pictureSize(const QString& path);

// The primary picture, upright; null when it cannot be read or when its pixels would need
// more than limitMB megabytes.
QImage readPicture(const QString& path, int limitMB);

}  // namespace HeifPicture
