#pragma once

#include "controls/SelectTableViewCell.h"
#include "model/MessageManager.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

class SelectTableView;

// A step-2 list of the save panel: one row per conversation, column 0 the row's check-box
// cell (a radio button when the list takes a single selection), column 1 the conversation's
// name. The cells keep the row's conversation record in FData, where step 3 and the writers
// find it. The normal and the deleted list differ only in the rows they list. Main thread.
class Step2ContactListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit Step2ContactListModel(SelectTableView* table, QObject* parent = nullptr);

    // Lists the sorted conversations again for an output type (none: no rows); the cells are
    // made anew, check boxes or radio buttons by the table's selection mode at this moment.
    void reload(const MessageManager::IndexSortList* sorted, qint64 outputType);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The check-box cell of a row; none out of range.
    SelectTableViewCell* cellAtRow(int row) const;
    TMessageIndexRecordPtr recordAtRow(int row) const;
    const std::vector<MessageManager::IndexSortEntry>& entries() const { return entries_; }

protected:
    virtual std::vector<MessageManager::IndexSortEntry> listed(const MessageManager::IndexSortList& sorted,
                                                               qint64 outputType) = 0;

private:
    SelectTableView* table_;
    std::vector<MessageManager::IndexSortEntry> entries_;
    std::vector<std::unique_ptr<SelectTableViewCell>> cells_;
};
