// pavrondel_ios_dump <folder> [0|1] [conversation key]
//
// Reads "sms.db" of a folder with the iOS Messages reader, with the folder's
// "AddressBook.sqlitedb" and "AddressBookImages.sqlitedb" when they are there, in read
// mode 0 (the whole database at once, the default) or 1 (the conversation list first, then
// each conversation's messages), and prints the conversations newest first, each with its
// messages in order. The files are only read: the folder stays as it was, the databases'
// "-wal" and "-shm" companions included.

#include "iosmessages/SMSMessageManager.h"
#include "model/MessageRecordListProvider.h"
#include "model/ReadOnlyDatabase.h"
#include "platform/CommandLineCheck.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QTimeZone>

#include <sqlite3.h>

#include <cstdio>

namespace {

class DumpController : public ReaderControllerInterface, public MessageRecordListProvider {
public:
    DumpController(QString folder, SMSMessageManager& reader) : folder_(std::move(folder)), reader_(reader) {}
    QString getDeviceTypeDataDir(bool relativeOnly) override {
        return relativeOnly ? QDir(folder_).dirName() + QLatin1Char('/') : folder_;
    }
    TSearchResultDictionary* SearchResultDictionary() override { return &results_; }
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        return source == MessageSourceCode::iOSMessages ? &reader_.GetMessageRecordList(dbTypeMain) : nullptr;
    }

private:
    QString folder_;
    SMSMessageManager& reader_;
    TSearchResultDictionary results_;
};

// Read mode 1 works on the conversations-first layout, whose "chat_message_join" carries each
// message's date; on an older database it would list no conversation at all.
bool hasConversationsFirstLayout(const QString& path) {
    // A database that cannot be opened counts as lacking the layout, so read mode 1 is refused.
    sqlite3* database = ReadOnlyDatabase::open(path);
    if (!database) return false;
    sqlite3_stmt* statement = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(database, "SELECT 1 FROM pragma_table_info('chat_message_join') WHERE name = ?",
                           -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, "message_date", -1, SQLITE_STATIC);
        found = sqlite3_step(statement) == SQLITE_ROW;
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return found;
}

// Whether the file is a regular file and an SQLite database holding a "message" table.
bool hasMessageTable(const QString& path) {
    // Checked before opening so that folders and other non-regular paths are refused without
    // touching SQLite.
    if (!RegularFile::is(path)) return false;
    sqlite3* database = ReadOnlyDatabase::open(path);
    if (!database) return false;
    const bool found = ReadOnlyDatabase::hasPlainTable(database, "message");
    sqlite3_close(database);
    return found;
}

QString timeText(double unixTime) {
    // Fractional seconds are cut off and the time is printed in UTC; 0 becomes
    // "1970-01-01T00:00:00Z".
    return QDateTime::fromSecsSinceEpoch(qint64(unixTime), QTimeZone::utc()).toString(Qt::ISODate);
}

