#pragma once

#include <QColor>
#include <QImage>

// Generated bubbles and pictures clipped to rounded or bubble outlines. Pure image work on
// the calling thread; nothing is kept between calls, so workers may call them too.
//
// Every image is upright in memory, as it shows on screen: a bubble's tail is at the
// bottom, and the corner flags name the corners 2 top-left, 8 top-right, 4 bottom-left and
// 16 bottom-right. The flipped flags of the pictures' callers are accepted for their
// signature only: drawing upright images plainly needs no flip.
//
// An invalid QColor stands for an absent colour.

namespace BubbleTail {
enum : quint64 { Left = 4, Right = 16 };
}

namespace BubbleCorner {
enum : quint64 { TopLeft = 2, BottomLeft = 4, TopRight = 8, BottomRight = 16, All = 30 };
}

// One chat bubble of width x height pixels, corner radius in pixels, tail on the left
// (flag 4), on the right (flag 16) or none; a hidden tail keeps the tail's inset. The
// back colour fills the area outside the bubble; the border is resolutionWidth / 72 x 2
// pixels wide (its inner half shows). resolutionHeight is not used.
QImage makeGeneratedBubbleImage(const QColor& fillColor, const QColor& borderColor, const QColor& backColor,
                                quint64 tail, bool hideTail, double width, double height, double radius,
                                double resolutionWidth, double resolutionHeight);

// The source drawn into a new width x height image clipped to a rounded rectangle; the
// corners whose flag is clear stay square. With stretch the whole source is scaled to the
// canvas, otherwise a part with the canvas's proportions is cut from it. A null image for
// a null or empty source. The source is not changed.
QImage makeRoundedCornerImage(const QImage& source, quint64 corners, bool stretch, bool flipped, double width,
                              double height, double radius);

// The source (scaled to width x height) clipped to a bubble outline with its tail, on a
// canvas filled with the fill colour. Without a tail flag, left places the tail-less
// outline as for an incoming message. A null image for a null or empty source.
QImage makeBubbleMaskedImage(const QImage& source, quint64 tail, bool stretch, bool flipped, bool left,
                             const QColor& fillColor, double width, double height, double radius);
