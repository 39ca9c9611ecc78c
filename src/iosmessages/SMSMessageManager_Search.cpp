/*
 * Searches the device's Messages database for messages whose text contains the typed words, and
 * fills the controller's search-result dictionary with one entry per hit. searchSMSDB picks one of
 * two readers by the read mode version. Each reader opens the database, clears the dictionary
 * fetched on the main thread and runs a LIKE query. It then finds the needed columns by name and
 * turns each stored date into Unix seconds before adding a hit. The first reader keeps hits whose
 * message record is known; the second keeps hits whose conversation is known and also records the
 * text and the conversation key.
 */
#include "iosmessages/SMSMessageManager.h"
#include "iosmessages/iOSDates.h"

#include "platform/Dispatch.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace {

using iOSDates::kAppleEpochOffset;

// Newer databases store dates in nanoseconds.

// The position of each named result column, -1 when the query has none.
QHash<QString, int> columnPositions(sqlite3_stmt* statement, std::initializer_list<const char*> names) {
    // Every requested name starts at -1, so a name missing from the result reads as -1 in the
    // returned hash.
    QHash<QString, int> positions;
    for (const char* name : names) positions.insert(QString::fromLatin1(name), -1);
    const int columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(statement, i));
        auto it = positions.find(name);
        // With SELECT * over a join, a later column of the same name never replaces the position
        // of an earlier one.
        if (it != positions.end() && it.value() < 0) it.value() = i;
    }
    return positions;
}

QString columnText(sqlite3_stmt* statement, int position) {
    if (position < 0) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, position));
    // The byte count is taken after the text pointer, so it measures the UTF-8 form SQLite has
    // just produced.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, position)) : QString();
}

qint64 columnInt64(sqlite3_stmt* statement, int position) {
    return position < 0 ? 0 : sqlite3_column_int64(statement, position);
}

// The pattern matches the text anywhere; "%" and "_" the user typed stay wildcards, as the
// search panel relies on them.
bool prepareSearch(sqlite3* database, const char* sql, const QString& searchText, sqlite3_stmt** statement) {
    // On failure the partial statement is finalised and nulled, so callers never step or finalise
    // a stale handle.
    if (sqlite3_prepare_v2(database, sql, -1, statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return false;
    }
    // Example: searching for lo gives the pattern %lo%, which matches hello as well as lo alone.
    const QByteArray pattern = (QLatin1Char('%') + searchText + QLatin1Char('%')).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since pattern is destroyed when this function
    // returns.
    sqlite3_bind_text(*statement, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    return true;
}

void addHit(TSearchResultDictionary* results, const QVariantHash& hit) {
    // The key is the count before insertion, so hits are numbered 0, 1, 2 in the order the query
    // returns them; with no dictionary the hit is dropped.
    if (results) results->insert(QString::number(results->size()), hit);
}

}  // namespace

bool SMSMessageManager::searchSMSDB(const QString& searchText) {
    // Read mode version 0 selects the older reader; any other value selects the newer one.
    return MessageReadModeVersion() == 0 ? searchSMSDB_mrmv1(searchText) : searchSMSDB_mrmv2(searchText);
}

TSearchResultDictionary* SMSMessageManager::fetchSearchResultDictionary() {
    TSearchResultDictionary* results = nullptr;
    // controller_ is read once, so the null check and the lambda see the same pointer; mainSync
    // blocks until the dictionary has been fetched on the main thread.
    ReaderControllerInterface* controller = controller_;
    if (!controller) return nullptr;
    Dispatch::mainSync([&] { results = controller->SearchResultDictionary(); });
    return results;
}

bool SMSMessageManager::searchSMSDB_mrmv1(const QString& searchText) {
    if (!QFileInfo::exists(FMessageDBPath()) || !sqliteOpen(FMessageDBPath(), kMessageTables)) return false;
    TSearchResultDictionary* results = fetchSearchResultDictionary();
    if (results) results->clear();

    // Databases from before the handle table keep SMS dates since 1970.
    sqlite3_stmt* statement = nullptr;
    // Whether a handle table exists is probed by preparing a query on it; only the outcome
    // matters, so the statement is finalised at once.
    const bool handleGeneration =
        sqlite3_prepare_v2(database_, "SELECT ROWID,id FROM handle", -1, &statement, nullptr) == SQLITE_OK;
    sqlite3_finalize(statement);
    statement = nullptr;

    const TMessageRecordDictionary& records = GetMessageRecordList(0);
    if (!prepareSearch(database_, "SELECT * FROM message where text like ? ORDER BY date DESC", searchText,
                       &statement)) {
        sqliteClose();
        return false;
    }
    const QHash<QString, int> at = columnPositions(statement, {"ROWID", "service", "is_madrid", "date"});
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const QString rowID = columnText(statement, at.value("ROWID"));
        bool iMessage = false;
        if (at.value("service") >= 0) {
            // With a handle table the service text decides; without one, an is_madrid of 1 marks
            // an iMessage, and both cases need a service column to exist.
            iMessage = handleGeneration
                           ? columnText(statement, at.value("service")) == QLatin1String("iMessage")
                           : at.value("is_madrid") >= 0 && columnInt64(statement, at.value("is_madrid")) == 1;
        }
        // Example: a stored 600000000000000000 exceeds the nanosecond threshold and becomes
        // 600000000 seconds; adding 978307200 then gives 1578307200 Unix seconds.
        qint64 time = iOSDates::storedSeconds(columnInt64(statement, at.value("date")));
        // Old SMS rows already count from 1970, so only rows of handle-table databases and
        // iMessage rows are shifted from the 2001 epoch.
        if (handleGeneration || iMessage) time += kAppleEpochOffset;
        const QString key = GetMessageRecordKey(QStringLiteral("0"), rowID, 0, false);
        // Only messages present in the record list of source 0 become hits, numbered newest first
        // because of the ORDER BY.
        if (records.contains(key))
            addHit(results,
                   {{QStringLiteral("messagerecordkey"), key}, {QStringLiteral("unixtime"), double(time)}});
    }
    sqlite3_finalize(statement);
    sqliteClose();
    return true;
}

