#pragma once

#include <QStyledItemDelegate>

// A table or field cell that centres its one line of text vertically (half a point above
// the exact middle, as the window's fields are laid out).
class CustomizedTextFieldCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The title rectangle for bounds and a text of that height: x, width and height stay the
    // bounds', y centres the text.
    static QRectF titleRectForBounds(const QRectF& bounds, double textHeight);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
