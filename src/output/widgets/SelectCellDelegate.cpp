/*
 * Paints column 0 through the cell that the supplied callback returns for the row, in a centred
 * square frame. Any other column, a row without a cell, or a view that is not a table gets the
 * default painting with the selection and focus highlight removed.
 */
#include "output/widgets/SelectCellDelegate.h"

#include "controls/SelectTableViewCell.h"

#include <QPainter>
#include <QTableView>

SelectCellDelegate::SelectCellDelegate(CellAt cellAt, QObject* parent)
    : QStyledItemDelegate(parent), cellAt_(std::move(cellAt)) {}

void SelectCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* table = qobject_cast<const QTableView*>(option.widget);
    SelectTableViewCell* cell = index.column() == 0 && cellAt_ ? cellAt_(index.row()) : nullptr;
    if (!cell || !table) {
        QStyleOptionViewItem plain = option;
        // The check boxes show the choice; the rows keep no highlight of their own.
        plain.state &= ~QStyle::State_Selected;
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        return;
    }
    // Saving and restoring keeps the cell's pen, brush and clip from reaching later cells.
    painter->save();
    // The frame side is the row height capped at 16; for example, a 100×22 rect gives a 16-pixel
    // frame at x+42, y+3.
    const int side = std::min(option.rect.height(), 16);
    const QRect frame(option.rect.x() + (option.rect.width() - side) / 2,
                      option.rect.y() + (option.rect.height() - side) / 2, side, side);
    cell->drawWithFrame(*painter, frame, *table);
    painter->restore();
}