void printConversation(QTextStream& out, SMSMessageManager& reader, const TMessageIndexRecord& conversation,
                       quint64 dbType) {
    const TMessageRecordDictionary& records = reader.GetMessageRecordList(dbType);
    // The header shows "group " for index type 2, then the key, the display name, the chats text,
    // the participant count and, when present, the owner.
    out << "\n== " << (conversation.IndexType() == 2 ? "group " : "") << conversation.Key() << "  \""
        << conversation.GetDisplayName() << "\"  chats " << conversation.DataString3() << "  "
        << conversation.MessageAccountRecordDictionary().size() << " participants";
    if (!conversation.DataString2().isEmpty()) out << "  owner " << conversation.DataString2();
    out << "\n";
    QString key = conversation.FirstMessageRecordKey();
    // Follows the next-message keys; the walk is bounded by the record count and stops at an empty
    // key or a missing record.
    for (qsizetype steps = records.size(); !key.isEmpty() && steps-- > 0;) {
        const TMessageRecordPtr record = records.value(key);
        if (!record) break;
        // Sent messages are shown as "me"; for the others the contact names come from the reader,
        // with 60 passed as the last argument.
        const bool sent = record->Direction() == DirectionCode::Sent;
        out << timeText(record->UnixTime()) << "  " << (sent ? "> " : "< ")
            << (sent ? QStringLiteral("me") : reader.GetContactNames(*record, 0, 60));
        // A negative index means the message names none of the user's own addresses.
        if (record->MyIDIndex() >= 0) out << " (via " << reader.GetMyID(record->MyIDIndex()) << ")";
        out << "  [" << MessageTypeCode::name(record->MessageType()) << "] ";
        if (!record->Subject().isEmpty()) out << "(" << record->Subject() << ") ";
        out << record->MSG();
        TAttachmentRecordPtr attachment;
        // The path is printed only when the attachment record is found.
        if (record->hasAttachment() && reader.GetAttachmentRecord(record->AttachmentFullKey(), attachment))
            out << "  <" << attachment->value(QStringLiteral("attachmentpath")).toString() << ">";
        out << "\n";
        key = record->NextMessageRecordKey();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: pavrondel_ios_dump <folder> [0|1] [conversation key]\n"
        "  0 reads the whole database at once, 1 the conversation list first\n");
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    bool modeIsNumber = true;
    // The mode is optional and defaults to 0. A non-number such as "x" or any value above 1 such
    // as "2" is refused with code 2.
    const quint64 mode = args.size() > 2 ? args.at(2).toULongLong(&modeIsNumber) : 0;
    if (args.size() < 2 || !modeIsNumber || mode > 1) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    QString folder = QDir(args.at(1)).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // An optional third argument limits the output to the conversation with that key.
    const QString only = args.size() > 3 ? args.at(3) : QString();

    SMSMessageManager reader;
    DumpController controller(folder, reader);
    reader.setController(&controller);
    MessageRecordListProvider::setCurrent(&controller);
    reader.clear();
    reader.readSettingsiDevice();
    reader.setFMessageDBPath(folder + QStringLiteral("sms.db"));
    reader.setFAddressBookDBPath(folder + QStringLiteral("AddressBook.sqlitedb"));
    reader.setFAddressBookImagesDBPath(folder + QStringLiteral("AddressBookImages.sqlitedb"));
    if (QFileInfo::exists(reader.FAddressBookDBPath())) reader.readAddressBook(1, 10, 1);
    if (QFileInfo::exists(reader.FAddressBookImagesDBPath())) reader.readAddressBookImages(1, 10, 1);

    // A database without the message table would list zero conversations as if it were read.
    if (QFileInfo::exists(reader.FMessageDBPath()) && !hasMessageTable(reader.FMessageDBPath())) {
        err << reader.FMessageDBPath()
            << ": not an iPhone Messages database (not a regular file, not SQLite, or no \"message\" "
               "table)\n";
        return 1;
    }
    if (mode == 1 && QFileInfo::exists(reader.FMessageDBPath()) &&
        !hasConversationsFirstLayout(reader.FMessageDBPath())) {
        err << reader.FMessageDBPath()
            << ": this database is older than the conversations-first layout (no \"message_date\" in "
               "\"chat_message_join\"), which read mode 1 needs; read it in mode 0\n";
        return 1;
    }
    reader.setMessageReadModeVersion(mode);
    // Mode 0 reads everything; mode 1 reads only the conversation list, and messages are read per
    // conversation below.
    const bool read = mode == 0 ? reader.readSMSDB_mrmv1(2, 90, 1) : reader.readSMSDB_mrmv2_Index(2, 90, 1);
    if (!read) {
        err << "cannot read " << reader.FMessageDBPath() << "\n";
        return 1;
    }
    reader.setDataLoadedNormalMessage(true);
    // Only conversations whose read status is 1, and only the selected one when a key was given,
    // get their messages. A failure is reported and the loop goes on.
    if (mode == 1) {
        // What opening each conversation does in the window.
        for (const TMessageIndexRecordPtr& conversation : reader.GetMessageIndexList(0).values())
            if ((only.isEmpty() || conversation->Key() == only) && conversation->ReadMessageStatus() == 1)
                if (!reader.readSMSDB_mrmv2_Message(conversation, 1, 50, 1))
                    err << "cannot read the messages of " << conversation->Key() << "\n";
    }

    // Pass 0 covers the normal conversations and pass 1 the recently deleted ones. Pass 1 is
    // skipped when its list is empty, and otherwise its data is marked loaded before it is
    // printed.
    for (quint64 dbType : {0u, 1u}) {
        if (dbType == 1 && reader.GetMessageIndexList(1).isEmpty()) break;
        if (dbType == 1) reader.setDataLoadedDeletedMessage(true);
        const auto* sorted = reader.GetMessageIndexListSort(dbType);
        // The attachment count is the reader's whole dictionary, so both passes print the same
        // number.
        out << (dbType == 0 ? "" : "\n-- recently deleted --\n")
            << "conversations: " << (sorted ? sorted->size() : 0)
            << ", messages: " << reader.GetMessageRecordList(dbType).size()
            << ", attachments: " << reader.AttachmentDictionary().size() << "\n";
        // Without a sort list the header shows 0 conversations and nothing more is printed for
        // that pass.
        if (!sorted) continue;
        for (const MessageManager::IndexSortEntry& entry : *sorted)
            if (only.isEmpty() || entry.MessageIndexRecordKey == only)
                printConversation(out, reader, *entry.MessageIndexRecord, dbType);
    }
    return 0;
}
