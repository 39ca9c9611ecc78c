// pavrondel_messenger_import <data folder> [--plain <download folder or zip>]
//                            [--encrypted <folder holding the export's "messages/", or the export's zip>]
//                            [--read-back <working database>]
//
// Imports a Messenger download the way the window does: a zip is unpacked into the data
// folder ("facebook/facebook/" for the plain download, "facebook/encrypted/messages/" for
// the encrypted export), a folder is read in place; the download is checked, and the reader
// reads it into a copy of the empty "fbm" template that becomes "<data folder>/fbm.db" once
// the read is whole (a read cut short, the tool killed among others, leaves the "fbm.db"
// before as it was). Prints the conversations newest first, each with its messages in
// order; skipped files go to standard error. What is not a regular file (a named pipe) is skipped, never
// waited on. A choice that is neither a folder nor a zip file that unpacks whole (cut short, or a bomb past
// its budget) ends with its reason and exit code 1. With --read-back the working database given is read back
// as an opened archive's "fbmt.db" instead, against the --plain and --encrypted folders as they are.

#include "messenger/MessengerMessageManager.h"
#include "messenger/MessengerWorkingDatabase.h"
#include "model/MessageRecordListProvider.h"
#include "output/ArchiveReader.h"
#include "platform/CommandLineCheck.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

const char* const kUsage =
    "usage: pavrondel_messenger_import <data folder> [--plain <download folder or zip>]\n"
    "                                  [--encrypted <folder holding the export's \"messages/\", or the "
    "export's "
    "zip>]\n"
    "                                  [--read-back <working database>]\n";

class RecordLists : public MessageRecordListProvider {
public:
    explicit RecordLists(MessengerMessageManager& reader) : reader_(reader) {}
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        return source == MessageSourceCode::Messenger ? &reader_.GetMessageRecordList(dbTypeMain) : nullptr;
    }

private:
    MessengerMessageManager& reader_;
};

