/*
 * Holds the conversations of a step-2 list as two columns. Column 0 has no data and is left for a
 * cell delegate; column 1 shows the display name. reload takes the entries that listed keeps from
 * the sorted list, which a subclass may narrow. It then makes one cell per entry, holding that
 * entry's record, so record lookups by row go through the cells.
 */
#include "output/widgets/Step2ContactListModel.h"

#include "controls/SelectTableView.h"
#include "model/TMessageIndexRecord.h"

Step2ContactListModel::Step2ContactListModel(SelectTableView* table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

void Step2ContactListModel::reload(const MessageManager::IndexSortList* sorted, qint64 outputType) {
    // The reset brackets the swap of both vectors, so views never read rows while they change.
    beginResetModel();
    // A null sorted list leaves the model empty.
    entries_ = sorted ? listed(*sorted, outputType) : std::vector<MessageManager::IndexSortEntry>();
    cells_.clear();
    // The cell button type follows the table's selection mode; with no table, cells get the
    // single-selection type.
    const bool multiple = table_ && table_->selectionMode() != QAbstractItemView::SingleSelection;
    for (size_t row = 0; row < entries_.size(); ++row) {
        auto cell = std::make_unique<SelectTableViewCell>();
        cell->setCellRowID(qint64(row));
        cell->setFData(QVariant::fromValue(entries_[row].MessageIndexRecord));
        cell->setButtonType(multiple ? 3 : 4);
        cells_.push_back(std::move(cell));
    }
    endResetModel();
}

int Step2ContactListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_.size());
}

int Step2ContactListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant Step2ContactListModel::data(const QModelIndex& index, int role) const {
    // Column 0 and every role other than display return no data.
    if (role != Qt::DisplayRole || index.column() != 1) return {};
    const TMessageIndexRecordPtr record = recordAtRow(index.row());
    return record ? record->GetDisplayName() : QString();
}

QVariant Step2ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 1 ? QStringLiteral("Conversation") : QString();
}

SelectTableViewCell* Step2ContactListModel::cellAtRow(int row) const {
    // An out-of-range row gives null, and recordAtRow then returns null too.
    return row >= 0 && row < int(cells_.size()) ? cells_[size_t(row)].get() : nullptr;
}

TMessageIndexRecordPtr Step2ContactListModel::recordAtRow(int row) const {
    const SelectTableViewCell* cell = cellAtRow(row);
    return cell ? cell->FData().value<TMessageIndexRecordPtr>() : nullptr;
}
