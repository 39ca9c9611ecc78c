#pragma once

#include "cells/BubbleImages.h"

#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;

// A box of an outer size with inner borders on its four sides; the content goes into the
// box less the borders.
struct CGRect2 {
    double leftBorder = 0;
    double rightBorder = 0;
    double topBorder = 0;
    double bottomBorder = 0;
    QSizeF size{0, 0};
};

CGRect2 CGRect2Make(double leftBorder, double rightBorder, double topBorder, double bottomBorder,
                    double width, double height);

// One picture of a WhatsApp bubble, from a file or a bundle image, with its placement.
// Used on the thread that made it; the image is a QImage so a worker may load it.
class TMessageBitmap {
public:
    TMessageBitmap() = default;

    // Takes the picture once: later calls answer YES at once. The placement gets the display
    // size (at most 320 x 390) plus the borders; the picture, at its own size with rounded
    // corners, is decoded on first paint into the shared picture cache. A value above 1 is a
    // radius in display points, otherwise a fraction of the picture's width. NO for an empty
    // or missing path or no readable picture.
    bool loadImageFromFile(const QString& path, double cornerRoundSizeValue);
    // YES when a picture is loaded already; otherwise remembers the bundle image name and
    // answers NO (drawing uses the name).
    bool loadImageFromResource(const QString& name);
    void freeImage() {}
    // Draws the picture, or the bundle image, into the placement less its borders at x, y.
    void drawImage(QPainter& painter, double x, double y) const;

    quint64 corners() const { return corners_; }
    void setCorners(quint64 corners) { corners_ = corners; }
    // A picture set here (or none); picture() also decodes a file taken by loadImageFromFile.
    const QImage& image() const { return image_; }
    QImage picture() const;
    void setImage(const QImage& image) { image_ = image; }
    const CGRect2& destRect2() const { return destRect2_; }
    void setDestRect2(const CGRect2& rect) { destRect2_ = rect; }
    const QString& imageFileName() const { return imageFileName_; }
    void setImageFileName(const QString& name) { imageFileName_ = name; }
    const QString& imageResourceName() const { return imageResourceName_; }
    void setImageResourceName(const QString& name) { imageResourceName_ = name; }

    // The display size of a picture: at most 320 wide, then at most 390 high.
    static QSizeF displaySize(QSizeF pictureSize);

private:
    quint64 corners_ = BubbleCorner::All;
    double cornerRoundSize_ = 0;
    QImage image_;
    QString pictureStamp_;  // version of the file taken by loadImageFromFile
    CGRect2 destRect2_;
    QString imageFileName_;
    QString imageResourceName_;
};
