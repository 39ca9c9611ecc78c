#pragma once

#include <QStyledItemDelegate>

#include <functional>

class SelectTableViewCell;

// Paints a save-panel list's column 0 as the row's check-box (or radio) cell, which mirrors
// whether the row is selected; the other columns as plain text. Main thread only.
class SelectCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using CellAt = std::function<SelectTableViewCell*(int row)>;
    SelectCellDelegate(CellAt cellAt, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    CellAt cellAt_;
};
