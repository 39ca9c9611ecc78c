/*
 * Holds one bubble picture and its placement. loadImageFromFile reads only the file header to fix
 * the display size, corner radius and file stamp. picture() later gets the decoded, rounded image
 * from RoundedPictureCache using the file name, stamp and radius. drawImage paints that picture
 * into the placement less its borders, falling back to a named bundle image. An image set directly
 * with setImage takes precedence over the file.
 */
#include "cells/TMessageBitmap.h"

#include "cells/PreviewFiles.h"
#include "cells/RoundedPictureCache.h"
#include "model/commonController.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>

// The width and height are the outer size, borders included.
CGRect2 CGRect2Make(double leftBorder, double rightBorder, double topBorder, double bottomBorder,
                    double width, double height) {
    CGRect2 rect;
    rect.leftBorder = leftBorder;
    rect.rightBorder = rightBorder;
    rect.topBorder = topBorder;
    rect.bottomBorder = bottomBorder;
    rect.size = QSizeF(width, height);
    return rect;
}

// For example, 640 x 480 becomes 320 x 240, and 300 x 900 becomes 130 x 390. Pictures within both
// limits keep their size.
QSizeF TMessageBitmap::displaySize(QSizeF pictureSize) {
    double width = pictureSize.width();
    double height = pictureSize.height();
    if (width > 320) {
        height = std::round(height * 320 / width);
        width = 320;
    }
    if (height > 390) {
        width = std::round(390 / height * width);
        height = 390;
    }
    return {std::round(width), std::round(height)};
}

bool TMessageBitmap::loadImageFromFile(const QString& path, double cornerRoundSizeValue) {
    // A second load is a no-op that answers true, whatever path is passed.
    if (!image_.isNull() || !pictureStamp_.isEmpty()) return true;
    if (path.isEmpty() || !QFileInfo::exists(path)) return false;
    imageFileName_ = path;
    // Only the header is read here: the picture is decoded when it is first painted and kept
    // in the shared bounded cache, so a long conversation holds only the pictures shown.
    const QSize pictureSize = readPictureSize(path);
    if (!pictureSize.isValid() || pictureSize.isEmpty()) return false;
    const double sw = pictureSize.width();
    const double sh = pictureSize.height();
    const QSizeF display = displaySize(QSizeF(sw, sh));
    destRect2_.size = display;
    // A value above 1 is converted from display points to picture pixels: a 640-wide picture shown
    // at 320 with value 10 gives 20. A smaller value is a fraction of the width: 0.1 of 640 gives
    // 64.
    if (cornerRoundSizeValue > 1)
        cornerRoundSize_ = std::round(sw / display.width() * cornerRoundSizeValue);
    else
        cornerRoundSize_ = std::round(sw * cornerRoundSizeValue);
    pictureStamp_ = RoundedPictureCache::stampOf(path);
    // The borders already set through setDestRect2 are added to the display size, so they must be
    // set before loading to count.
    destRect2_.size.rwidth() += destRect2_.leftBorder + destRect2_.rightBorder;
    destRect2_.size.rheight() += destRect2_.topBorder + destRect2_.bottomBorder;
    // An empty stamp answers false, though the file name and size have been kept.
    return !pictureStamp_.isEmpty();
}

QImage TMessageBitmap::picture() const {
    // A directly set image wins, and a bitmap that never loaded a file answers its empty image.
    if (!image_.isNull() || pictureStamp_.isEmpty()) return image_;
    const QImage picture =
        RoundedPictureCache::shared().picture(imageFileName_, pictureStamp_, cornerRoundSize_);
    // For other corner sets the file is read again and cut at the cached picture's size.
    if (picture.isNull() || corners_ == BubbleCorner::All) return picture;
    // Other corner sets are cut here (rare: the cache rounds all four).
    return makeRoundedCornerImage(readPictureFile(imageFileName_), corners_, false, false, picture.width(),
                                  picture.height(), cornerRoundSize_);
}

bool TMessageBitmap::loadImageFromResource(const QString& name) {
    if (!image_.isNull()) return true;
    // An empty name keeps any earlier resource name.
    if (!name.isEmpty()) imageResourceName_ = name;
    return false;
}

void TMessageBitmap::drawImage(QPainter& painter, double x, double y) const {
    const QRectF target(x + destRect2_.leftBorder, y + destRect2_.topBorder,
                        destRect2_.size.width() - destRect2_.leftBorder - destRect2_.rightBorder,
                        destRect2_.size.height() - destRect2_.topBorder - destRect2_.bottomBorder);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    // The first paint may decode the file through the cache.
    if (const QImage shown = picture(); !shown.isNull()) {
        painter.drawImage(target, shown);
    } else if (!imageResourceName_.isEmpty()) {
        const QImage resource =
            commonController::sharedInstance().getResourceByName(imageResourceName_, "png");
        if (!resource.isNull()) painter.drawImage(target, resource);
    }
    painter.restore();
}
