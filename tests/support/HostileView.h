#pragma once

// What stands where a reader reads a table, as a file built to hold its reader carries it: a
// view of an endless recursive query, a view of 10^10 rows (some hours of stepping), or a real
// table whose columns are generated VIRTUAL by a costly expression, so that each read of a
// value costs its time in one step of the query. The views give the columns asked for, every
// one of them the row's number, so that a reader's statements on the table prepare and would
// step on; the table keeps the rows and values it held, and the type of each, so that a reader
// would read it as before, only slowly.
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace HostileView {

enum class Kind { Endless, TenBillionRows, ComputedColumns };

inline constexpr Kind kKinds[] = {Kind::Endless, Kind::TenBillionRows, Kind::ComputedColumns};

inline const char* name(Kind kind) {
    switch (kind) {
        case Kind::Endless:
            return "endless view";
        case Kind::TenBillionRows:
            return "view of 10^10 rows";
        case Kind::ComputedColumns:
            break;
    }
    return "columns computed at each read";
}

inline std::string quoted(const QString& name) { return '"' + name.toStdString() + '"'; }

// The statements that drop `table` (when there) and put the view in its place.
inline std::string sql(const char* table, Kind kind, const QStringList& columns) {
    std::string select;
    for (const QString& column : columns) select += (select.empty() ? "" : ", ") + ("x AS " + quoted(column));
    const std::string limit = kind == Kind::Endless ? "" : " WHERE x < 10000000000";
    const std::string name = quoted(QString::fromLatin1(table));
    return "DROP TABLE IF EXISTS " + name + "; CREATE VIEW " + name +
           " AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c" + limit + ") SELECT " +
           select + " FROM c;";
}

// The value of `column` at each read, after a computation of a fraction of a millisecond that
// gives nothing: the expression a file's maker may give a column generated VIRTUAL.
inline std::string costly(const std::string& column) {
    return "CASE WHEN length(hex(zeroblob(100000))) > 0 THEN " + column + " END";
}

inline bool exec(sqlite3* database, const std::string& sql) {
    return sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Makes every column of `table` but its integer primary key a column generated VIRTUAL that
// gives the value it held; a table the file lacks is made of `columns`, with a thousand rows.
inline bool computeColumns(sqlite3* database, const char* table, const QStringList& columns) {
    const std::string name = quoted(QString::fromLatin1(table));
    struct Column {
        std::string name, type;
        bool key;
    };
    std::vector<Column> held;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, "SELECT name, type, pk FROM pragma_table_info(?1)", -1, &statement,
                           nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    while (sqlite3_step(statement) == SQLITE_ROW)
        held.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                        sqlite3_column_int(statement, 2) > 0});
    sqlite3_finalize(statement);
    // Only a primary key of one column of type INTEGER is the row's number.
    const auto keys =
        std::count_if(held.begin(), held.end(), [](const Column& column) { return column.key; });
    if (held.empty()) {
        std::string made = "CREATE TABLE " + name + "(hostile_row INTEGER";
        for (const QString& column : columns)
            made += ", " + quoted(column) + " AS (" + costly("hostile_row") + ") VIRTUAL";
        return exec(database,
                    made +
                        "); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                        "1000) INSERT INTO " +
                        name + "(hostile_row) SELECT x FROM c;");
    }
    std::string made = "CREATE TABLE hostile_new(", kept, read;
    for (const Column& column : held) {
        const std::string quotedName = '"' + column.name + '"';
        const bool rowKey = column.key && keys == 1 &&
                            QString::fromStdString(column.type).compare(u"INTEGER", Qt::CaseInsensitive) == 0;
        const std::string stored =
            rowKey ? quotedName : quoted(QStringLiteral("hostile_") + QString::fromStdString(column.name));
        if (!kept.empty()) {
            made += ", ";
            kept += ", ";
            read += ", ";
        }
        made += rowKey ? quotedName + " INTEGER PRIMARY KEY"
                       : stored + " " + column.type + ", " + quotedName + " " + column.type + " AS (" +
                             costly(stored) + ") VIRTUAL";
        kept += stored;
        read += quotedName;
    }
    return exec(database, made + "); INSERT INTO hostile_new(" + kept + ") SELECT " + read + " FROM " + name +
                              "; DROP TABLE " + name + "; ALTER TABLE hostile_new RENAME TO " + name + ";");
}

// Puts what `kind` names in place of `table` in the database file at `path` (made when
// missing); false on failure.
inline bool replaceTable(const QString& path, const char* table, Kind kind,
                         const QStringList& columns = {QStringLiteral("_id"), QStringLiteral("thread_id")}) {
    sqlite3* database = nullptr;
    bool done = sqlite3_open_v2(QFile::encodeName(path).constData(), &database,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (done)
        done = kind == Kind::ComputedColumns ? computeColumns(database, table, columns)
                                             : exec(database, sql(table, kind, columns));
    sqlite3_close(database);
    return done;
}

}  // namespace HostileView
