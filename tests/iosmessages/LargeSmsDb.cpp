/*
 * Writes a large sms.db deterministically. SmsDbFixture first creates the empty tables; then
 * Writer, a thin sqlite3 wrapper, inserts handles, chats with their handle joins, and messages
 * with their chat joins, attachments and recoverable rows, all in one transaction. The phone's
 * indexes are created at the end. The generator is seeded with a constant and the loops run in a
 * fixed order, so equal arguments give equal rows. Writer records failures in a flag instead of
 * stopping, and write() returns that flag after the commit.
 */
#include "LargeSmsDb.h"

#include "SmsDbFixture.h"
#include "support/TypedStreamWriter.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <random>

namespace {

// The ok_ flag is sticky: any failed open, exec, prepare or step sets it to false, and nothing
// sets it back.
class Writer {
public:
    explicit Writer(const QString& path) {
        if (sqlite3_open(QFile::encodeName(path).constData(), &handle_) != SQLITE_OK) ok_ = false;
        exec("PRAGMA synchronous=OFF");
        exec("PRAGMA journal_mode=OFF");
    }
    // Statements are finalized before the connection closes, because sqlite3_close refuses to
    // close while prepared statements remain.
    ~Writer() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        sqlite3_close(handle_);
    }
    bool ok() const { return ok_; }
    // The failing SQL and SQLite's message go to stderr; sqlite3_free on a null pointer does
    // nothing.
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(handle_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, error ? error : "");
            ok_ = false;
        }
        sqlite3_free(error);
    }
    // The statement is kept even when preparing fails, so it can still be finalized; finalizing a
    // null statement is a no-op.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(handle_));
            ok_ = false;
        }
        statements_.append(statement);
        return statement;
    }
    // Each insert is stepped once and must return SQLITE_DONE. The statement is then reset and its
    // bindings cleared, so parameters bound only for some rows (text, room name, display name,
    // reaction fields) are NULL for the next row instead of carrying over.
    void done(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) ok_ = false;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }

private:
    sqlite3* handle_ = nullptr;
    QList<sqlite3_stmt*> statements_;
    bool ok_ = true;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, so temporary QByteArrays can be bound.
