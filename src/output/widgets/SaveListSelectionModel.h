#pragma once

#include <QItemSelectionModel>

class SelectTableView;

// The selection of a save-panel list: while its table is set to ignore selection changes
// (`SelectTableView::ignoreSelect`) every change is refused, whoever asks for it; the panel
// lifts the flag before it selects rows itself. Main thread only.
class SaveListSelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    SaveListSelectionModel(QAbstractItemModel* model, SelectTableView* table);

    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

    // The selected rows in ascending order.
    QList<int> selectedRowNumbers() const;
    // Exactly these rows selected (none: the selection cleared).
    void selectRows(const QList<int>& rows);
    void selectAllRows();

private:
    SelectTableView* table_;
};
