#include "iosmessages/SMSMessageManager.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace {

// The phone's message triggers call read(x); deleting through them needs the function to
// exist. It yields NULL.
void readFunction(sqlite3_context*, int, sqlite3_value**) {}

}  // namespace

bool SMSMessageManager::registerReadFunction() {
    return database_ && sqlite3_create_function(database_, "read", 1, SQLITE_UTF8, nullptr, readFunction,
                                                nullptr, nullptr) == SQLITE_OK;
}

bool SMSMessageManager::deleteRowByStatement(const char* sql, qint32 rowID) {
    if (!database_) return false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    sqlite3_bind_int(statement, 1, rowID);
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_finalize(statement);
    return result == SQLITE_DONE;
}

bool SMSMessageManager::deleteSMS(qint32 rowID) {
    return deleteRowByStatement("Delete From message Where ROWID = ?", rowID);
}

// Opening would create a missing file: a path that names nothing is refused instead.
bool SMSMessageManager::deleteSMSByRowIDs(const QString& path, const QVariantList& rowIDs) {
    if (rowIDs.isEmpty()) return true;
    if (!QFileInfo::exists(path) || !sqliteOpenForWriting(path)) return false;
    registerReadFunction();
    bool allDeleted = true;
    for (const QVariant& rowID : rowIDs) {
        if (!deleteSMS(rowID.toInt())) {
            allDeleted = false;
            break;
        }
    }
    sqliteClose();
    return allDeleted;
}

// The two batches below leave the connection open for the caller, who closes it.
bool SMSMessageManager::deleteSMSByMsgPiecesRowIDs(const QString& path, const QVariantList& rowIDs) {
    if (rowIDs.isEmpty()) return true;
    if (!QFileInfo::exists(path) || !sqliteOpenForWriting(path)) return false;
    for (const QVariant& rowID : rowIDs)
        if (!deleteRowByStatement("Delete From msg_pieces Where ROWID = ?", rowID.toInt())) return false;
    return true;
}

bool SMSMessageManager::deleteSMSByMadridAttachmentRowIDs(const QString& path, const QVariantList& rowIDs) {
    if (rowIDs.isEmpty()) return true;
    if (!QFileInfo::exists(path) || !sqliteOpenForWriting(path)) return false;
    for (const QVariant& rowID : rowIDs)
        if (!deleteRowByStatement("Delete From madrid_attachment Where ROWID = ?", rowID.toInt()))
            return false;
    return true;
}

// Deletes nothing: it only prepares the connection (open, "read" registered) and leaves it
// open for the caller.
bool SMSMessageManager::deleteSMSByMultiValueID(const QString& path, const QString& /*multiValueKey*/) {
    if (!QFileInfo::exists(path) || !sqliteOpenForWriting(path)) return false;
    registerReadFunction();
    return true;
}
