/*
 * An item delegate that lets QStyledItemDelegate draw only the background and selection. It then
 * draws the item's text itself as one elided line, placed by titleRectForBounds at TextLayer's
 * line height.
 */
#include "controls/CustomizedTextFieldCell.h"

#include "platform/TextLayer.h"

#include <QPainter>

QRectF CustomizedTextFieldCell::titleRectForBounds(const QRectF& bounds, double textHeight) {
    QRectF title = bounds;
    // Example: bounds at y 0 and 24 tall with a 16-point line give a top of 3.5, half a point
    // above the centred 4.
    title.moveTop(bounds.y() - 0.5 + (bounds.height() - textHeight) / 2);
    return title;
}

void CustomizedTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const QString text = plain.text;
    // Clearing the text keeps the stock painting from drawing it a second time under the elided
    // line.
    plain.text.clear();
    QStyledItemDelegate::paint(painter, plain, index);  // background and selection only
    const double lineHeight = TextLayer::lineHeight(plain.font);
    const QRectF title = titleRectForBounds(option.rect, lineHeight);
    AttributedText line;
    line.text = text;
    line.font = plain.font;
    // Selected cells use the highlighted text colour so the text stays readable on the selection.
    line.color = plain.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                           : QPalette::Text);
    // Cut and drawn in one font, so the cut text is shown whole.
    TextLayer::drawElided(*painter, QRectF(title.topLeft(), QSizeF(title.width(), lineHeight)), line);
}
