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
    // Read off the ranges: Qt's selectedRows() asks isRowSelected() for every row, which walks
    // every range, so thousands of selected messages cost seconds. A range over all columns
    // selects its rows whole; any other range is checked row by row as Qt would.
    QList<int> rows;
    const int lastColumn = std::max(model()->columnCount() - 1, 0);
    const QModelIndex root;
    for (const QItemSelectionRange& range : selection()) {
        if (range.parent() != root) continue;
        const bool wholeRows = range.left() == 0 && range.right() >= lastColumn;
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (wholeRows || isRowSelected(row, root)) rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void SaveListSelectionModel::selectRows(const QList<int>& rows) {
    // Runs of neighbouring rows make one range each: a range per row makes every later
    // question to the selection (the counts, the header's paint) walk thousands of ranges.
    QList<int> sorted;
    const int rowCount = model()->rowCount();
    for (int row : rows)
        if (row >= 0 && row < rowCount) sorted.append(row);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QItemSelection selection;
    const int lastColumn = std::max(model()->columnCount() - 1, 0);
    for (qsizetype first = 0; first < sorted.size();) {
        qsizetype last = first;
        while (last + 1 < sorted.size() && sorted[last + 1] == sorted[last] + 1) ++last;
        selection.append(QItemSelectionRange(model()->index(sorted[first], 0),
                                             model()->index(sorted[last], lastColumn)));
        first = last + 1;
    }
    select(selection, QItemSelectionModel::ClearAndSelect);
}

void SaveListSelectionModel::selectAllRows() {
    QList<int> rows;
    for (int row = 0; row < model()->rowCount(); ++row) rows.append(row);
    selectRows(rows);
}
