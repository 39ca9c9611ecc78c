/*
 * A thin table model that holds no row data of its own: row counts and cell texts come from
 * functions the owner supplies, called each time a view asks.
 */
#include "panels/SearchGridTableModel.h"

SearchGridTableModel::SearchGridTableModel(QString table, RowCount rows, CellText text, QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)), rows_(std::move(rows)), text_(std::move(text)) {}

// Nothing changes between the two calls; the pair alone tells the views to drop cached rows and
// query rows_ and text_ again.
void SearchGridTableModel::reset() {
    beginResetModel();
    endResetModel();
}

int SearchGridTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_(); }

int SearchGridTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Any identifier other than "message" gets two columns.
    return table_ == QLatin1String("message") ? 3 : 2;
}

QVariant SearchGridTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return text_(table_, columnIdentifier(index.column()), index.row());
}

QVariant SearchGridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return QStringLiteral("Conversation");
    if (table_ == QLatin1String("message")) {
        if (section == 1) return QStringLiteral("Message");
        if (section == 2) return QStringLiteral("Date");
    } else if (section == 1) {
        return QStringLiteral("Date");
    }
    return {};
}
