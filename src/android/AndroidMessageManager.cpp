/*
 * Keeps two SQLite handles, one for the message database and one for the contacts database, and
 * writes received rows into them. A handle is opened for writing (write-ahead log, file created if
 * missing) or read-only through ReadOnlyDatabase, and every close goes through closeDatabase,
 * which also records whether a read was cut short. The open calls reuse a handle that is already
 * open, so switching between the read-only and write modes needs a close first. InsertDB picks the
 * table from the current table type, binds each cell whose database.table.column key and type
 * match the schema whitelist built by InitValidCols, and packs the other cells into one JSON
 * column. clear empties the dictionaries and closes both handles; dropCutShortRead does the same
 * but keeps both paths.
 */
#include "android/AndroidMessageManager.h"

#include "android/AndroidSchema.h"
#include "model/ReadOnlyDatabase.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <cstdio>
#include <variant>
#include <vector>

namespace {

// One bound value of the insert, at its position in the statement (1-based).
using BoundValue = std::variant<std::monostate, qint64, double, QByteArray>;
// The kind letter names the parameter as ":<kind><position>" and, for bytes, chooses blob or text
// binding; a value left as monostate binds NULL.
struct Parameter {
    char kind;  // 'i', 'f', 'b' or 's'
    BoundValue value;
};

// Schema names are string_views, so the explicit length is used and no terminating null is needed.
QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The branch is chosen by the value the variant holds, not by kind, except for bytes, where 'b'
// binds a blob and any other kind binds UTF-8 text; SQLITE_TRANSIENT makes SQLite copy the bytes,
// so the Parameter may be destroyed after binding.
void bind(sqlite3_stmt* statement, int position, const Parameter& parameter) {
    if (std::holds_alternative<qint64>(parameter.value)) {
        sqlite3_bind_int64(statement, position, std::get<qint64>(parameter.value));
    } else if (std::holds_alternative<double>(parameter.value)) {
        sqlite3_bind_double(statement, position, std::get<double>(parameter.value));
    } else if (std::holds_alternative<QByteArray>(parameter.value)) {
        const QByteArray& bytes = std::get<QByteArray>(parameter.value);
        if (parameter.kind == 'b')
            sqlite3_bind_blob64(statement, position, bytes.constData(), sqlite3_uint64(bytes.size()),
                                SQLITE_TRANSIENT);
        else
            sqlite3_bind_text64(statement, position, bytes.constData(), sqlite3_uint64(bytes.size()),
                                SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        // Reached by a blob or string cell whose data was null, which leaves the value empty.
        sqlite3_bind_null(statement, position);
    }
}

}  // namespace

// The whitelist is built once here and then only read by IsValidCol.
AndroidMessageManager::AndroidMessageManager() {
    setMessageSource(MessageSourceCode::AndroidMessages);
    InitValidCols();
}

AndroidMessageManager::~AndroidMessageManager() {
    closeDatabase(databaseMessage_);
    closeDatabase(databaseAddressBook_);
}

// Keys are "database.table.column", each mapped to the column's type code; if two schema entries
// give the same key, the later insert replaces the earlier one.
void AndroidMessageManager::InitValidCols() {
    FValidCols_.clear();
    for (const AndroidSchema::Table& table : AndroidSchema::tables())
        for (const AndroidSchema::Column& column : table.columns)
            FValidCols_.insert(toQString(table.database) + u'.' + toQString(table.table) + u'.' +
                                   toQString(column.name),
                               column.code);
}

// A known column whose stored type differs from colType counts as unknown, so InsertDB sends that
// cell to the JSON column instead.
bool AndroidMessageManager::IsValidCol(const QString& key, qint32 colType) const {
    const auto it = FValidCols_.constFind(key);
    return it != FValidCols_.constEnd() && *it == colType;
}

QString AndroidMessageManager::GetCurrentDatabaseName() const {
    return toQString(AndroidSchema::locationForTableType(CurrentTableType()).database);
}

QString AndroidMessageManager::GetCurrentTableName() const {
    return toQString(AndroidSchema::locationForTableType(CurrentTableType()).table);
}

// Cells are consumed in order; the bound columns keep that order, and the JSON column, if any,
// comes last.
bool AndroidMessageManager::InsertDB(const STableCellBridgeList& cells) {
    const AndroidSchema::Location location = AndroidSchema::locationForTableType(CurrentTableType());
    sqlite3* database = nullptr;
    if (location.database == "amessage")
        database = databaseMessage_;
    else if (location.database == "acontact")
        database = databaseAddressBook_;
    else
        return true;  // the test table and unknown types are not stored
    // The handle must have been opened earlier through one of the open calls; InsertDB never opens
    // it itself.
    if (!database) {
        std::printf("%s", "database not open");
        return false;
    }

    const QString databaseName = toQString(location.database);
    const QString tableName = toQString(location.table);
    QStringList columns;
    QStringList parameterNames;
    std::vector<Parameter> parameters;
    QJsonObject extraCells;
    for (const STableCellBridge& cell : cells) {
        const qint32 type = cell.ColType();
        if (IsValidCol(databaseName + u'.' + tableName + u'.' + cell.ColName(), type)) {
            columns.append(cell.ColName());
            // n is the 1-based position of this column, e.g. the third whitelisted cell, if it is
            // an integer, becomes ":i3".
            const qsizetype n = columns.size();
            Parameter parameter{'s', {}};
            switch (type) {
                case AndroidSchema::kInteger:
                    parameter = {'i', cell.getDataIntWithDefaultResult(0)};
                    break;
                case 2:
                    parameter = {'f', cell.getDataDoubleWithDefaultResult(0)};
                    break;
                case AndroidSchema::kBlob:
                    parameter.kind = 'b';
                    // A null blob stays monostate and binds NULL; an empty but non-null blob binds
                    // a zero-length blob.
                    if (!cell.DataBlob().isNull()) parameter.value = cell.DataBlob();
                    break;
                default:
                    if (!cell.DataString().isNull()) parameter.value = cell.DataString().toUtf8();
                    break;
            }
            // SQLite numbers named parameters in the order they first appear, and each name here
            // is new, so the loop at the bind step can bind by position i + 1.
            parameterNames.append(u':' + QChar::fromLatin1(parameter.kind) + QString::number(n));
            parameters.push_back(std::move(parameter));
            continue;
        }
        // Reached only by cells that failed the whitelist check, including whitelisted names with
        // a different type.
        switch (type) {
            case AndroidSchema::kInteger:
                extraCells.insert(cell.ColName(), cell.getDataIntWithDefaultResult(0));
                break;
            case 2:
                extraCells.insert(cell.ColName(), cell.getDataDoubleWithDefaultResult(0));
                break;
            case AndroidSchema::kBlob:
                break;  // a blob outside the whitelist has no JSON form
            default:
                if (!cell.DataString().isNull()) extraCells.insert(cell.ColName(), cell.DataString());
                break;
        }
    }
    // The JSON column is appended after the last bound column, so its ":s" number equals its
    // position, e.g. ":s4" after three bound columns.
    if (!extraCells.isEmpty()) {
        columns.append(toQString(AndroidSchema::kCustomizedDataJson));
        parameterNames.append(QStringLiteral(":s") + QString::number(columns.size()));
        parameters.push_back({'s', QJsonDocument(extraCells).toJson(QJsonDocument::Indented)});
    }

    // With no cells at all the statement has empty column and value lists, prepare fails, and
    // InsertDB returns false.
    const QByteArray sql = (QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") +
                            columns.join(u',') + QStringLiteral(") VALUES (") + parameterNames.join(u',') +
                            u')')
                               .toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        std::printf("%s", sqlite3_errmsg(database));
        sqlite3_finalize(statement);
        return false;
    }
    for (size_t i = 0; i < parameters.size(); ++i) bind(statement, int(i + 1), parameters[i]);
    const int status = sqlite3_step(statement);
    if (status != SQLITE_DONE) std::printf("%s", sqlite3_errmsg(database));
    sqlite3_finalize(statement);
    // Errors are printed to standard output without a newline; the result is true only when the
    // single step completed.
    return status == SQLITE_DONE;
}

