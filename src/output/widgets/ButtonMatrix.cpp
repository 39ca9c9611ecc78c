/*
 * Builds a column of radio buttons or check boxes from titled, tagged rows and keeps them in one
 * button group whose ids are the row indexes, so a click reports its row to the action. Rows are
 * looked up by index; an out-of-range lookup gives a null cell or tag -1.
 */
#include "output/widgets/ButtonMatrix.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

ButtonMatrix::ButtonMatrix(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    connect(group_, &QButtonGroup::idClicked, this, [this](int row) {
        if (action_) action_(row);
    });
}

void ButtonMatrix::setRows(const QList<Row>& rows, Kind kind) {
    // Old cells leave the group before they are deleted, so no stale id stays registered.
    for (QAbstractButton* cell : cells_) {
        group_->removeButton(cell);
        delete cell;
    }
    cells_.clear();
    tags_.clear();
    kind_ = kind;
    // Check boxes share the group only so their clicks are reported, so the group is exclusive
    // only for radio rows.
    group_->setExclusive(kind == Kind::Radio);
    int y = 0;
    for (const Row& row : rows) {
        QAbstractButton* cell = kind == Kind::Radio
                                    ? static_cast<QAbstractButton*>(new QRadioButton(row.title, this))
                                    : static_cast<QAbstractButton*>(new QCheckBox(row.title, this));
        cell->setObjectName(row.title);
        cell->move(0, y);
        cell->resize(cell->sizeHint().width(), kRowHeight);
        cell->show();
        // The id is the row index; for example, the third row gets id 2 and sits at y 44.
        group_->addButton(cell, int(cells_.size()));
        cells_.append(cell);
        tags_.append(row.tag);
        y += kRowHeight;
    }
    if (kind == Kind::Radio && !cells_.isEmpty()) cells_.first()->setChecked(true);
    sizeToCells();
}

QAbstractButton* ButtonMatrix::cellAtRow(int row) const { return cells_.value(row); }

qint64 ButtonMatrix::tagOfRow(int row) const { return tags_.value(row, -1); }

int ButtonMatrix::selectedRow() const {
    for (int row = 0; row < cells_.size(); ++row)
        if (cells_[row]->isChecked()) return row;
    return -1;
}

void ButtonMatrix::selectCellAtRow(int row) {
    if (QAbstractButton* cell = cellAtRow(row)) cell->setChecked(true);
}

void ButtonMatrix::deselectAllCells() {
    // An exclusive group keeps one button on; let go of that rule for the moment.
    const bool exclusive = group_->exclusive();
    group_->setExclusive(false);
    for (QAbstractButton* cell : cells_) cell->setChecked(false);
    group_->setExclusive(exclusive);
}

void ButtonMatrix::sizeToCells() {
    int width = 0;
    for (QAbstractButton* cell : cells_) width = std::max(width, cell->width());
    // Never sized below 1 by 1, even with no rows; three rows give a height of 66.
    resize(std::max(width, 1), std::max(int(cells_.size()) * kRowHeight, 1));
}
