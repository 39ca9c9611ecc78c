#pragma once

#include "controls/SelectTableViewCell2.h"

#include <QStyledItemDelegate>

// Draws every cell of a list as the selectable text cell: one line, white on the selection
// colour when its row is selected, the secondary label colour otherwise. Its size hint fits
// the whole text, so a column sized to its contents never cuts a number. Main thread only.
class SelectTextCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SelectTextCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Space left and right of the text.
    static constexpr int kPadding = 4;

private:
    // One cell, set up anew for each cell drawn.
    mutable SelectTableViewCell2 cell_;
};
