#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One statement on the reader's open Messages database. Its columns are found by name,
// since device versions name them alike but keep different sets in different orders; a
// column the database lacks has the position -1 and reads as empty text or 0. Where a name
// occurs twice in a result (a join of two tables with "*") the first occurrence counts.
// Used on the reading thread only; finalised when it goes out of scope.
class SMSQueryRows {
public:
    SMSQueryRows(sqlite3* database, const QString& sql);
    ~SMSQueryRows();
    SMSQueryRows(const SMSQueryRows&) = delete;
    SMSQueryRows& operator=(const SMSQueryRows&) = delete;

    bool prepared() const { return statement_ != nullptr; }
    // Parameters are 1-based and bound before the first next().
    void bindInt64(int position, qint64 value);
    void bindText(int position, const QString& value);

    // Moves to the next row; false at the end, on an error and for a statement that failed.
    bool next();

    // The position of a column of the result, -1 when it has none of that name.
    int column(const char* name) const;

    // Cell readers; a position of -1 and NULL give empty text, 0 or no bytes. Text that is
    // not valid UTF-8 reads as empty text, like NULL.
    QString text(int column) const;
    // Whether text(column) would equal the given non-empty ASCII text, without making it.
    bool textIs(int column, QLatin1StringView ascii) const;
    // Whether text(column) would equal the given text; made only when the cell is not ASCII.
    bool sameText(int column, const QString& text) const;
    qint32 int32(int column) const;
    qint64 int64(int column) const;
    QByteArray blob(int column) const;
    // The bytes of a cell up to its first zero byte, as UTF-8 text (a blob that holds text).
    QString cText(int column) const;

    // The number in column 0 of the last row a counting statement gives; 0 when the
    // statement cannot be prepared or gives no row.
    static qint64 count(sqlite3* database, const QString& sql);

private:
    // An integer cell's text. Small numbers (handles, chats, attachments) come back row after
    // row: each is made once per statement and shared.
    QString numberText(qint64 value) const;

    sqlite3_stmt* statement_ = nullptr;
    mutable std::vector<QString> smallNumbers_;
};