sqlite3* AndroidMessageManager::openDatabase(const QString& path) {
    // An empty path opens nothing and leaves the handle null, so the Open calls report failure.
    if (path.isEmpty()) return nullptr;
    sqlite3* database = nullptr;
    // A handle is used by one thread at a time (see the class comment): without SQLite's
    // own lock on it, each cell read costs no lock and unlock.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite may return a handle together with a failure; it is closed to release it, while a
        // null handle means no memory could be allocated for one.
        std::printf("%s", database ? sqlite3_errmsg(database) : "out of memory");
        sqlite3_close(database);
        return nullptr;
    }
    // Each received row is its own transaction. With a write-ahead log and normal sync a
    // commit costs no sync of the disk, yet a committed row survives the program being
    // killed; only a power loss may take the last rows.
    sqlite3_exec(database, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(database, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return database;
}

sqlite3* AndroidMessageManager::openReadOnlyDatabase(const QString& path, ReadOnlyDatabase::Tables tables) {
    sqlite3* database = ReadOnlyDatabase::open(path, tables, SQLITE_OPEN_NOMUTEX);
    if (database) sqlite3_exec(database, "PRAGMA mmap_size=2147418112", nullptr, nullptr, nullptr);
    return database;
}

// The handle is taken by reference so the member becomes null and cannot be closed twice;
// readCutShort_ is only ever set here, never cleared. sqlite3_close_v2 defers the real close until
// open statements are finalized.
void AndroidMessageManager::closeDatabase(sqlite3*& database) {
    if (!database) return;
    if (ReadOnlyDatabase::cutShort(database)) readCutShort_ = true;
    sqlite3_close_v2(database);
    database = nullptr;
}

// An already open handle is returned as it is, even if it was opened read-only.
bool AndroidMessageManager::OpenDBMessage() {
    if (!databaseMessage_) databaseMessage_ = openDatabase(FMessageDBPath());
    return databaseMessage_ != nullptr;
}

bool AndroidMessageManager::OpenDBAddressBook() {
    if (!databaseAddressBook_) databaseAddressBook_ = openDatabase(FAddressBookDBPath());
    return databaseAddressBook_ != nullptr;
}

// A read changes nothing it reads: the write open above would turn the file into write-ahead-log
// mode and create a missing one.
bool AndroidMessageManager::OpenDBMessageReadOnly() {
    if (!databaseMessage_) databaseMessage_ = openReadOnlyDatabase(FMessageDBPath(), kMessageTables);
    return databaseMessage_ != nullptr;
}

bool AndroidMessageManager::OpenDBAddressBookReadOnly() {
    if (!databaseAddressBook_)
        databaseAddressBook_ = openReadOnlyDatabase(FAddressBookDBPath(), kContactTables);
    return databaseAddressBook_ != nullptr;
}

// clear closes both handles and resets the manager, so both paths are saved first and restored,
// letting the next read open the same files.
void AndroidMessageManager::dropCutShortRead() {
    const QString messages = FMessageDBPath();
    const QString contacts = FAddressBookDBPath();
    clear();
    setFMessageDBPath(messages);
    setFAddressBookDBPath(contacts);
}

void AndroidMessageManager::CloseDBMessage() { closeDatabase(databaseMessage_); }

void AndroidMessageManager::CloseDBAddressBook() { closeDatabase(databaseAddressBook_); }

void AndroidMessageManager::checkpointDatabases() {
    // Handles that are not open are skipped.
    for (sqlite3* database : {databaseMessage_, databaseAddressBook_}) {
        if (!database) continue;
        // Leaving WAL mode checkpoints the log into the file and removes it.
        sqlite3_exec(database, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
}

// Both handles are closed last, after the dictionaries are emptied, and each close can still
// record a cut-short read.
void AndroidMessageManager::clear() {
    MessageManager::clear();
    FSimInfo.clear();
    FSimImsiInfo.clear();
    PersonDictionary_.clear();
    DataDictionary_.clear();
    GroupsDictionary_.clear();
    PduDictionary_.clear();
    sortNormal_.reset();
    sortDeleted_.reset();
    deviceDataDir_.reset();
    closeDatabase(databaseAddressBook_);
    closeDatabase(databaseMessage_);
}
