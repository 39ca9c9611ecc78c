/*
 * Turns the participants of the conversation named by a selection provider into table rows keyed
 * by display text, and answers the text of each cell. reloadRows asks the provider, runs buildRows
 * and resets the model. cellText, reached through data, asks the provider again and finds each
 * row's participant by its stored key, so cells fill only while the rows and the current selection
 * describe the same conversation.
 */
#include "panels/ContactListGridModel.h"

namespace {

constexpr quint64 kNameFormat = 0;
constexpr quint64 kAddressesOnly = 4;
constexpr quint64 kMessenger = 3;
constexpr qint64 kGroup = 2;

// Maps the text to the key: replaces the key of an existing row, else adds a row.
void mapRow(ContactListGridModel::Rows& rows, const QString& text, const QString& key) {
    for (auto& row : rows) {
        if (row.first == text) {
            row.second = key;
            return;
        }
    }
    rows.append({text, key});
}

}  // namespace

ContactListGridModel::ContactListGridModel(QObject* parent) : QAbstractTableModel(parent) {}

ContactListGridModel::Rows ContactListGridModel::buildRows(const TMessageIndexRecord& conversation,
                                                           quint64 source, const QString& ownerID) {
    Rows rows;
    QStringList used;
    bool ownerSkipped = false;
    for (const TMessageAccountRecordPtr& participant :
         conversation.MessageAccountRecordDictionary().values()) {
        if (!participant) continue;
        const QString address = participant->getContactName(kAddressesOnly, 0);
        const QString name = participant->getContactName(kNameFormat, 0);
        // Only the first participant whose name equals the owner ID is dropped; a second one with
        // that name is listed like any other.
        if (source == kMessenger && !ownerSkipped && !ownerID.isEmpty() && name == ownerID) {
            ownerSkipped = true;
            continue;
        }
        if (!address.isEmpty()) {
            // Non-Messenger example: A and then B both give address "x". A adds the row ("x", A).
            // If B was added by the app it is skipped and A stays; otherwise B's key replaces A's.
            // In Messenger nothing goes into used, so mapRow always gives the text to the later
            // participant.
            if (source != kMessenger && used.contains(address)) {
                if (participant->AppAdd()) continue;
                mapRow(rows, address, participant->Key());
            } else {
                if (source != kMessenger) used.append(address);
                mapRow(rows, address, participant->Key());
            }
        } else if (!name.isEmpty()) {
            mapRow(rows, name, participant->Key());
        }
    }
    return rows;
}

int ContactListGridModel::reloadRows() {
    const Selection selection = selection_ ? selection_() : Selection();
    // Returning before beginResetModel leaves both the rows and the views untouched.
    if (!selection.conversation) return 0;
    beginResetModel();
    rows_ = buildRows(*selection.conversation, selection.source, selection.ownerID);
    endResetModel();
    return int(rows_.size());
}

QString ContactListGridModel::cellText(const QString& column, int row) const {
    const Selection selection = selection_ ? selection_() : Selection();
    if (!selection.conversation || row < 0 || row >= rows_.size()) return {};
    const TMessageAccountRecordPtr participant =
        selection.conversation->MessageAccountRecordDictionary().value(rows_.at(row).second);
    if (!participant) return {};
    if (column == QLatin1String("1")) return participant->getContactName(kNameFormat, 0);
    if (column == QLatin1String("2")) return participant->getContactName(kAddressesOnly, 0);
    if (column == QLatin1String("3"))
        return selection.conversation->IndexType() == kGroup && participant->AppAdd()
                   ? QStringLiteral("Removed")
                   : QString();
    return {};
}

int ContactListGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ContactListGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant ContactListGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    // Column index 0 becomes "1", which matches the identifiers cellText expects.
    return cellText(QString::number(index.column() + 1), index.row());
}

QVariant ContactListGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[3] = {"Name", "Address", "Status"};
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}
