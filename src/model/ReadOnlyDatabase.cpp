/*
 * Opens an outside SQLite database read-only by trying, in order, the ways plan() picks from the
 * files beside it. Each way is tried through an opener: the default, openAndProbe, opens the URI
 * that uri() builds, prepares the way, then reads the schema so that a way that cannot read fails
 * right there. The first connection whose guard installs is returned. The two-argument checks then
 * refuse a database whose named tables are not plain tables.
 */
#include "model/ReadOnlyDatabase.h"

#include "model/DatabaseReadGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace {

// Bytes 18 and 19 of the database header: the file format's write and read versions, both 2
// in write-ahead-log mode.
qint64 bytesOf(const QString& path) {
    // The database and its log together, the size the guard's time budget is given; a missing log
    // counts as 0 bytes.
    const QFileInfo log(path + QStringLiteral("-wal"));
    return QFileInfo(path).size() + (log.exists() ? log.size() : 0);
}

bool headerSaysWriteAheadLog(const QString& path) {
    QFile file(path);
    // An unreadable or short file reads as not in write-ahead-log mode, so plan() tries plain
    // read-only first.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.at(18) == 2 && header.at(19) == 2;
}

}  // namespace

std::vector<ReadOnlyDatabase::Way> ReadOnlyDatabase::plan(const QString& path) {
    const QFileInfo log(path + QStringLiteral("-wal"));
    // An empty log holds nothing to read and counts as no log.
    const bool hasLog = log.exists() && log.size() > 0;
    const bool hasIndex = QFileInfo::exists(path + QStringLiteral("-shm"));
    // Immutable ends every plan, so a way that fails still leaves the database file itself to
    // read.
    if (hasLog && hasIndex) return {Way::ReadOnlyIndex, Way::Immutable};
    if (hasLog) return {Way::IndexInMemory, Way::Immutable};
    if (headerSaysWriteAheadLog(path)) return {Way::Immutable};
    return {Way::ReadOnly, Way::Immutable};
}

QByteArray ReadOnlyDatabase::uri(const QString& path, Way way) {
    // Every byte that would end or change the path part ('?', '#', '%') or is not plain ASCII
    // is percent-encoded; the folder separators stay.
    QByteArray text = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
    switch (way) {
        case Way::ReadOnly:
            return text + "?mode=ro";
        case Way::ReadOnlyIndex:
            return text + "?mode=ro&readonly_shm=1";
        case Way::IndexInMemory:
            return text + "?mode=ro&vfs=unix-none";
        case Way::Immutable:
            return text + "?mode=ro&immutable=1";
    }
    return text;
}

sqlite3* ReadOnlyDatabase::openAndProbe(const QByteArray& uri, Way way, int flags) {
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(uri.constData(), &database, flags, nullptr) != SQLITE_OK) {
        // A failed open can still hand back a connection, and it must be closed; closing nullptr
        // does nothing.
        sqlite3_close(database);
        return nullptr;
    }
    // Exclusive locking must be set before the first read for the index to stay in memory, and no
    // checkpoint may write the log back on close.
    if (way == Way::IndexInMemory &&
        (sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK ||
         sqlite3_exec(database, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        sqlite3_close(database);
        return nullptr;
    }
    // The open itself reads nothing: the log and its index are opened on the first read.
    if (sqlite3_exec(database, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(database);
        return nullptr;
    }
    return database;
}

sqlite3* ReadOnlyDatabase::open(const QString& path, int extraFlags) {
    return open(path, extraFlags,
                [](const QByteArray& uri, Way way, int flags) { return openAndProbe(uri, way, flags); });
}

sqlite3* ReadOnlyDatabase::open(const QString& path, int extraFlags, const Opener& opener) {
    // An empty path, a folder or a missing file fails before any way is tried.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return nullptr;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | extraFlags;
    for (Way way : plan(path)) {
        sqlite3* database = opener(uri(path, way), way, flags);
        if (!database) continue;
        // When the guard cannot be installed, this connection is closed and the next way is tried.
        if (DatabaseReadGuard::install(database, bytesOf(path))) return database;
        sqlite3_close(database);
    }
    return nullptr;
}

sqlite3* ReadOnlyDatabase::open(const QString& path, Tables tables, int extraFlags) {
    sqlite3* database = open(path, extraFlags);
    if (database && !tablesArePlain(database, tables)) {
        sqlite3_close(database);
        return nullptr;
    }
    return database;
}

bool ReadOnlyDatabase::tablesArePlain(sqlite3* database, Tables tables) {
    for (const char* table : tables)
        if (DatabaseReadGuard::isTable(database, table) != true) return false;
    return true;
}

bool ReadOnlyDatabase::hasPlainTable(sqlite3* database, const char* table) {
    // tablesArePlain lets a missing name pass, so the query below is what requires the table to
    // exist in the main schema.
    if (!database || !tablesArePlain(database, {table})) return false;
    sqlite3_stmt* statement = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(
            database,
            "SELECT 1 FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name "
            "= ?1 COLLATE NOCASE",
            -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC) == SQLITE_OK)
        found = sqlite3_step(statement) == SQLITE_ROW;
    // Runs whether or not prepare succeeded; finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    return found;
}

bool ReadOnlyDatabase::cutShort(sqlite3* database) { return DatabaseReadGuard::cutShort(database); }