void text(sqlite3_stmt* s, int i, const QByteArray& value) {
    sqlite3_bind_text(s, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

void blob(sqlite3_stmt* s, int i, const QByteArray& value) {
    sqlite3_bind_blob(s, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

// Numbers follow from an offset; for example phone(5) is "+15552000005".
QByteArray phone(int n) { return "+1555" + QByteArray::number(2000000 + n); }

// Per-chat state kept while messages are generated. lastGuid is the last message that was not a
// reaction, which the next reaction points at.
struct Conversation {
    int chat = 0;
    QList<int> handles;  // handle ROWIDs
    QByteArray room;     // group chats only
    QByteArray lastGuid;
};

}  // namespace

bool LargeSmsDb::write(const QString& folder, int messages, int conversations) {
    const QString path = QDir(folder).filePath(QStringLiteral("sms.db"));
    { SmsDbFixture tables(folder); }  // the current generation's tables, empty
    Writer db(path);
    if (!db.ok()) return false;
    // A fixed seed makes every draw below, and so every row, the same on each run.
    std::mt19937 random(39);
    // Every insert and index runs inside this one transaction, which is committed at the end.
    db.exec("BEGIN");

    // One handle per correspondent, every seventh an e-mail address; every tenth
    // conversation a group of three of them.
    sqlite3_stmt* handle = db.prepare("INSERT INTO handle (ROWID, id, country, service) VALUES (?,?,'us',?)");
    // Handle h is an e-mail address when h is a multiple of 7, otherwise a phone number; it is SMS
    // when h is a multiple of 3. For example handle 21 is an e-mail address on SMS.
    for (int h = 1; h <= conversations; ++h) {
        sqlite3_bind_int(handle, 1, h);
        text(handle, 2, h % 7 == 0 ? "person" + QByteArray::number(h) + "@example.com" : phone(h));
        text(handle, 3, h % 3 == 0 ? "SMS" : "iMessage");
        db.done(handle);
    }
    sqlite3_stmt* chat = db.prepare(
        "INSERT INTO chat (ROWID, guid, style, state, account_id, chat_identifier, service_name, room_name, "
        "account_login, last_addressed_handle, display_name, group_id) VALUES (?,?,?,3,'A1',?,?,?,?,?,?,?)");
    sqlite3_stmt* chatHandle = db.prepare("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?,?)");
    // Conversation c, with chat ROWID c, is stored at index c - 1.
    QList<Conversation> chats(conversations);
    for (int c = 1; c <= conversations; ++c) {
        Conversation& conversation = chats[c - 1];
        conversation.chat = c;
        const bool group = c % 10 == 0;
        if (group) {
            conversation.room = "chat" + QByteArray::number(100000 + c);
            // Members are 1 + (c + 37k) % conversations; with 100 conversations, chat 10 gets
            // handles 11, 48 and 85. When conversations divides 37 or 74, a member repeats and its
            // join row is inserted twice.
            for (int k = 0; k < 3; ++k) conversation.handles << 1 + (c + k * 37) % conversations;
        } else {
            conversation.handles << c;
        }
        // A one-to-one chat's identifier follows the same rule as handle c, so it matches its only
        // member's address.
        const QByteArray identifier =
            group ? conversation.room
                  : (c % 7 == 0 ? "person" + QByteArray::number(c) + "@example.com" : phone(c));
        sqlite3_bind_int(chat, 1, c);
        text(chat, 2, (c % 3 == 0 ? "SMS;-;" : "iMessage;-;") + identifier);
        sqlite3_bind_int(chat, 3, group ? 43 : 45);
        text(chat, 4, identifier);
        text(chat, 5, c % 3 == 0 ? "SMS" : "iMessage");
        // room_name is bound only for groups; one-to-one chats keep NULL because done() cleared
        // the bindings.
        if (group) text(chat, 6, conversation.room);
        text(chat, 7, "E:owner@example.com");
        text(chat, 8, "+15550000001");
        // Only chats whose number is a multiple of 20, and so always groups, get a display name.
        if (group && c % 20 == 0) text(chat, 9, "Group " + QByteArray::number(c));
        text(chat, 10, "GROUP-" + QByteArray::number(c));
        db.done(chat);
        for (int h : conversation.handles) {
            sqlite3_bind_int(chatHandle, 1, c);
            sqlite3_bind_int(chatHandle, 2, h);
            db.done(chatHandle);
        }
    }

    sqlite3_stmt* message = db.prepare(
        "INSERT INTO message (ROWID, guid, text, service, account, handle_id, date, is_from_me, "
        "cache_has_attachments, cache_roomnames, destination_caller_id, attributedBody, "
        "associated_message_guid, "
        "associated_message_type, associated_message_range_location, associated_message_range_length) "
        "VALUES (?,?,?,?,'E:owner@example.com',?,?,?,?,?,'+15550000001',?,?,?,?,?)");
    sqlite3_stmt* join =
        db.prepare("INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (?,?,?)");
    sqlite3_stmt* attachment = db.prepare(
        "INSERT INTO attachment (ROWID, guid, filename, mime_type, transfer_name, total_bytes) VALUES "
        "(?,?,?,'image/jpeg',?,?)");
    sqlite3_stmt* attachmentJoin =
        db.prepare("INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (?,?)");
    sqlite3_stmt* recoverable = db.prepare(
        "INSERT INTO chat_recoverable_message_join (chat_id, message_id, delete_date) VALUES (?,?,?)");

    static const char* const kWords[] = {"see",    "you", "at",    "the",  "station", "tonight",
                                         "thanks", "for", "lunch", "call", "me",      "when",
                                         "home",   "ok",  "great", "news"};
    // Conversations come in bursts: a run of one to twenty messages a minute or two apart.
    int c = 0;
    // Both counters start at zero, so the first message always picks a conversation and starts a
    // burst.
    int burstLeft = 0;
    qint64 date = kFirstMessage;
    int attachments = 0;
    for (int m = 1; m <= messages; ++m) {
        // When the burst runs out, a new conversation and a burst of 0 to 19 further messages are
        // drawn, for 1 to 20 messages in all. The clock also jumps by up to 7199 seconds.
        if (burstLeft-- <= 0) {
            c = int(random() % unsigned(conversations));
            burstLeft = int(random() % 20);
            date += qint64(random() % 7200);
        }
        // Every message adds 30 to 119 seconds, so dates rise strictly.
        date += 30 + qint64(random() % 90);
        Conversation& conversation = chats[c];
        const bool fromMe = random() % 2 == 0;
        // The sender is a random member; in a one-to-one chat it is always the single handle.
        const int from = conversation.handles.at(int(random() % unsigned(conversation.handles.size())));
        QByteArray body;
        // The body is 3 to 12 words drawn from the 16 in kWords.
        for (int w = 0, n = 3 + int(random() % 10); w < n; ++w)
            body += QByteArray(w ? " " : "") + kWords[random() % 16];
        const QByteArray guid = SmsDbFixture::guidFor(m).toLatin1();
        // Every 40th message is a reaction when the chat already has a message to point at.
        // Because of the condition at the end of the loop, a reaction never becomes a target
        // itself.
        const bool reaction = m % 40 == 0 && !conversation.lastGuid.isEmpty();
        // A multiple of both 25 and 40, such as 200, becomes a reaction when it can and an
        // attachment otherwise.
        const bool withAttachment = !reaction && m % 25 == 0;
        if (reaction) body = "Loved \xE2\x80\x9C" + body + "\xE2\x80\x9D";
        if (withAttachment) body = "\xEF\xBF\xBC";

        sqlite3_bind_int(message, 1, m);
        text(message, 2, guid);
        // Messages 3, 13, 23 and so on leave text NULL, because done() cleared the binding.
        if (m % 10 != 3) text(message, 3, body);  // one in ten keeps its text only in attributedBody
        // c is zero-based here, and chat ROWIDs are c + 1; (c + 1) % 3 keeps the message's service
        // equal to its chat's.
        text(message, 4, (c + 1) % 3 == 0 ? "SMS" : "iMessage");
        // handle_id is the correspondent when the owner sends in a one-to-one chat, 0 when the
        // owner sends to a group, and the sender otherwise.
        sqlite3_bind_int(message, 5,
                         fromMe && conversation.room.isEmpty() ? conversation.handles.first()
                         : fromMe                              ? 0
                                                               : from);
        sqlite3_bind_int64(message, 6, SmsDbFixture::appleNanoseconds(date));
        sqlite3_bind_int(message, 7, fromMe ? 1 : 0);
        sqlite3_bind_int(message, 8, withAttachment ? 1 : 0);
        if (!conversation.room.isEmpty()) text(message, 9, conversation.room);
        // attributedBody is written for every message, including those whose text column stays
        // NULL.
        blob(message, 10, TypedStreamTest::attributedString(body, {{"__kIMMessagePartAttributeName", 0}}));
        // A reaction names its target as "p:0/" plus the target's guid, with type 2000 and range 0
        // to 10.
        if (reaction) {
            text(message, 11, "p:0/" + conversation.lastGuid);
            sqlite3_bind_int(message, 12, 2000);
            sqlite3_bind_int(message, 13, 0);
            sqlite3_bind_int(message, 14, 10);
        }
        db.done(message);
        sqlite3_bind_int(join, 1, conversation.chat);
        sqlite3_bind_int(join, 2, m);
        // The join's message_date equals the message's own date.
        sqlite3_bind_int64(join, 3, SmsDbFixture::appleNanoseconds(date));
        db.done(join);
        // Attachments are numbered from 1, and ROWID, name and size all derive from that count;
        // the 7th gets IMG_7.jpeg in folder 7 and 100007 bytes.
        if (withAttachment) {
            ++attachments;
            const QByteArray name = "IMG_" + QByteArray::number(attachments) + ".jpeg";
            sqlite3_bind_int(attachment, 1, attachments);
            text(attachment, 2, "at_0_" + guid);
            text(attachment, 3,
                 "~/Library/SMS/Attachments/" + QByteArray::number(attachments % 100) + "/" + name);
            text(attachment, 4, name);
            sqlite3_bind_int(attachment, 5, 100000 + attachments);
            db.done(attachment);
            sqlite3_bind_int(attachmentJoin, 1, m);
            sqlite3_bind_int(attachmentJoin, 2, attachments);
            db.done(attachmentJoin);
        }
        // Messages 500, 1500, 2500 and so on get a recoverable row deleted one day (86400 seconds)
        // after they were sent.
        if (m % 1000 == 500) {
            sqlite3_bind_int(recoverable, 1, conversation.chat);
            sqlite3_bind_int(recoverable, 2, m);
            sqlite3_bind_int64(recoverable, 3, SmsDbFixture::appleNanoseconds(date + 86400));
            db.done(recoverable);
        }
        if (!reaction) conversation.lastGuid = guid;
    }
    // The phone's own indexes, without which its joins are quadratic.
    db.exec("CREATE INDEX message_idx_date ON message(date)");
    db.exec("CREATE INDEX message_idx_handle ON message(handle_id, date)");
    db.exec("CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join(message_id)");
    db.exec(
        "CREATE INDEX chat_message_join_idx_message_date_id_chat_id ON chat_message_join(chat_id, "
        "message_date, message_id)");
    db.exec("CREATE INDEX message_attachment_join_idx_message_id ON message_attachment_join(message_id)");
    db.exec(
        "CREATE INDEX message_attachment_join_idx_attachment_id ON message_attachment_join(attachment_id)");
    db.exec("CREATE INDEX chat_handle_join_idx_handle_id ON chat_handle_join(handle_id)");
    db.exec("COMMIT");
    // The result reflects every step since the open, including any insert that failed before the
    // commit.
    return db.ok();
}
