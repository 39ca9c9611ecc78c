/*
 * Lists the days of the conversation chosen in step 3 and keeps the table's selection and the day
 * records' stamps in step. reload builds the rows and one check cell per row. A selection change
 * by the user comes in through tableViewSelectionDidChange and is stamped by
 * syncSelectionToSelectVersion, while syncSelectVersionToSelection reads the stamps back into the
 * table. skipSync_ keeps that second direction from feeding the first, and clearSelectBeforeSync_
 * is used up by each stamping.
 */
#include "output/widgets/Step3DaysModel.h"

#include "controls/SelectTableView.h"
#include "output/SaveSelectionStamps.h"
#include "output/widgets/SaveListSelectionModel.h"
#include "output/widgets/SaveOptionController.h"

Step3DaysModel::Step3DaysModel(SaveOptionController* controller, SelectTableView* table, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller), table_(table) {}

// Null without a table, or when the table's selection model is not a SaveListSelectionModel; both
// sync methods then return without doing anything.
SaveListSelectionModel* Step3DaysModel::selection() const {
    return table_ ? qobject_cast<SaveListSelectionModel*>(table_->selectionModel()) : nullptr;
}

void Step3DaysModel::reload() {
    beginResetModel();
    const TMessageIndexRecordPtr conversation = controller_->getStep3ContactSelectMessageIndexRecord();
    DaysArray_ = conversation
                     ? SaveSelectionStamps::listedDays(*conversation, controller_->CurrentSaveFileType() == 3)
                     : std::vector<TMessageIndexDaysRecordPtr>();
    cells_.clear();
    // The selection mode is read only here: button type 3 when more than one row may be chosen, 4
    // for single selection. A later change of mode takes effect only after another reload.
    const bool multiple = table_ && table_->selectionMode() != QAbstractItemView::SingleSelection;
    for (size_t row = 0; row < DaysArray_.size(); ++row) {
        auto cell = std::make_unique<SelectTableViewCell>();
        // Each cell's row ID equals its row, and its FData holds that row's day record.
        cell->setCellRowID(qint64(row));
        cell->setFData(QVariant::fromValue(DaysArray_[row]));
        cell->setEnabled(DaysArray_[row]->Enabled());
        cell->setButtonType(multiple ? 3 : 4);
        cells_.push_back(std::move(cell));
    }
    endResetModel();
}

void Step3DaysModel::syncSelectionToSelectVersion() {
    const TMessageIndexRecordPtr conversation = controller_->getStep3ContactSelectMessageIndexRecord();
    if (!conversation || !selection()) return;
    std::vector<TMessageIndexDaysRecord*> selected;
    for (int row : selection()->selectedRowNumbers())
        if (row < int(DaysArray_.size())) selected.push_back(DaysArray_[size_t(row)].get());
    // The flag applies to this one stamping and is then set back to true, so a false set through
    // setClearSelectBeforeSync lasts for a single sync.
    SaveSelectionStamps::stampDays(*conversation, selected, clearSelectBeforeSync_);
    clearSelectBeforeSync_ = true;
}

void Step3DaysModel::syncSelectVersionToSelection() {
    const TMessageIndexRecordPtr conversation = controller_->getStep3ContactSelectMessageIndexRecord();
    if (!conversation || !selection()) return;
    const std::vector<int> rows = SaveSelectionStamps::chosenDayRows(*conversation, DaysArray_, rowCount());
    // Raised around selectRows so that a selection-changed call made during it is not stamped
    // straight back into the records.
    skipSync_ = true;
    selection()->selectRows(QList<int>(rows.begin(), rows.end()));
    clearSelectBeforeSync_ = true;
    skipSync_ = false;
}

void Step3DaysModel::tableViewSelectionDidChange() {
    if (!skipSync_) syncSelectionToSelectVersion();
}

SelectTableViewCell* Step3DaysModel::cellAtRow(int row) const {
    return row >= 0 && row < int(cells_.size()) ? cells_[size_t(row)].get() : nullptr;
}

int Step3DaysModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(DaysArray_.size());
}

int Step3DaysModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant Step3DaysModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || index.column() != 1) return {};
    const int row = index.row();
    // Only column 1 has text, the day's key; column 0 is drawn by the row's cell.
    return row >= 0 && row < int(DaysArray_.size()) ? DaysArray_[size_t(row)]->Key() : QString();
}

Qt::ItemFlags Step3DaysModel::flags(const QModelIndex& index) const {
    // A day that is not enabled cannot be chosen.
    const int row = index.row();
    if (row >= 0 && row < int(DaysArray_.size()) && !DaysArray_[size_t(row)]->Enabled())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant Step3DaysModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 1 ? QStringLiteral("Day") : QString();
}
