// pavrondel_whatsapp_dump [--business] [--key-file FILE] [--search TEXT] [--deleted] <store |
// file.crypt15 | file.krypt15 | iPhone app folder>
//
// Reads an Android WhatsApp message store as source 5 (6 with --business) and prints its
// chats, newest first, each with its messages in order. An encrypted backup is first
// decrypted into a temporary folder, removed at exit; its 64-digit key is read from FILE
// ("-": standard input), never from the command line.
//
// A folder holding "ChatStorage.sqlite" (or "Documents/ChatStorage.sqlite") is an iPhone
// WhatsApp folder, read as source 1 (2 with --business) with its contacts and preferences;
// --deleted then scans the chat database for deleted rows and prints them after the live ones,
// each deleted conversation along its chain as the window's pager walks it.
//
// Input that is not what it reads (random bytes, an empty file, a database without the
// message table, a named pipe) ends with its reason on standard error and exit code 1.

#include "model/MessageChainGuard.h"
#include "model/MessageRecordListProvider.h"
#include "model/ReadOnlyDatabase.h"
#include "model/getSqliteRecords.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFile.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

const char* const kUsage =
    "usage: pavrondel_whatsapp_dump [--business] [--key-file FILE] [--search TEXT] [--deleted] "
    "<store | file.crypt15 | file.krypt15 | iPhone app folder>\n";

class DumpController : public ReaderControllerInterface, public MessageRecordListProvider {
public:
    explicit DumpController(WhatsappMessageManager& reader) : reader_(reader) {}
    QString getDeviceTypeDataDir(bool) override { return {}; }
    TSearchResultDictionary* SearchResultDictionary() override { return &results; }
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        return source == reader_.MessageSource() ? &reader_.GetMessageRecordList(dbTypeMain) : nullptr;
    }
    TSearchResultDictionary results;

private:
    WhatsappMessageManager& reader_;
};

int usage(FILE* stream, int code) {
    std::fputs(kUsage, stream);
    return code;
}

// The key text of the file (or standard input), without its surrounding white space.
std::optional<QString> readKey(const QString& path) {
    QFile file;
    const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                   : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) return std::nullopt;
    QByteArray text = file.read(4096).trimmed();
    QString key = QString::fromLatin1(text);
    text.fill('\0');
    return key;
}

QString reactionsText(const TMessageRecord& record) {
    const QVariantMap reactions = record.GetAdditionalInfo(QStringLiteral("MessageReaction")).toMap();
    QStringList parts;
    for (auto it = reactions.constBegin(); it != reactions.constEnd(); ++it)
        parts << it.key() + QLatin1Char('x') + QString::number(it.value().toLongLong());
    return parts.join(QLatin1Char(' '));
}

