#include "cells/BubbleImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <initializer_list>

namespace {

// The outlines are written as the bubble is drawn with its tail at the top (y growing
// downwards), which is the form the measurements are known in. The images are kept upright,
// tail at the bottom, so every figure goes through this one mirror before it is filled.
QTransform tailUpToUpright(double height) {
    return QTransform(1, 0, 0, -1, 0, height);
}

// An arc from angle a1 to a2 (degrees, from +x towards +y, traced towards increasing
// angle), joined to the current point by a line. Qt counts angles the other way round.
void arc(QPainterPath& path, double cx, double cy, double r, double a1, double a2) {
    path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), -a1, -(a2 - a1));
}

QImage blankCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Coverage of the union of the figures, antialiased: raster clipping in Qt is not, and the
// curved edges of bubbles and photos must not be jagged.
QImage coverageMask(int width, int height, std::initializer_list<QPainterPath> figures) {
    QImage mask = blankCanvas(width, height);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QPainterPath& figure : figures)
        painter.fillPath(figure, Qt::black);
    return mask;
}

// Replaces the canvas pixels inside the mask by the layer's (copy compositing through a clip).
void copyThroughMask(QImage& canvas, QImage layer, const QImage& mask) {
    {
        QPainter painter(&layer);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawImage(0, 0, mask);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(0, 0, layer);
}

int pixels(double value) {
    return static_cast<int>(std::round(value));
}

bool usable(const QImage& source) {
    return !source.isNull() && source.width() > 0 && source.height() > 0;
}

} // namespace

QImage makeGeneratedBubbleImage(const QColor& fillColor, const QColor& borderColor, const QColor& backColor,
                                quint64 tail, bool hideTail, double width, double height, double radius,
                                double resolutionWidth, double /*resolutionHeight*/) {
    const int w = pixels(width);
    const int h = pixels(height);
    if (w <= 0 || h <= 0)
        return {};
    const double W = w;
    const double H = h;
    const double r = radius;
    const bool tailSide = (tail & (BubbleTail::Left | BubbleTail::Right)) != 0;
    const double t = tailSide ? r / 3 : 0;
    const double b = std::round(resolutionWidth / 72 * 2);

    QPainterPath outline;
    outline.moveTo(W - r - t - 1, H - 1);
    outline.lineTo(r + 1, H - 1);
    arc(outline, r + 1, H - r - 1, r, 90, 180);
    outline.lineTo(1, r + 1);
    arc(outline, r + 1, r + 1, r, 180, 270);
    outline.lineTo(W - r - t - 1, 1);
    if (tailSide && !hideTail) {
        arc(outline, W - r - t - 1, r + 1, r, 270, 310);
        const double q = r / 1.2;
        arc(outline, W - b, q + 1, q, 229, 270);
        outline.lineTo(W, 2);
        outline.cubicTo(W + 12, -6, W - t - 1, 1, W - t - 1, 3 * r / 5 + 1);
    } else {
        arc(outline, W - r - t - 1, r + 1, r, 270, 360);
    }
    outline.lineTo(W - t - 1, H - r - 1);
    arc(outline, W - r - t - 1, H - r - 1, r, 0, 90);
    outline.closeSubpath();

    const QTransform upright = tailUpToUpright(H);
    const QPainterPath shape = upright.map(outline);

    QImage canvas = blankCanvas(w, h);
    if (backColor.isValid())
        canvas.fill(backColor);

    QImage layer = blankCanvas(w, h);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        if (fillColor.isValid())
            painter.fillRect(upright.mapRect(QRectF(0, 1, W, H)), fillColor);
        if (borderColor.isValid() && b > 0) {
            QPen pen(borderColor, b);
            pen.setJoinStyle(Qt::MiterJoin);
            // Qt measures the miter limit from the join point in pen widths, half of the
            // ratio of miter length to line width that 20 is given as.
            pen.setMiterLimit(10);
            painter.strokePath(shape, pen);
        }
    }
    const QImage mask = coverageMask(w, h, {shape});
    {
        QPainter painter(&layer);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, layer);
    }

    // The tail is always built on the right; a left tail is its mirror image.
    if (tail & BubbleTail::Left)
        return canvas.mirrored(true, false);
    return canvas;
}

