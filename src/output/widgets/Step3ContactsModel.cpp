/*
 * Shows the step-2 choice as the step-3 contact table. Each row holds only a step-2 row number,
 * and the record is fetched from the controller on every request, so the counts shown are the
 * record's current ones and the model keeps no records of its own.
 */
#include "output/widgets/Step3ContactsModel.h"

#include "output/SaveSelectionStamps.h"
#include "output/widgets/SaveOptionController.h"

Step3ContactsModel::Step3ContactsModel(SaveOptionController* controller, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller) {}

// A full reset, because the list is replaced outright and any index the view held may now name
// another conversation.
void Step3ContactsModel::setStep2ContactSelectedRowIDs(const QList<int>& rows) {
    beginResetModel();
    Step2ContactSelectedRowIDs_ = rows;
    endResetModel();
}

TMessageIndexRecordPtr Step3ContactsModel::recordAtRow(int row) const {
    if (row < 0 || row >= Step2ContactSelectedRowIDs_.size()) return nullptr;
    return controller_->step2RecordAtRow(Step2ContactSelectedRowIDs_[row]);
}

void Step3ContactsModel::reloadRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    // Column 3 is left out because it only hands the record out under Qt::UserRole and has nothing
    // to redraw.
    emit dataChanged(index(row, 0), index(row, 2));
}

int Step3ContactsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(Step2ContactSelectedRowIDs_.size());
}

int Step3ContactsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant Step3ContactsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::UserRole) return {};
    const TMessageIndexRecordPtr record = recordAtRow(index.row());
    if (!record) return {};
    // The total counts attachment messages only when the output type is 3, and every message
    // otherwise.
    const qint64 mask = controller_->CurrentSaveFileType() == 3 ? SaveSelectionStamps::kAttachmentMask
                                                                : SaveSelectionStamps::kEveryMessageMask;
    const quint64 chosen = record->SelectMessageCount();
    switch (index.column()) {
        case 0:
            return record->GetDisplayName();
        case 1:
            return chosen ? QVariant(QString::number(chosen)) : QVariant();
        case 2: {
            // The total never shows below the chosen count: 5 chosen against a counted 3 shows 5.
            // A zero in either column gives an empty cell instead of "0".
            const quint64 all = std::max(chosen, record->GetMessageCounts(quint64(mask)));
            return all ? QVariant(QString::number(all)) : QVariant();
        }
        case 3:
            return role == Qt::UserRole ? QVariant::fromValue(record) : QVariant();
        default:
            return {};
    }
}

QVariant Step3ContactsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"Contact", "Sel.", "All", ""};
    return section >= 0 && section < 4 ? QString::fromLatin1(titles[section]) : QVariant();
}
