/*
 * Creates an SQLite file and the tables of one of two Messages layouts when constructed, then adds
 * rows through insert, which turns a column map into a parameterised INSERT and binds each value
 * by its type. The add methods fill defaults and join rows and all go through insert, so an SQLite
 * failure there surfaces as std::runtime_error. The one connection stays open until destruction.
 */
#include "SmsDbFixture.h"

#include <QDir>
#include <QStringList>

#include <sqlite3.h>

#include <stdexcept>

namespace {

// Tables of the newer layout. UNIQUE(chat_id, handle_id) makes a second join of the same handle to
// a chat fail, and the NOT NULL, UNIQUE message guid is why addMessage always supplies one.
const char* const kHandleTables[] = {
    "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL, country TEXT, service "
    "TEXT)",
    "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, style INTEGER, state INTEGER, "
    "account_id TEXT, chat_identifier TEXT, service_name TEXT, room_name TEXT, account_login TEXT, "
    "is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT, display_name TEXT, group_id TEXT, "
    "is_blackholed INTEGER DEFAULT 0)",
    "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER, UNIQUE(chat_id, handle_id))",
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT, "
    "subject TEXT, service TEXT, account TEXT, handle_id INTEGER DEFAULT 0, other_handle INTEGER DEFAULT 0, "
    "date INTEGER, error INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0, is_audio_message INTEGER DEFAULT "
    "0, "
    "cache_has_attachments INTEGER DEFAULT 0, cache_roomnames TEXT, item_type INTEGER DEFAULT 0, "
    "group_title TEXT, group_action_type INTEGER DEFAULT 0, message_action_type INTEGER DEFAULT 0, "
    "share_status INTEGER DEFAULT 0, share_direction INTEGER DEFAULT 0, destination_caller_id TEXT, "
    "attributedBody BLOB, balloon_bundle_id TEXT, payload_data BLOB, associated_message_guid TEXT, "
    "associated_message_type INTEGER DEFAULT 0, associated_message_range_location INTEGER DEFAULT 0, "
    "associated_message_range_length INTEGER DEFAULT 0, associated_message_emoji TEXT, is_spam INTEGER "
    "DEFAULT 0)",
    "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER, message_date INTEGER DEFAULT 0, "
    "PRIMARY KEY (chat_id, message_id))",
    "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, filename TEXT, mime_type "
    "TEXT, "
    "transfer_name TEXT, total_bytes INTEGER DEFAULT 0, hide_attachment INTEGER DEFAULT 0)",
    "CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER)",
    "CREATE TABLE chat_recoverable_message_join (chat_id INTEGER, message_id INTEGER, delete_date INTEGER, "
    "ck_sync_state INTEGER DEFAULT 0, PRIMARY KEY (chat_id, message_id))",
};

// The older layout has no chat or join tables, so addMessage only inserts the message row here,
// and addAttachment's insert into "attachment" fails and throws.
const char* const kOlderTables[] = {
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, address TEXT, date INTEGER, "
    "text TEXT, flags INTEGER, subject TEXT, recipients BLOB, madrid_attributedBody BLOB, madrid_handle "
    "TEXT, "
    "madrid_roomname TEXT, madrid_flags INTEGER, madrid_attachmentInfo BLOB, is_madrid INTEGER DEFAULT 0)",
    "CREATE TABLE madrid_attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, attachment_guid TEXT, "
    "filename TEXT, mime_type TEXT)",
    "CREATE TABLE msg_pieces (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER, data BLOB, "
    "part_id INTEGER, content_type TEXT)",
};

// Binds by the variant's type: an invalid QVariant becomes NULL, integers and bool become 64-bit
// integers (true is 1), double a real, QByteArray a blob, and any other type the UTF-8 of
// toString().
void bindValue(sqlite3_stmt* statement, int position, const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
            sqlite3_bind_null(statement, position);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            sqlite3_bind_int64(statement, position, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(statement, position, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the QByteArray
            // is destroyed when this case ends, before the statement runs.
            sqlite3_bind_blob64(statement, position, bytes.constData(), sqlite3_uint64(bytes.size()),
                                SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text64(statement, position, text.constData(), sqlite3_uint64(text.size()),
                                SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
    }
}

}  // namespace

// Pads the ROWID to 12 decimal digits behind a fixed 24-character prefix, so the GUID is 36
// characters: message 7 ends in "-000000000007".
QString SmsDbFixture::guidFor(qint64 messageRowID) {
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(messageRowID, 12, 10, QLatin1Char('0'));
}

// sqlite3_open creates the file when it is missing; a failure throws before any table exists.
SmsDbFixture::SmsDbFixture(const QString& folder, Layout layout, const QString& fileName)
    : path_(QDir(folder).filePath(fileName)), layout_(layout) {
    if (sqlite3_open(path_.toUtf8().constData(), &database_) != SQLITE_OK)
        throw std::runtime_error("cannot make the test database");
    createTables();
}

SmsDbFixture::~SmsDbFixture() { sqlite3_close(database_); }

void SmsDbFixture::createTables() {
    // exec's result is ignored, so on a file that already holds these tables the CREATE statements
    // fail quietly and new rows join the old ones.
    if (layout_ == Layout::Handles)
        for (const char* sql : kHandleTables) exec(QString::fromUtf8(sql));
    else
        for (const char* sql : kOlderTables) exec(QString::fromUtf8(sql));
}

bool SmsDbFixture::exec(const QString& sql) {
    return sqlite3_exec(database_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Column names come from the map's keys in sorted order, and the binding loop walks the same map,
// so placeholders line up: {"handle_id", "text"} gives INSERT INTO "message" ("handle_id","text")
// VALUES (?,?). Quoting keeps names such as "date" as written; an empty map inserts DEFAULT
// VALUES.
qint64 SmsDbFixture::insert(const QString& table, const QVariantMap& columns) {
    QStringList names;
    QStringList marks;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names << QLatin1Char('"') + it.key() + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    const QString sql = names.isEmpty()
                            ? QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(table)
                            : QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                  .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(database_));
    int position = 1;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) bindValue(statement, position++, it.value());
    // The statement is finalised before the result is checked, so a throw leaves no statement
    // open.
    const int result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(database_));
    return sqlite3_last_insert_rowid(database_);
}

qint64 SmsDbFixture::addHandle(const QString& address, const QString& service) {
    return insert(QStringLiteral("handle"),
                  {{QStringLiteral("id"), address}, {QStringLiteral("service"), service}});
}

qint64 SmsDbFixture::addChat(const QString& identifier, const QList<qint64>& handles, const QString& roomName,
                             const QString& displayName, const QString& lastAddressedHandle,
                             const QVariantMap& extra) {
    // extra is copied first, so the fixed columns below replace same-named entries in it; only
    // group_id keeps a value from extra, otherwise defaulting to "group-" plus the identifier.
    QVariantMap columns = extra;
    columns.insert(QStringLiteral("chat_identifier"), identifier);
    // An empty room name is stored as NULL through an invalid QVariant, not as empty text, so
    // one-to-one chats have no room name.
    columns.insert(QStringLiteral("room_name"), roomName.isEmpty() ? QVariant() : QVariant(roomName));
    columns.insert(QStringLiteral("display_name"), displayName);
    columns.insert(QStringLiteral("last_addressed_handle"), lastAddressedHandle);
    if (!columns.contains(QStringLiteral("group_id")))
        columns.insert(QStringLiteral("group_id"), QStringLiteral("group-%1").arg(identifier));
    const qint64 chatID = insert(QStringLiteral("chat"), columns);
    // Joins follow the list's order; listing a handle twice throws on the UNIQUE pair.
    for (qint64 handle : handles)
        insert(QStringLiteral("chat_handle_join"),
               {{QStringLiteral("chat_id"), chatID}, {QStringLiteral("handle_id"), handle}});
    return chatID;
}

// Returns an empty string when the chat does not exist, the query cannot be prepared, or room_name
// is NULL, since sqlite3_column_text then gives a null pointer.
QString SmsDbFixture::roomNameOf(qint64 chat) {
    sqlite3_stmt* statement = nullptr;
    QString room;
    if (sqlite3_prepare_v2(database_, "SELECT room_name FROM chat WHERE ROWID=?", -1, &statement, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_int64(statement, 1, chat);
        if (sqlite3_step(statement) == SQLITE_ROW)
            room = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return room;
}

qint64 SmsDbFixture::addMessage(qint64 chat, const QVariantMap& columns) {
    QVariantMap row = columns;
    // Defaults apply only in the newer layout; the older message table has no service or
    // cache_roomnames column.
    const bool handles = layout_ == Layout::Handles;
    if (handles && !row.contains(QStringLiteral("service")))
        row.insert(QStringLiteral("service"), QStringLiteral("iMessage"));
    // Only a non-empty room name is copied, so one-to-one messages leave cache_roomnames NULL.
    if (handles && chat != 0 && !row.contains(QStringLiteral("cache_roomnames"))) {
        const QString room = roomNameOf(chat);
        if (!room.isEmpty()) row.insert(QStringLiteral("cache_roomnames"), room);
    }
    // The GUID needs the ROWID: take the next one explicitly unless the test chose it.
    if (!row.contains(QStringLiteral("ROWID"))) {
        sqlite3_stmt* statement = nullptr;
        // ifnull covers an empty table, so the first message gets ROWID 1; after messages 1 to 3
        // the next is 4 and its GUID ends in "-000000000004".
        qint64 next = 1;
        if (sqlite3_prepare_v2(database_, "SELECT ifnull(max(ROWID),0)+1 FROM message", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            next = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        row.insert(QStringLiteral("ROWID"), next);
    }
    // A GUID chosen by the test is kept; otherwise it follows the ROWID, taken from the test or
    // computed above.
    if (!row.contains(QStringLiteral("guid")))
        row.insert(QStringLiteral("guid"), guidFor(row.value(QStringLiteral("ROWID")).toLongLong()));
    const qint64 message = insert(QStringLiteral("message"), row);
    // message_date falls back to 0 when the columns have no "date".
    if (handles && chat != 0)
        insert(QStringLiteral("chat_message_join"),
               {{QStringLiteral("chat_id"), chat},
                {QStringLiteral("message_id"), message},
                {QStringLiteral("message_date"), row.value(QStringLiteral("date"), 0)}});
    return message;
}

qint64 SmsDbFixture::addAttachment(qint64 message, const QString& filename, const QString& mimeType) {
    // QDir::dirName gives the last path component, so "a/b/photo.jpg" has transfer name
    // "photo.jpg".
    const qint64 attachment =
        insert(QStringLiteral("attachment"), {{QStringLiteral("filename"), filename},
                                              {QStringLiteral("mime_type"), mimeType},
                                              {QStringLiteral("transfer_name"), QDir(filename).dirName()}});
    insert(QStringLiteral("message_attachment_join"),
           {{QStringLiteral("message_id"), message}, {QStringLiteral("attachment_id"), attachment}});
    sqlite3_stmt* statement = nullptr;
    // The update's result is not checked, so an unknown message id changes nothing and raises no
    // error.
    if (sqlite3_prepare_v2(database_, "UPDATE message SET cache_has_attachments=1 WHERE ROWID=?", -1,
                           &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(statement, 1, message);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return attachment;
}

void SmsDbFixture::markRecoverable(qint64 chat, qint64 message) {
    // delete_date is 0; as (chat_id, message_id) is the primary key, marking the same message of a
    // chat twice throws.
    insert(QStringLiteral("chat_recoverable_message_join"), {{QStringLiteral("chat_id"), chat},
                                                             {QStringLiteral("message_id"), message},
                                                             {QStringLiteral("delete_date"), 0}});
}