QImage makeRoundedCornerImage(const QImage& source, quint64 corners, bool stretch, bool /*flipped*/, double width,
                              double height, double radius) {
    if (!usable(source))
        return {};
    const int w = pixels(width);
    const int h = pixels(height);
    if (w <= 0 || h <= 0)
        return {};
    const double W = w;
    const double H = h;

    // Corners are named as on screen: the rounded rectangle is symmetric, and each square
    // corner is a triangle laid over its rounded one.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, W, H), radius, radius);
    auto triangle = [](QPointF a, QPointF b, QPointF c) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
        return path;
    };
    const QPainterPath none;
    const QPainterPath topLeft = (corners & BubbleCorner::TopLeft)
                                     ? none
                                     : triangle({W / 2, 0}, {0, 0}, {0, H / 2});
    const QPainterPath bottomLeft = (corners & BubbleCorner::BottomLeft)
                                        ? none
                                        : triangle({0, H / 2}, {0, H}, {W / 2, H});
    const QPainterPath bottomRight = (corners & BubbleCorner::BottomRight)
                                         ? none
                                         : triangle({W / 2, H}, {W, H}, {W, H / 2});
    const QPainterPath topRight = (corners & BubbleCorner::TopRight)
                                      ? none
                                      : triangle({W, H / 2}, {W, 0}, {W / 2, 0});

    const double sw = source.width();
    const double sh = source.height();
    QRectF from(0, 0, sw, sh);
    if (!stretch && !(w == source.width() && h == source.height())) {
        if (sw > sh) {
            // Landscape: the part with the canvas's proportions at the picture's right end.
            const double a = H / sh;
            if (a > 1) {
                from = QRectF(sw - sh, 0, sh, sh);
            } else {
                const double c = std::round(W / a);
                from = QRectF(sw - c, 0, c, sh);
            }
        } else if (W / sw > 1) {
            // Portrait or square narrower than the canvas: the square at the picture's bottom.
            from = QRectF(0, sh - sw, sw, sw);
        } else {
            // Portrait or square at least as wide as the canvas: the centred part with the
            // canvas's proportions (a square canvas gets a square cut).
            double cw = sw;
            double ch = sw * H / W;
            if (ch > sh) {
                ch = sh;
                cw = sh * W / H;
            }
            from = QRectF((sw - cw) / 2, (sh - ch) / 2, cw, ch);
        }
    }

    QImage layer = blankCanvas(w, h);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, W, H), source, from);
    }
    QImage canvas = blankCanvas(w, h);
    copyThroughMask(canvas, layer, coverageMask(w, h, {rounded, topLeft, bottomLeft, bottomRight, topRight}));
    return canvas;
}

QImage makeBubbleMaskedImage(const QImage& source, quint64 tail, bool /*stretch*/, bool /*flipped*/, bool left,
                             const QColor& fillColor, double width, double height, double radius) {
    if (!usable(source))
        return {};
    const int w = pixels(width);
    const int h = pixels(height);
    if (w <= 0 || h <= 0)
        return {};
    const double W = w;
    const double H = h;
    const double r = radius;
    const double l = r / 6;
    const double m = r / 3;
    const double u = r / 1.5;
    const double s = r / 1.8;

    const bool leftTail = (tail & BubbleTail::Left) != 0;
    const bool rightTail = !leftTail && (tail & BubbleTail::Right) != 0;
    const bool bodyOnRight = leftTail || (!rightTail && left);

    QPainterPath body;
    body.addRoundedRect(bodyOnRight ? QRectF(m, 1, W - m - 2, H - 1) : QRectF(1, 1, W - m - 2, H - 1), r, r);

    QPainterPath tailFigure;
    if (leftTail) {
        tailFigure.moveTo(1, 1);
        tailFigure.cubicTo(-10, 0, l + u + 3, 0, l + u - 1, u);
        tailFigure.lineTo(m, r + 1);
        tailFigure.lineTo(m, s + 1);
        tailFigure.cubicTo(m + 1, 1, -10, -6, 1, 1);
        tailFigure.closeSubpath();
    } else if (rightTail) {
        tailFigure.moveTo(W - 2, 1);
        tailFigure.cubicTo(W + 10, -6, W - m - 2, 1, W - m - 1, s + 1);
        tailFigure.lineTo(W - m - 1, r + 1);
        tailFigure.lineTo(W - l - u, u);
        tailFigure.cubicTo(W - l - u - 3, 0, W + 9, 0, W - 2, 1);
        tailFigure.closeSubpath();
    }

    const QTransform upright = tailUpToUpright(H);
    QImage canvas = blankCanvas(w, h);
    if (fillColor.isValid())
        canvas.fill(fillColor);

    // The picture sits one unit towards the tail's edge, so it covers the outline fully.
    QImage layer = blankCanvas(w, h);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(upright.mapRect(QRectF(0, 1, W, H)), source);
    }
    copyThroughMask(canvas, layer, coverageMask(w, h, {upright.map(body), upright.map(tailFigure)}));
    return canvas;
}
