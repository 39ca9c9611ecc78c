#pragma once

#include <QByteArrayView>
#include <QString>

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

// One pass over the rows of a statement on an Android working database, the way every
// Android reader reads its table: the columns it needs are found by name on the first
// row, a column the table lacks reads as empty text or 0, and the rows are keyed by one
// column (normally "_id"). A statement that cannot be prepared, or a table without the key
// column, gives no rows.
//
// A row whose key is empty is skipped and the pass goes on: one damaged row must not hide
// the rows after it. Used on one thread only.
class AndroidTableScan {
public:
    // `columns` are the names the caller reads by their index in this list; `keyColumn`
    // must be one of them (index `keyIndex`), and `requiredColumn` must exist in the
    // result for any row to be given (the readers of the summaries key by "thread_id" but
    // still need "_id").
    AndroidTableScan(sqlite3* database, const char* sql, std::vector<const char*> columns, int keyIndex = 0,
                     const char* requiredColumn = "_id");
    ~AndroidTableScan();
    AndroidTableScan(const AndroidTableScan&) = delete;
    AndroidTableScan& operator=(const AndroidTableScan&) = delete;

    bool prepared() const { return statement_ != nullptr; }
    // Binds UTF-8 text to a parameter (1-based), copied at binding. Before the first next().
    void bindText(int position, const QString& text);
    // Binds an integer to a parameter (1-based). Before the first next().
    void bindInt64(int position, qint64 value);
    // When set, a row with an empty key is given to the caller too (the search wants it).
    void setGiveEmptyKeys(bool give) { giveEmptyKeys_ = give; }

    // Moves to the next row to handle; false at the end.
    bool next();

    bool has(int index) const { return positions_[static_cast<size_t>(index)] >= 0; }
    // The key of the current row as text.
    const QString& key() const { return key_; }
    // UTF-8 text; NULL, a missing column and bytes that are not valid UTF-8 give empty text.
    QString text(int index) const;
    // The raw UTF-8 bytes of a text cell, valid until the next row; NULL and a missing column
    // give an empty view.
    QByteArrayView bytes(int index) const;
    // The storage class of the cell (SQLITE_INTEGER ...); SQLITE_NULL for a missing column.
    int type(int index) const;
    // Integers; NULL and a missing column give 0.
    qint64 int64(int index) const;
    qint32 int32(int index) const;

    // "SELECT <columns> FROM <table> <rest>" naming only those of `columns` (and the
    // required column) that the table has, which gives a scan the same rows as "SELECT *"
    // without SQLite fetching every other column of every row; "SELECT *" when the table
    // cannot be looked at.
    static std::string selectSql(sqlite3* database, const char* table, const std::vector<const char*>& columns,
                                 const char* rest, const char* requiredColumn = "_id");

    // The text of a statement's column as the readers take it (see text()).
    static QString columnText(sqlite3_stmt* statement, int column);

private:
    bool resolveColumns();
    // The current row's cell of a column, or null for a missing column.
    sqlite3_value* cell(int index) const;

    sqlite3_stmt* statement_ = nullptr;
    std::vector<const char*> names_;
    std::vector<int> positions_;
    const char* requiredColumn_;
    int keyIndex_;
    bool resolved_ = false;
    bool giveEmptyKeys_ = false;
    QString key_;
    mutable std::vector<sqlite3_value*> cells_;  // by result position, fetched on first use per row
};
