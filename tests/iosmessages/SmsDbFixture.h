#pragma once

#include <QList>
#include <QString>
#include <QVariant>

struct sqlite3;

// Writes a small iPhone Messages database ("sms.db") into a folder for the reader's tests:
// the newer layout with handles, chats and their joins, or the older one whose message rows
// carry their own addresses. Only the columns the reader looks at are made. Rows are added
// through bound statements; the file is complete after every call, so a reader may open it
// while the fixture is still alive.
class SmsDbFixture {
public:
    enum class Layout {
        Handles,  // handle, chat, chat_handle_join, message, chat_message_join, attachment,
                  // message_attachment_join, chat_recoverable_message_join
        Older,    // message with "address"/"madrid_handle"/"flags"/"madrid_flags"/"is_madrid",
                  // madrid_attachment, msg_pieces
    };

    // Seconds from 1970-01-01 to 2001-01-01, where the phone's clock starts.
    static constexpr qint64 kAppleEpochOffset = 978307200;
    // The phone's stored date of an instant given in seconds since 1970.
    static qint64 appleSeconds(qint64 unixSeconds) { return unixSeconds - kAppleEpochOffset; }
    static qint64 appleNanoseconds(qint64 unixSeconds) { return appleSeconds(unixSeconds) * 1000000000LL; }
    // The GUID the fixture gives message n: 36 characters, like the phone's.
    static QString guidFor(qint64 messageRowID);

    explicit SmsDbFixture(const QString& folder, Layout layout = Layout::Handles,
                          const QString& fileName = QStringLiteral("sms.db"));
    ~SmsDbFixture();
    SmsDbFixture(const SmsDbFixture&) = delete;
    SmsDbFixture& operator=(const SmsDbFixture&) = delete;

    const QString& path() const { return path_; }
    // Runs SQL of the test's own (a dropped table, an added column); false on an error.
    bool exec(const QString& sql);
    // Inserts one row of any table; the ROWID made.
    qint64 insert(const QString& table, const QVariantMap& columns);

    qint64 addHandle(const QString& address, const QString& service = QStringLiteral("iMessage"));

    // A chat with its handles (through chat_handle_join, in this order). identifier is the
    // "chat_identifier" (an address, or a group's own identifier); roomName is a group's
    // identifier and empty for one-to-one; lastAddressedHandle the owner's address used in it.
    qint64 addChat(const QString& identifier, const QList<qint64>& handles, const QString& roomName = {},
                   const QString& displayName = {}, const QString& lastAddressedHandle = {},
                   const QVariantMap& extra = {});

    // One message, joined to its chat (when chat is not 0) with the message's date as the
    // join's "message_date". Defaults: "guid" from guidFor, "service" iMessage (newer layout),
    // "cache_roomnames" the chat's room name. `columns` holds every other column by name:
    // "text", "date", "is_from_me", "handle_id", ... (older layout: "address", "flags", ...).
    qint64 addMessage(qint64 chat, const QVariantMap& columns);

    // An attachment row joined to its message; the attachment ROWID.
    qint64 addAttachment(qint64 message, const QString& filename, const QString& mimeType);
    // Lists a message of a chat as recently deleted.
    void markRecoverable(qint64 chat, qint64 message);

private:
    void createTables();
    QString roomNameOf(qint64 chat);

    QString path_;
    Layout layout_;
    sqlite3* database_ = nullptr;
};
