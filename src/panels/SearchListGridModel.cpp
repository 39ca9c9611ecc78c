/*
 * Builds the message and contact grids over one shared row count and one cell lookup, both reading
 * only the shown copy of the hits; showResults copies in the latest hits and resets both grids.
 */
#include "panels/SearchListGridModel.h"

#include "panels/SearchGridTableModel.h"

SearchListGridModel::SearchListGridModel(QObject* parent) : QObject(parent) {
    // Both grids report the size of the shown copy as their row count, so they always have the
    // same number of rows.
    auto rows = [this] { return int(shown_.size()); };
    auto text = [this](const QString& table, const QString& column, int row) {
        return cellText(table, column, row);
    };
    messageGrid_ = new SearchGridTableModel(QStringLiteral("message"), rows, text, this);
    contactGrid_ = new SearchGridTableModel(QStringLiteral("contact"), rows, text, this);
}

SearchListGridModel::~SearchListGridModel() = default;

void SearchListGridModel::showResults() {
    // The copy comes before the resets, so each grid rebuilds against the new rows.
    shown_ = results_;
    messageGrid_->reset();
    contactGrid_->reset();
}

QString SearchListGridModel::cellText(const QString& table, const QString& column, qint64 row) const {
    // Without a provider, cells are looked up with a default-constructed Source.
    return SearchCellTexts::cellText(table, column, row, shown_,
                                     source_ ? source_() : SearchCellTexts::Source());
}
