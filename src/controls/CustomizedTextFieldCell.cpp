#include "controls/CustomizedTextFieldCell.h"

#include <QFontMetricsF>
#include <QPainter>

QRectF CustomizedTextFieldCell::titleRectForBounds(const QRectF& bounds, double textHeight) {
    QRectF title = bounds;
    title.moveTop(bounds.y() - 0.5 + (bounds.height() - textHeight) / 2);
    return title;
}

void CustomizedTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const QString text = plain.text;
    plain.text.clear();
    QStyledItemDelegate::paint(painter, plain, index);  // background and selection only
    const QFontMetricsF metrics(plain.font);
    const QRectF title = titleRectForBounds(option.rect, metrics.height());
    painter->save();
    painter->setFont(plain.font);
    painter->setPen(plain.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text));
    painter->drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      metrics.elidedText(text, Qt::ElideRight, title.width()));
    painter->restore();
}
