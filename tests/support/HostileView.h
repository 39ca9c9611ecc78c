#pragma once

// Views standing where a reader reads a table, as a file built to hold its reader carries
// them: an endless recursive query, and one of 10^10 rows (some hours of stepping). Each view
// gives the columns asked for, every one of them the row's number, so that a reader's
// statements on the table prepare and would step on.
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <string>

namespace HostileView {

enum class Kind { Endless, TenBillionRows };

inline const char* name(Kind kind) { return kind == Kind::Endless ? "endless view" : "view of 10^10 rows"; }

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

// Puts the view in place of `table` in the database file at `path` (made when missing); false
// on failure.
inline bool replaceTable(const QString& path, const char* table, Kind kind,
                         const QStringList& columns = {QStringLiteral("_id"), QStringLiteral("thread_id")}) {
    sqlite3* database = nullptr;
    bool done =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        sqlite3_exec(database, sql(table, kind, columns).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return done;
}

}  // namespace HostileView
