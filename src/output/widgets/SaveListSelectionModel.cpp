#include "output/widgets/SaveListSelectionModel.h"

#include "controls/SelectTableView.h"

#include <algorithm>

SaveListSelectionModel::SaveListSelectionModel(QAbstractItemModel* model, SelectTableView* table)
    : QItemSelectionModel(model, table), table_(table) {}

void SaveListSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
    if (table_ && table_->ignoreSelect()) return;
    QItemSelectionModel::select(index, command);
}

void SaveListSelectionModel::select(const QItemSelection& selection,
                                    QItemSelectionModel::SelectionFlags command) {
    if (table_ && table_->ignoreSelect()) return;
    QItemSelectionModel::select(selection, command);
}

QList<int> SaveListSelectionModel::selectedRowNumbers() const {
    QList<int> rows;
    for (const QModelIndex& index : selectedRows(0)) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SaveListSelectionModel::selectRows(const QList<int>& rows) {
    QItemSelection selection;
    const int lastColumn = std::max(model()->columnCount() - 1, 0);
    for (int row : rows)
        if (row >= 0 && row < model()->rowCount())
            selection.select(model()->index(row, 0), model()->index(row, lastColumn));
    select(selection, QItemSelectionModel::ClearAndSelect);
}

void SaveListSelectionModel::selectAllRows() {
    QList<int> rows;
    for (int row = 0; row < model()->rowCount(); ++row) rows.append(row);
    selectRows(rows);
}
