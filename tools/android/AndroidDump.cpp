// pavrondel_android_dump <data folder> [conversation key]
//
// Reads "amessage.db" and "acontact.db" of a data folder (received files below its
// "device/") with the Android reader and prints the conversations, newest first, each with
// its messages in order.
//
// A folder whose "amessage.db" is not an Android message database (missing, not a regular
// file, empty, random bytes, cut short or damaged, without the "sms" table) ends with its
// reason on standard error and exit code 1.

#include "android/AndroidMessageManager.h"
#include "model/MessageRecordListProvider.h"
#include "model/ReadOnlyDatabase.h"
#include "platform/CommandLineCheck.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sqlite3.h>

#include <cstdio>
#include <optional>

namespace {

constexpr char kKind[] = "an Android message database";

// Why the file is not a message database the reader reads, or nothing when it is one: random
// bytes, an empty or cut file or another program's database would read as zero conversations.
std::optional<QString> notAMessageDatabase(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo::exists(path))
        return QStringLiteral("%1: no such file, so the folder is no data folder").arg(path);
    if (!RegularFile::is(path)) return QStringLiteral("%1: not a regular file").arg(path);
    if (QFileInfo(path).size() == 0) return QStringLiteral("%1: the file is empty, not %2").arg(name, kKind);
    sqlite3* database = ReadOnlyDatabase::open(path);
    if (!database) {
        // The header of an SQLite file that does not open: the rest of it is missing or damaged.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16))
            return QStringLiteral("%1: the database is cut short or damaged").arg(name);
        return QStringLiteral("%1: not an SQLite database, so not %2").arg(name, kKind);
    }
    const bool hasSms = ReadOnlyDatabase::hasPlainTable(database, "sms");
    const bool onlyTables = ReadOnlyDatabase::tablesArePlain(database, AndroidMessageManager::kMessageTables);
    // A file cut short still shows its first pages; the check reads every page of it.
    sqlite3_stmt* statement = nullptr;
    bool whole = false;
    if (hasSms &&
        sqlite3_prepare_v2(database, "PRAGMA quick_check(1)", -1, &statement, nullptr) == SQLITE_OK) {
        whole = sqlite3_step(statement) == SQLITE_ROW &&
                qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok") == 0;
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    if (!hasSms)
        return QStringLiteral("%1: the database holds no \"sms\" table, so it is not %2").arg(name, kKind);
    if (!onlyTables)
        return QStringLiteral(
                   "%1: the database holds a view, a virtual table or columns computed at each read "
                   "in place of a table it is read from, so it is not %2")
            .arg(name, kKind);
    if (!whole) return QStringLiteral("%1: the database is cut short or damaged").arg(name);
    return std::nullopt;
}

class DumpController : public AndroidReaderControllerInterface, public MessageRecordListProvider {
public:
    DumpController(QString folder, AndroidMessageManager& reader)
        : folder_(std::move(folder)), reader_(reader) {}
    QString getDeviceTypeDataDir(bool relativeOnly) override {
        return relativeOnly ? QStringLiteral("device/") : folder_ + QStringLiteral("device/");
    }
    TSearchResultDictionary* SearchResultDictionary() override { return &results_; }
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        return source == MessageSourceCode::AndroidMessages ? &reader_.GetMessageRecordList(dbTypeMain)
                                                            : nullptr;
    }

private:
    QString folder_;
    AndroidMessageManager& reader_;
    TSearchResultDictionary results_;
};

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: pavrondel_android_dump <data folder> [conversation key]\n"
        "  reads amessage.db and acontact.db of the folder (only reads them) and prints the conversations;\n"
        "  exit code 1 with the reason when amessage.db is not an Android message database\n");
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    QString folder = QDir(args.at(1)).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QString only = args.size() > 2 ? args.at(2) : QString();

    if (const std::optional<QString> why = notAMessageDatabase(folder + QStringLiteral("amessage.db"))) {
        std::fprintf(stderr, "%s\n", qPrintable(*why));
        return 1;
    }

    AndroidMessageManager reader;
    DumpController controller(folder, reader);
    reader.setController(&controller);
    MessageRecordListProvider::setCurrent(&controller);
    reader.clear();
    reader.setFMessageDBPath(folder + QStringLiteral("amessage.db"));
    reader.setFAddressBookDBPath(folder + QStringLiteral("acontact.db"));
    if (!reader.readSMSDB(2, 100, 1)) {
        std::fprintf(stderr, "%s: the reading was stopped\n", qPrintable(reader.FMessageDBPath()));
        return 1;
    }
    reader.setDataLoadedNormalMessage(true);

    const TMessageRecordDictionary& records = reader.GetMessageRecordList(0);
    const auto* sorted = reader.GetMessageIndexListSort(0);
    out << "conversations: " << (sorted ? sorted->size() : 0) << ", messages: " << records.size()
        << ", attachments: " << reader.AttachmentDictionary().size() << "\n";
    if (!sorted) return 0;
    for (const MessageManager::IndexSortEntry& entry : *sorted) {
        if (!only.isEmpty() && entry.MessageIndexRecordKey != only) continue;
        const TMessageIndexRecord& conversation = *entry.MessageIndexRecord;
        out << "\n== thread " << entry.MessageIndexRecordKey << "  " << conversation.DisplayName() << "  ("
            << conversation.GetMessageCounts(MessageTypeCode::AnyMessageMask | MessageTypeCode::Unset)
            << " messages)\n";
        QString key = conversation.FirstMessageRecordKey();
        for (qsizetype steps = records.size(); !key.isEmpty() && steps-- > 0;) {
            const TMessageRecordPtr record = records.value(key);
            if (!record) break;
            const bool sent = record->Direction() == DirectionCode::Sent;
            const QString who = sent ? QStringLiteral("me") : reader.GetContactNames(*record, 0, 60);
            out << QDateTime::fromSecsSinceEpoch(qint64(record->UnixTime())).toString(Qt::ISODate) << "  "
                << (sent ? "> " : "< ") << who << "  [" << MessageTypeCode::name(record->MessageType()) << "] ";
            if (!record->Subject().isEmpty()) out << "(" << record->Subject() << ") ";
            out << record->MSG();
            TAttachmentRecordPtr attachment;
            if (record->hasAttachment() &&
                reader.GetAttachmentRecord(record->AttachmentFullKey(), attachment))
                out << "  <" << attachment->value(QStringLiteral("attachmentpath")).toString() << ">";
            out << "\n";
            key = record->NextMessageRecordKey();
        }
    }
    return 0;
}
