// pavrondel_android_dump <data folder> [conversation key]
//
// Reads "amessage.db" and "acontact.db" of a data folder (received files below its
// "device/") with the Android reader and prints the conversations, newest first, each with
// its messages in order.

#include "android/AndroidMessageManager.h"
#include "model/MessageRecordListProvider.h"
#include "platform/CommandLineCheck.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTextStream>

namespace {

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
        "  reads amessage.db and acontact.db of the folder (only reads them) and prints the conversations\n");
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

    AndroidMessageManager reader;
    DumpController controller(folder, reader);
    reader.setController(&controller);
    MessageRecordListProvider::setCurrent(&controller);
    reader.clear();
    reader.setFMessageDBPath(folder + QStringLiteral("amessage.db"));
    reader.setFAddressBookDBPath(folder + QStringLiteral("acontact.db"));
    reader.readSMSDB(2, 100, 1);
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