// The chat database of an iPhone app folder; empty when the folder holds none.
QString iPhoneChatDatabase(const QString& folder) {
    for (const char* name : {"ChatStorage.sqlite", "Documents/ChatStorage.sqlite"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

// Why the file is not a database with the table the reader reads, or nothing when it is one:
// random bytes, an empty file or another program's database would read as zero conversations.
std::optional<QString> notAStore(const QString& path, const char* table, const char* kind) {
    const QString name = QFileInfo(path).fileName();
    if (!RegularFile::is(path)) return QStringLiteral("%1: not a regular file").arg(path);
    if (QFileInfo(path).size() == 0) return QStringLiteral("%1: the file is empty, not %2").arg(name, QLatin1String(kind));
    sqlite3* database = ReadOnlyDatabase::open(path);
    if (!database) return QStringLiteral("%1: not an SQLite database, so not %2").arg(name, QLatin1String(kind));
    const bool found = ReadOnlyDatabase::hasPlainTable(database, table);
    sqlite3_close(database);
    if (found) return std::nullopt;
    return QStringLiteral("%1: the database holds no \"%2\" table, so it is not %3")
        .arg(name, QLatin1String(table), QLatin1String(kind));
}

void printConversations(QTextStream& out, WhatsappMessageManager& reader, quint64 dbType) {
    const TMessageRecordDictionary& records = reader.GetMessageRecordList(dbType);
    const auto* sorted = reader.GetMessageIndexListSort(dbType);
    if (!sorted) return;
    for (const MessageManager::IndexSortEntry& entry : *sorted) {
        const TMessageIndexRecord& conversation = *entry.MessageIndexRecord;
        if (dbType == DBTypeMainCode::Deleted && conversation.FirstMessageRecordKey().isEmpty()) continue;
        out << "\n== " << entry.MessageIndexRecordKey << " \"" << conversation.GetDisplayName() << "\" "
            << (conversation.IndexType() == 2 ? "group" : "chat") << ", "
            << conversation.MessageAccountRecordDictionary().size() << " members\n";
        // Along the chain, as the window's pager walks it, ending where it comes back.
        MessageChainGuard guard(entry.MessageIndexRecordKey);
        for (QString key = conversation.FirstMessageRecordKey(); !key.isEmpty() && guard.visit(key);) {
            const TMessageRecordPtr record = records.value(key);
            if (!record) break;
            const bool sent = record->Direction() == DirectionCode::Sent;
            out << record->Key() << "  "
                << QDateTime::fromSecsSinceEpoch(qint64(record->UnixTime()), Qt::UTC).toString(Qt::ISODate)
                << "  " << (sent ? "> " : "< ")
                << (sent ? QStringLiteral("You") : reader.GetContactNames(*record, 0, 60)) << "  ["
                << MessageTypeCode::name(record->MessageType()) << "] " << record->MSG();
            const QString reactions = reactionsText(*record);
            if (!reactions.isEmpty()) out << "  {" << reactions << "}";
            const QString quote = record->GetAdditionalInfo(QStringLiteral("Reply_Type")).toString();
            if (!quote.isEmpty())
                out << "  (quote " << quote << " "
                    << record->GetAdditionalInfo(QStringLiteral("Reply_Content_Caption")).toString() << ")";
            out << "\n";
            key = record->NextMessageRecordKey();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool business = false;
    bool deleted = false;
    QString keyFile;
    std::optional<QString> search;
    QString input;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) return usage(stdout, 0);
        if (arg == QLatin1String("--business")) {
            business = true;
        } else if (arg == QLatin1String("--deleted")) {
            deleted = true;
        } else if ((arg == QLatin1String("--key-file") || arg == QLatin1String("--search")) &&
                   i + 1 < args.size()) {
            (arg == QLatin1String("--search") ? search.emplace() : keyFile) = args.at(++i);
        } else if (arg.startsWith(QLatin1Char('-')) || !input.isEmpty()) {
            return usage(stderr, 2);
        } else {
            input = arg;
        }
    }
    if (input.isEmpty()) return usage(stderr, 2);

    WhatsappMessageManager reader;
    reader.setMessageSource(business ? MessageSourceCode::AndroidWhatsAppBusiness
                                     : MessageSourceCode::AndroidWhatsApp);
    DumpController controller(reader);
    reader.setController(&controller);
    MessageRecordListProvider::setCurrent(&controller);

    QString store = QFileInfo(input).absoluteFilePath();
    const QString chatDatabase = QFileInfo(store).isDir() ? iPhoneChatDatabase(store) : QString();
    QTemporaryDir temporary;
    if (!chatDatabase.isEmpty()) {
        reader.setMessageSource(business ? MessageSourceCode::iOSWhatsAppBusiness
                                         : MessageSourceCode::iOSWhatsApp);
        const QString contactsV2 = store + QStringLiteral("/ContactsV2.sqlite");
        const QString contacts = store + QStringLiteral("/Contacts.sqlite");
        if (QFileInfo(contactsV2).isFile()) {
            reader.setFAddressBookDBPath(contactsV2);
            reader.readAddressBookV2(1, 0, 1);
        } else if (QFileInfo(contacts).isFile()) {
            reader.setFAddressBookDBPath(contacts);
            reader.readAddressBook(1, 0, 1);
        }
        if (const std::optional<QString> refused =
                notAStore(chatDatabase, "ZWAMESSAGE", "an iPhone WhatsApp chat database")) {
            std::fprintf(stderr, "%s\n", qPrintable(*refused));
            return 1;
        }
        reader.readSettingsiDevice(store + QLatin1Char('/'));
        reader.setFMessageDBPath(chatDatabase);
        if (!reader.readSMSDBiOS(2, 100, 1, false)) {
            std::fprintf(stderr, "cannot open the chat database %s\n", qPrintable(chatDatabase));
            return 1;
        }
    } else if (input.endsWith(QLatin1String(".crypt15")) || input.endsWith(QLatin1String(".krypt15"))) {
        if (keyFile.isEmpty()) {
            std::fputs("an encrypted backup needs --key-file\n", stderr);
            return usage(stderr, 2);
        }
        if (!RegularFile::is(store)) {
            std::fprintf(stderr, "%s: not a regular file\n", qPrintable(input));
            return 1;
        }
        const std::optional<QString> key = readKey(keyFile);
        if (!key) {
            std::fputs("Open File Error\n", stderr);
            return 1;
        }
        // The reader decrypts a ".krypt15" file beside itself: a link to the backup, in a
        // folder of our own, is what it decrypts.
        const QString link = temporary.path() + QStringLiteral("/msgstore.db.krypt15");
        if (!temporary.isValid() || !QFile::link(store, link)) {
            std::fputs("Open File Error\n", stderr);
            return 1;
        }
        reader.setDecryptKey64Digit(*key);
        qint32 code = 0;
        QString error;
        if (key->size() != 64) {
            error = QStringLiteral("64 Digit Key Length Error!");
        } else {
            reader.WhatsAppKey_Load_Crypt15();
            error = reader.DecryptAndroidFile15(link, code);
        }
        reader.setDecryptKey64Digit(QString());
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        store = temporary.path() + QStringLiteral("/msgstore.db");
    }

    if (chatDatabase.isEmpty()) {
        if (const std::optional<QString> refused =
                notAStore(store, "message", "an Android WhatsApp message store")) {
            std::fprintf(stderr, "%s\n", qPrintable(*refused));
            return 1;
        }
        reader.setFMessageDBPath(store);
        if (!reader.readSMSDBAndroid(2, 100, 1, {}, {}, {})) {
            std::fprintf(stderr, "cannot open the message store %s\n", qPrintable(input));
            return 1;
        }
    }
    reader.setDataLoadedNormalMessage(true);

    QTextStream out(stdout);
    const TMessageRecordDictionary& records = reader.GetMessageRecordList(0);
    out << "conversations: " << reader.GetMessageIndexList(0).size() << ", messages: " << records.size()
        << "\n";
    if (search) {
        reader.searchSMSDB(*search);
        out << "hits: " << controller.results.size() << "\n";
        for (qsizetype i = 0; i < controller.results.size(); ++i)
            out << controller.results.value(QString::number(i))
                       .value(QStringLiteral("messagerecordkey"))
                       .toString()
                << "\n";
        return 0;
    }
    printConversations(out, reader, DBTypeMainCode::Normal);
    if (deleted && !chatDatabase.isEmpty()) {
        // The scanner writes its page lines to standard output itself: after the live listing.
        out.flush();
        NotificationCenter& center = NotificationCenter::defaultCenter();
        const auto observer =
            center.addObserver(QString::fromLatin1(kDeletedSqliteRecordsNotification),
                               [&](const QVariant& row) { reader.DealWithSqliteJson(row.toString()); });
        getSqliteRecords(QFile::encodeName(chatDatabase).constData(), 3, 100, 1);
        center.removeObserver(observer);
        reader.ProcessDeletedMessageRecords();
        reader.setDataLoadedDeletedMessage(true);
        qsizetype chats = 0;
        for (const TMessageIndexRecordPtr& conversation : reader.GetMessageIndexList(DBTypeMainCode::Deleted))
            if (conversation && !conversation->FirstMessageRecordKey().isEmpty()) ++chats;
        out << "-- deleted --\n"
            << "conversations: " << chats
            << ", messages: " << reader.GetMessageRecordList(DBTypeMainCode::Deleted).size() << "\n";
        printConversations(out, reader, DBTypeMainCode::Deleted);
    }
    return 0;
}
