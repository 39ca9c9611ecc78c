/*
 * Paints a cell in two layers. First the style draws the row background with no text and no focus
 * frame; then one shared text cell draws the display text, inset by kPadding on each side. The
 * size hint measures the same text in that cell's font.
 */
#include "output/widgets/SelectTextCellDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

SelectTextCellDelegate::SelectTextCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void SelectTextCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // The row's ground (the selection colour when selected) as the style draws it, no text.
    QStyleOptionViewItem ground = option;
    initStyleOption(&ground, index);
    ground.text.clear();
    ground.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);

    // The one shared cell is reset for every paint, so its text and selected state must be set
    // each time.
    cell_.setStringValue(index.data(Qt::DisplayRole).toString());
    cell_.setIsSelected(option.state & QStyle::State_Selected);
    cell_.drawRect(*painter, QRectF(option.rect).adjusted(kPadding, 0, -kPadding, 0));
}

QSize SelectTextCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics metrics(SelectTableViewCell2::font());
    // Example: text 30 pixels wide gives 30 + 2×4 + 1 = 39.
    const int width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * kPadding + 1;
    // The height never drops below one line of the cell's font, nor below the rect the view
    // offers.
    return {width, std::max(option.rect.height(), metrics.height())};
}