QString asFolder(const QString& path) {
    QString folder = QDir(path).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// The folder to read: the chosen folder itself, or the zip unpacked into `unpackInto`;
// nothing, with the reason on standard error, when the choice is neither a folder nor a zip
// file that unpacks (a named pipe is refused before anything waits on it).
std::optional<QString> bringIn(const QString& chosen, const QString& unpackInto, QTextStream& err) {
    const QFileInfo info(chosen);
    if (info.isDir()) return asFolder(chosen);
    if (!RegularFile::is(chosen)) {
        err << chosen << ": neither a folder nor a regular file\n";
        return std::nullopt;
    }
    const ArchiveReader::Unpacked unpacked =
        ArchiveReader::unpack(info.absoluteFilePath(), unpackInto, 0, 0, QByteArray(), 0);
    if (!unpacked.ok) {
        err << chosen << ": " << unpacked.error << "\n";
        return std::nullopt;
    }
    return unpackInto;  // the check decides whether what came out is usable
}

QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1String("\\n")); }

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck command(kUsage, {{"--plain", true}, {"--encrypted", true}, {"--read-back", true}});
    if (const int code = command.check(argc, argv); code >= 0) return code;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    QString dataFolder, plain, encrypted, readBack;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if ((arg == QLatin1String("--plain") || arg == QLatin1String("--encrypted") ||
             arg == QLatin1String("--read-back")) &&
            i + 1 < args.size()) {
            (arg == QLatin1String("--plain")       ? plain
             : arg == QLatin1String("--encrypted") ? encrypted
                                                   : readBack) = args.at(++i);
        } else if (arg.startsWith(QLatin1Char('-')) || !dataFolder.isEmpty()) {
            err << kUsage;
            return 2;
        } else {
            dataFolder = arg;
        }
    }
    if (dataFolder.isEmpty()) {
        err << kUsage;
        return 2;
    }
    const QString data = asFolder(dataFolder);
    QDir().mkpath(data);

    MessengerMessageManager reader;
    bool read = false;
    if (!readBack.isEmpty()) {
        if (!plain.isEmpty()) reader.setFMessageBackupFolder(asFolder(plain));
        if (!encrypted.isEmpty()) reader.setFEncryptedMessageBackupFolder(asFolder(encrypted));
        reader.setFMessageDBPath(QFileInfo(readBack).absoluteFilePath());
        read = reader.ReadMorvaxBackup(2, 50);
        if (!read) {
            err << "cannot read " << readBack << "\n";
            return 1;
        }
    }
    RecordLists lists(reader);
    MessageRecordListProvider::setCurrent(&lists);
    if (readBack.isEmpty() && !plain.isEmpty()) {
        const std::optional<QString> folder = bringIn(plain, data + QStringLiteral("facebook/facebook/"), err);
        if (!folder) return 1;
        const QString refused = MessengerMessageManager::CheckMessageBackup(folder.value_or(QString()));
        if (!refused.isEmpty()) {
            err << refused << "\n";
            return 1;
        }
        reader.setFMessageBackupPath(plain);
        reader.setFMessageBackupFolder(*folder);
    }
    if (readBack.isEmpty() && !encrypted.isEmpty()) {
        const QFileInfo info(encrypted);
        const QString folder =
            info.isDir() ? asFolder(encrypted) : data + QStringLiteral("facebook/encrypted/");
        if (!info.isDir() && !bringIn(encrypted, folder + QStringLiteral("messages/"), err)) return 1;
        if (!reader.CheckEncryptedMessageBackup(folder + QStringLiteral("messages/"))) {
            err << "The name of the folder or zip file is like messages(.zip).\n";
            return 1;
        }
        reader.setFEncryptedMessageBackupPath(encrypted);
        reader.setFEncryptedMessageBackupFolder(folder);
    }

    if (readBack.isEmpty()) {
        switch (MessengerWorkingDatabase::importDownload(reader, data, read)) {
            case MessengerWorkingDatabase::Outcome::Placed:
                break;
            case MessengerWorkingDatabase::Outcome::Stopped:
                err << "import stopped: " << MessengerWorkingDatabase::path(data) << " left as it was\n";
                break;
            case MessengerWorkingDatabase::Outcome::Failed:
                err << "import failed: " << MessengerWorkingDatabase::path(data) << " left as it was\n";
                break;
        }
    }
    reader.setDataLoadedNormalMessage(read);
    for (const QString& skipped : reader.SkippedFiles()) err << "skipped " << skipped << "\n";
    err.flush();

    const TMessageRecordDictionary& records = reader.GetMessageRecordList(0);
    const auto* sorted = reader.GetMessageIndexListSort(0);
    out << "conversations: " << (sorted ? sorted->size() : 0) << ", messages: " << records.size()
        << ", attachments: " << reader.AttachmentDictionary().size() << "\n";
    if (!sorted) return read ? 0 : 1;
    for (const MessageManager::IndexSortEntry& entry : *sorted) {
        const TMessageIndexRecord& conversation = *entry.MessageIndexRecord;
        out << "== " << entry.MessageIndexRecordKey << " \"" << conversation.DisplayName() << "\" "
            << conversation.MessageAccountRecordDictionary().size() << " participants"
            << (conversation.IndexType() == 2 ? " group" : "") << "\n";
        QString key = conversation.FirstMessageRecordKey();
        for (qsizetype steps = records.size(); !key.isEmpty() && steps-- > 0;) {
            const TMessageRecordPtr record = records.value(key);
            if (!record) break;
            const bool sent = record->Direction() == DirectionCode::Sent;
            out << QDateTime::fromSecsSinceEpoch(qint64(record->UnixTime()), Qt::UTC)
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                << (sent ? " > me" : " < ") << (sent ? QString() : reader.GetContactNames(*record, 0, 100))
                << " [" << MessageTypeCode::name(record->MessageType()) << "]";
            if (!record->MSG().isEmpty()) out << " " << oneLine(record->MSG());
            const QVariantMap reactions =
                record->GetAdditionalInfo(QStringLiteral("MessageReaction")).toMap();
            if (!reactions.isEmpty()) {
                QStringList parts;
                for (auto it = reactions.cbegin(); it != reactions.cend(); ++it)
                    parts << it.key() + QLatin1Char(' ') + QString::number(it.value().toLongLong());
                out << " {" << parts.join(QStringLiteral(", ")) << "}";
            }
            TAttachmentRecordPtr attachment;
            if (record->hasAttachment() &&
                reader.GetAttachmentRecord(record->AttachmentFullKey(), attachment))
                out << " <" << attachment->value(QStringLiteral("attachmentpath")).toString() << ">";
            out << "\n";
            key = record->NextMessageRecordKey();
        }
    }
    return read ? 0 : 1;
}
