/*
 * Lists the messages passed to setMessageRecords and mirrors their selection into stamps on the
 * message records through SaveSelectionStamps, as the day list does. A change by the user arrives
 * through tableViewSelectionDidChange and is stamped by syncSelectionToSelectVersion, and
 * syncSelectVersionToSelection reads the stamps back into the table while skipSync_ is raised. The
 * caller decides which messages are listed. Every stamping is made against the conversation the
 * controller reports as chosen in step 3.
 */
#include "output/widgets/Step3MessagesModel.h"

#include "controls/SelectTableView.h"
#include "output/SaveSelectionStamps.h"
#include "output/widgets/SaveListSelectionModel.h"
#include "output/widgets/SaveOptionController.h"

Step3MessagesModel::Step3MessagesModel(SaveOptionController* controller, SelectTableView* table,
                                       QObject* parent)
    : QAbstractTableModel(parent), controller_(controller), table_(table) {}

SaveListSelectionModel* Step3MessagesModel::selection() const {
    return table_ ? qobject_cast<SaveListSelectionModel*>(table_->selectionModel()) : nullptr;
}

// The records are taken by value and moved in. The cells are rebuilt along with them, so a pointer
// from cellAtRow does not outlive the next call.
void Step3MessagesModel::setMessageRecords(std::vector<TMessageRecordPtr> records) {
    beginResetModel();
    MessageRecords_ = std::move(records);
    cells_.clear();
    const bool multiple = table_ && table_->selectionMode() != QAbstractItemView::SingleSelection;
    for (size_t row = 0; row < MessageRecords_.size(); ++row) {
        auto cell = std::make_unique<SelectTableViewCell>();
        cell->setCellRowID(qint64(row));
        cell->setFData(QVariant::fromValue(MessageRecords_[row]));
        // Unlike day cells, message cells get no enabled state, and with no flags override every
        // row keeps Qt's default selectable flags.
        cell->setButtonType(multiple ? 3 : 4);
        cells_.push_back(std::move(cell));
    }
    endResetModel();
}

void Step3MessagesModel::syncSelectionToSelectVersion() {
    const TMessageIndexRecordPtr conversation = controller_->getStep3ContactSelectMessageIndexRecord();
    if (!conversation || !selection()) return;
    std::vector<TMessageRecord*> selected;
    for (int row : selection()->selectedRowNumbers())
        if (row < int(MessageRecords_.size())) selected.push_back(MessageRecords_[size_t(row)].get());
    // Used up here and set back to true, so a false from setClearSelectBeforeSync covers only this
    // one stamping.
    SaveSelectionStamps::stampMessages(*conversation, selected, clearSelectBeforeSync_);
    clearSelectBeforeSync_ = true;
}

void Step3MessagesModel::syncSelectVersionToSelection(bool force) {
    const TMessageIndexRecordPtr conversation = controller_->getStep3ContactSelectMessageIndexRecord();
    // Unlike the day list, an empty message list returns at once, so no selection is pushed into
    // an empty table.
    if (!conversation || MessageRecords_.empty() || !selection()) return;
    const std::vector<int> rows =
        SaveSelectionStamps::chosenMessageRows(*conversation, MessageRecords_, rowCount(), force);
    // Keeps the selection change caused by selectRows from being stamped back while the rows are
    // being applied.
    skipSync_ = true;
    selection()->selectRows(QList<int>(rows.begin(), rows.end()));
    clearSelectBeforeSync_ = true;
    skipSync_ = false;
}

void Step3MessagesModel::tableViewSelectionDidChange() {
    if (!skipSync_) syncSelectionToSelectVersion();
}

SelectTableViewCell* Step3MessagesModel::cellAtRow(int row) const {
    return row >= 0 && row < int(cells_.size()) ? cells_[size_t(row)].get() : nullptr;
}

QString Step3MessagesModel::messageText(const TMessageRecord& record) {
    // The subject wins over the body. A message without a body shows "Attachment" only if it has
    // one, and is blank otherwise.
    if (!record.Subject().isEmpty()) return record.Subject();
    if (record.MSG().isEmpty()) return record.hasAttachment() ? QStringLiteral("Attachment") : QString();
    // The body is cut to 60 characters before line feeds are replaced, so "Hi\nthere" becomes "Hi
    // there" and a longer body stays at 60 characters.
    QString text = record.MSG().left(60);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

int Step3MessagesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(MessageRecords_.size());
}

int Step3MessagesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant Step3MessagesModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole) return {};
    const int row = index.row();
    if (row < 0 || row >= int(MessageRecords_.size())) return {};
    const TMessageRecord& record = *MessageRecords_[size_t(row)];
    // Format: abbreviated month, day, year and 24-hour time with seconds; column 0 is left to the
    // row's cell.
    if (index.column() == 1) return record.GetDateTimeString(QStringLiteral("MMM d, yyyy HH:mm:ss"));
    if (index.column() == 2) return messageText(record);
    return {};
}

QVariant Step3MessagesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"", "Date", "Message"};
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}
