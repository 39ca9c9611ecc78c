// The writers of the Messenger working database and the batches they write in.
#include "messenger/JsonStringHelpers.h"
#include "messenger/MessengerMessageManager.h"

#include <sqlite3.h>

#include <cstdio>

namespace {
// Writes rows into the working database's configs, threads, messages and mms tables through one
// insert builder, and groups those writes into transactions. insertRow builds an INSERT from its
// columns, takes the compiled statement from the per-connection cache kept by statement, binds the
// values and steps it; every row it adds counts toward the open batch. beginBatch opens a
// transaction. maybeCommitBatch commits it during a read once kRowsPerTransaction rows have
// gathered, then starts the next. A failed commit rolls back and, through dropBatch, takes out the
// conversations and attachments filed in that batch and marks the read failed. Errors go to
// standard output with the connection's message.
void printError(sqlite3* db) { std::printf("%s\n", db ? sqlite3_errmsg(db) : "no working database"); }
}  // namespace

// Returns the statement cached for this SQL text, compiling it on first use. It returns nullptr
// when there is no connection or the compile fails; a failed compile is not cached, so the next
// call tries again. Cached statements live until finalizeStatements.
sqlite3_stmt* MessengerMessageManager::statement(const QByteArray& sql) {
    if (!databaseMessage_) {
        printError(nullptr);
        return nullptr;
    }
    // The four inserts repeat for every row: each is compiled once per connection.
    const std::string key(sql.constData(), size_t(sql.size()));
    const auto found = statements_.find(key);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(databaseMessage_, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        printError(databaseMessage_);
        // Finalizing a null statement does nothing, so this is harmless when prepare left none
        // behind.
        sqlite3_finalize(stmt);
        return nullptr;
    }
    statements_.emplace(key, stmt);
    return stmt;
}

// Empties the cache, so the next statement call compiles afresh against whatever connection is
// then open.
void MessengerMessageManager::finalizeStatements() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
}

// The SQL text depends only on the table and on the column names and kinds, in order, so repeated
// rows reuse one cached statement. Example: configs with key and value gives "INSERT INTO configs
// (key,value) VALUES (:s1,:s2)". Returns the new rowid, or 0 on failure.
qint64 MessengerMessageManager::insertRow(const char* table, const std::vector<Column>& columns) {
    // Parameter n is the statement's n-th column, named by its type: ":i1", ..., ":s7".
    QByteArray names;
    QByteArray parameters;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            names += ',';
            parameters += ',';
        }
        names += columns[i].name;
        parameters += (columns[i].isText ? ":s" : ":i") + QByteArray::number(qulonglong(i + 1));
    }
    const QByteArray sql =
        "INSERT INTO " + QByteArray(table) + " (" + names + ") VALUES (" + parameters + ")";
    sqlite3_stmt* stmt = statement(sql);
    if (!stmt) return 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& column = columns[i];
        const int index = int(i + 1);
        // Binds by position: the parameters are numbered in text order, so index i+1 is the i-th
        // column. SQLITE_TRANSIENT makes SQLite copy the text before the column's buffer goes
        // away.
        if (!column.isText)
            sqlite3_bind_int64(stmt, index, column.integer);
        else if (column.isNull)
            sqlite3_bind_null(stmt, index);
        else
            sqlite3_bind_text(stmt, index, column.text.constData(), int(column.text.size()),
                              SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(stmt);
    // A step that did not complete wrote no row: its id is not the last one inserted.
    const qint64 id = rc == SQLITE_DONE ? sqlite3_last_insert_rowid(databaseMessage_) : 0;
    if (rc != SQLITE_DONE) printError(databaseMessage_);
    // Resetting and clearing the bindings readies the cached statement for the next row, so no
    // value from this row carries over.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // Only rows actually written advance the count that maybeCommitBatch compares with
    // kRowsPerTransaction.
    if (id > 0) ++rowsInBatch_;
    return id;
}

bool MessengerMessageManager::AddToDB_Config(const QString& key, const QString& value) {
    return insertRow("configs", {textColumn("key", key), textColumn("value", value)}) > 0;
}

quint64 MessengerMessageManager::AddToDB_Thread(const QString& threadPath, const QJsonObject& participants,
                                                const QString& title, quint64 isStillParticipant,
                                                const QJsonObject& image, const QJsonObject& joinableMode,
                                                quint64 backuptype, quint64& threadID) {
    // The participants, image and joinable mode objects are stored as JSON text, and v is written
    // as 1.
    const qint64 id = insertRow(
        "threads",
        {intColumn("v", 1), intColumn("backuptype", qint64(backuptype)),
         intColumn("is_still_participant", qint64(isStillParticipant)), textColumn("thread_path", threadPath),
         textColumn("participants", JsonStringHelpers::jsonBytesFromDictionary(participants)),
         textColumn("title", title), textColumn("image", JsonStringHelpers::jsonBytesFromDictionary(image)),
         textColumn("joinable_mode", JsonStringHelpers::jsonBytesFromDictionary(joinableMode))});
    // On failure threadID keeps the value it came in with; a caller passing 0 still has 0, which
    // AddToApp_Thread refuses.
    if (id <= 0) return 0;
    threadID = quint64(id);
    return 1;
}

