#pragma once

#include "platform/TextLayer.h"

#include <QPointF>
#include <QSizeF>
#include <QtGlobal>

#include <memory>

class QPainter;

// One piece of an information row's grid: a text (type 1) or an SVG icon of the bundle
// named by its text (type 2). The row measures it, reads its size and tells it where its
// top-left corner is. Main thread.
class DisplayContentCell {
public:
    enum : qint64 { TextCell = 1, IconCell = 2 };

    // Measures a text cell within 512 x 512, each side rounded up; an icon keeps its size.
    void calcCellSize();
    void drawCell(QPainter& painter, QPointF topLeft) const;

    const AttributedText& AttributedString() const { return attributedString_; }
    void setAttributedString(const AttributedText& text) { attributedString_ = text; hasText_ = true; }
    bool hasAttributedString() const { return hasText_; }
    QSizeF cellSize() const { return cellSize_; }
    void setCellSize(QSizeF size) { cellSize_ = size; }
    qint64 cellType() const { return cellType_; }
    void setCellType(qint64 type) { cellType_ = type; }
    qint64 cellPaddingLeft = 0;
    qint64 cellPaddingRight = 0;
    qint64 cellPaddingTop = 0;
    qint64 cellPaddingBottom = 0;

    // The size a measured text takes: each side rounded up to whole points.
    static QSizeF roundedUp(QSizeF measured);

private:
    AttributedText attributedString_;
    bool hasText_ = false;
    QSizeF cellSize_{0, 0};
    qint64 cellType_ = TextCell;
};

using DisplayContentCellPtr = std::shared_ptr<DisplayContentCell>;
