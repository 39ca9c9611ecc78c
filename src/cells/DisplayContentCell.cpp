/*
 * Measures and paints one grid cell of a row: either wrapped text or an SVG icon looked up by the
 * cell's own text. A text cell gets its size from calcCellSize. An icon cell draws at whatever
 * size was set on it.
 */
#include "cells/DisplayContentCell.h"

#include "cells/SSMessageCellCommon.h"
#include "model/commonController.h"

#include <QPainter>

#include <cmath>

QSizeF DisplayContentCell::roundedUp(QSizeF measured) {
    return {std::ceil(measured.width()), std::ceil(measured.height())};
}

void DisplayContentCell::calcCellSize() {
    if (!hasText_ || cellType_ != TextCell)
        return;
    cellSize_ = roundedUp(TextLayer::measure(attributedString_, 512));
}

// The icon is requested at its size in pixels: the resolution width over 72 scales the cell's
// points, so a 20 x 20 cell at resolution width 144 asks for a 40 x 40 icon.
void DisplayContentCell::drawCell(QPainter& painter, QPointF topLeft) const {
    if (!hasText_)
        return;
    const QRectF rect(topLeft, cellSize_);
    if (cellType_ == IconCell) {
        const double scale = SSMessageCellCommon::currentResolution().width() / 72;
        const double width = SSMessageCellCommon::nearest(cellSize_.width() * scale);
        const double height = SSMessageCellCommon::nearest(cellSize_.height() * scale);
        const QImage icon =
            commonController::sharedInstance().getResourceByName(attributedString_.text, width, height, QStringLiteral("svg"));
        if (!icon.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect, icon);
            painter.restore();
        }
    } else if (cellType_ == TextCell) {
        // A little wider than measured, so rounding never wraps the last word.
        TextLayer::draw(painter, rect.adjusted(0, 0, 1, 0), attributedString_);
    }
}