bool MessengerMessageManager::UpdateToDB_Thread(quint64 threadID, const QJsonObject& participantsList) {
    sqlite3_stmt* stmt =
        statement(QByteArrayLiteral("UPDATE threads SET participantslist = ? WHERE `id` = ?"));
    if (!stmt) return false;
    const QByteArray json = JsonStringHelpers::jsonBytesFromDictionary(participantsList);
    sqlite3_bind_text(stmt, 1, json.constData(), int(json.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, qint64(threadID));
    // An UPDATE that matches no row still completes, so an unknown threadID also returns true.
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    if (!done) printError(databaseMessage_);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return done;
}

quint64 MessengerMessageManager::AddToDB_Message(quint64 threadID, quint64 timestampMs,
                                                 quint64 participantIndex, quint64 direction,
                                                 const QString& content, const QString& mmsIDs,
                                                 const QString& reactionIDs, quint64 backuptype) {
    const qint64 id = insertRow(
        "messages", {intColumn("v", 1), intColumn("thread_id", qint64(threadID)),
                     intColumn("backuptype", qint64(backuptype)), intColumn("timestamp", qint64(timestampMs)),
                     intColumn("participant_index", qint64(participantIndex)),
                     intColumn("direction", qint64(direction)), textColumn("content", content),
                     textColumn("mmsids", mmsIDs), textColumn("reactionids", reactionIDs)});
    return id > 0 ? quint64(id) : 0;
}

std::optional<QString> MessengerMessageManager::AddToDB_MMS(const QString& type, const QJsonObject& value,
                                                            quint64 backuptype) {
    const qint64 id = insertRow(
        "mms", {intColumn("v", 1), intColumn("backuptype", qint64(backuptype)), textColumn("type", type),
                textColumn("content", JsonStringHelpers::jsonBytesFromDictionary(value))});
    // The id is returned as decimal text, the form that a message row's mmsids and reactionids
    // lists hold.
    if (id <= 0) return std::nullopt;
    return QString::number(id);
}

// ---- batches ------------------------------------------------------------------------------

// An import writes hundreds of thousands of rows; committing each by itself costs a sync
// per row. Rows are written in transactions of many files instead, and the records built
// from a batch join the reader's lists only once the batch is committed.

void MessengerMessageManager::beginBatch() {
    rowsInBatch_ = 0;
    batchConversations_.clear();
    batchAttachments_.clear();
    // inBatch_ stays false when there is no connection or BEGIN fails; rows are then written
    // outside a transaction, and commitBatch only does the bookkeeping.
    inBatch_ =
        databaseMessage_ && sqlite3_exec(databaseMessage_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool MessengerMessageManager::commitBatch() {
    if (inBatch_ && sqlite3_exec(databaseMessage_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        printError(databaseMessage_);
        // Rolls back, takes out what the batch filed, and sets readFailed_ so that the message
        // readers refuse any further file.
        sqlite3_exec(databaseMessage_, "ROLLBACK", nullptr, nullptr, nullptr);
        inBatch_ = false;
        dropBatch();
        readFailed_ = true;
        return false;
    }
    inBatch_ = false;
    // After a commit, or with no open transaction, the linker links the batch's records into their
    // conversations. The key lists are emptied because those entries are now kept.
    linker_.commit();
    batchConversations_.clear();
    batchAttachments_.clear();
    rowsInBatch_ = 0;
    return true;
}

void MessengerMessageManager::maybeCommitBatch() {
    // Commits only during a read that has not failed, and only at 50,000 rows or more; at 49,999
    // nothing happens. If the commit fails, no new transaction is opened.
    if (!reading_ || readFailed_ || rowsInBatch_ < kRowsPerTransaction) return;
    if (commitBatch()) beginBatch();
}

void MessengerMessageManager::dropBatch() {
    // Takes back everything this batch filed: the linker's pending records, and the conversations
    // and attachments keyed in the batch lists. lastAdded_ is cleared so that no caller hangs
    // reactions on a dropped record.
    linker_.drop();
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    for (const QString& key : batchConversations_) conversations.remove(key);
    for (const QString& key : batchAttachments_) AttachmentDictionary().remove(key);
    batchConversations_.clear();
    batchAttachments_.clear();
    lastAdded_.reset();
    rowsInBatch_ = 0;
}