bool SMSMessageManager::searchSMSDB_mrmv2(const QString& searchText) {
    if (!QFileInfo::exists(FMessageDBPath()) || !sqliteOpen(FMessageDBPath(), kMessageTables)) return false;
    TSearchResultDictionary* results = fetchSearchResultDictionary();
    if (results) results->clear();

    const TMessageIndexRecordDictionary& conversations = GetMessageIndexList(0);
    sqlite3_stmt* statement = nullptr;
    if (!prepareSearch(database_,
                       "SELECT * FROM message left join chat_message_join on "
                       "message.ROWID=chat_message_join.message_id where text like ?",
                       searchText, &statement)) {
        sqliteClose();
        return false;
    }
    const QHash<QString, int> at = columnPositions(
        statement, {"ROWID", "service", "handle_id", "date", "text", "cache_roomnames", "chat_id"});
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const QString rowID = columnText(statement, at.value("ROWID"));
        // Every date in this layout counts from 2001, so the offset is always added.
        const double time = double(iOSDates::storedSeconds(columnInt64(statement, at.value("date"))) + kAppleEpochOffset);
        const int chatColumn = at.value("chat_id");
        // A chat id of 0 is skipped; a message with no chat_message_join row also reads 0 here,
        // because its NULL chat_id converts to 0.
        if (chatColumn < 0 || qint32(sqlite3_column_int64(statement, chatColumn)) == 0) continue;
        const QString handleID = columnText(statement, at.value("handle_id"));
        const QString content = columnText(statement, at.value("text"));
        const QString roomNames = columnText(statement, at.value("cache_roomnames"));
        // Only the first name of a comma-separated cache_roomnames is used; for example, a,b gives
        // a.
        const QString room = roomNames.isEmpty() ? QString() : roomNames.split(QLatin1Char(',')).first();

        // A known chat id maps straight to its conversation key; otherwise a group room name, and
        // failing that the person behind the handle's address, yields one.
        QString conversationKey = ChatIDToMessageIndexRecordKeyDictionary_.value(
            QString::number(qint32(sqlite3_column_int64(statement, chatColumn))));
        if (conversationKey.isEmpty()) {
            if (!room.isEmpty()) {
                conversationKey = GenerateMessageIndexRecordKey(room);
            } else if (const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(handleID)) {
                QString multiValueKey;
                const TMessagePersonRecordPtr person =
                    GetABPersonObjectFromAddress(handle->value(), handleID, true, multiValueKey);
                conversationKey = GenerateMessageIndexRecordKey(person, multiValueKey);
            }
        }
        // A hit is kept only when its conversation is in the index list of source 0; rows arrive
        // in the database's order, since this query has no ORDER BY.
        if (conversationKey.isEmpty() || !conversations.contains(conversationKey)) continue;
        addHit(results, {{QStringLiteral("messagerecordkey"),
                          GetMessageRecordKey(QStringLiteral("0"), rowID, 0, false)},
                         {QStringLiteral("unixtime"), time},
                         {QStringLiteral("content"), content},
                         {QStringLiteral("messageindexrecordkey"), conversationKey}});
    }
    sqlite3_finalize(statement);
    sqliteClose();
    return true;
}
