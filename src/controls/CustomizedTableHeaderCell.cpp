/*
 * A QHeaderView that paints each section in three steps: the stock painting, a red fill over the
 * whole section, then the model's display-role title in the header's font and button-text colour
 * inside titleRect.
 */
#include "controls/CustomizedTableHeaderCell.h"

#include <QPainter>

CustomizedTableHeaderCell::CustomizedTableHeaderCell(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {}

QRectF CustomizedTableHeaderCell::titleRect(const QRectF& frame) {
    // Example: a frame at (0, 0) of 100 × 20 gives (15, 5) of 85 × 20, so the right edge stays put
    // and the bottom moves 5 down.
    return QRectF(frame.x() + 15, frame.y() + 5, frame.width() - 15, frame.height());
}

void CustomizedTableHeaderCell::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    // Saving and restoring keeps any painter state the stock painting leaves behind away from the
    // fill and the title.
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    painter->fillRect(rect, QColor(Qt::red));
    drawInteriorWithFrame(painter, rect, logicalIndex);
}

void CustomizedTableHeaderCell::drawInteriorWithFrame(QPainter* painter, const QRect& frame,
                                                      int logicalIndex) const {
    // Without a model there is no title, but the red fill is already drawn.
    if (!model()) return;
    const QString title = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    painter->save();
    painter->setFont(font());
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(titleRect(frame), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    painter->restore();
}
