// pavrondel_ios_attachments <folder> [--resolution DPI]
//
// Reads "sms.db" of a folder with the iOS Messages reader in read mode 0 (as pavrondel_ios_dump
// does), takes the folder as the working folder of an own archive, and asks the window's
// attachment loader for every attachment, conversation by conversation (newest first) and
// message by message; for each file found it asks for the preview at the resolution (default
// 72 dpi). Previews are written into the folder. One tab-separated line per attachment:
// key, YES/NO, path, destPath, YES/NO for the preview (NO when not asked), preview path.

#include "iosmessages/SMSMessageManager.h"
#include "conversation/attachments/AttachmentLoaders.h"
#include "model/MessageRecordListProvider.h"
#include "platform/CommandLineCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Printed to standard output for --help and to standard error, with exit code 2, for any bad
// command line.
const char* const kUsage =
    "usage: pavrondel_ios_attachments <folder> [--resolution DPI]\n"
    "  reads <folder>/sms.db and prints, for every attachment: key, YES/NO, path, destPath,\n"
    "  YES/NO for the preview and its path (tab-separated); previews are written into the folder\n"
    "  --resolution DPI   the resolution of the previews (default 72)\n";

class ToolController : public ReaderControllerInterface, public MessageRecordListProvider {
public:
    ToolController(QString folder, SMSMessageManager& reader) : folder_(std::move(folder)), reader_(reader) {}
    // For the folder "/data/backup/" the relative form is "backup/", and the full form is the
    // folder itself.
    QString getDeviceTypeDataDir(bool relativeOnly) override {
        return relativeOnly ? QDir(folder_).dirName() + QLatin1Char('/') : folder_;
    }
    TSearchResultDictionary* SearchResultDictionary() override { return &results_; }
    // Only Messages records are served; any other source gets nullptr.
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        return source == MessageSourceCode::iOSMessages ? &reader_.GetMessageRecordList(dbTypeMain) : nullptr;
    }

private:
    QString folder_;
    SMSMessageManager& reader_;
    TSearchResultDictionary results_;
};

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(kUsage, {{"--resolution", true}});
    // A non-negative code means the check has already decided the outcome; a negative one lets
    // parsing go on.
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    // Drops the program name so that only the user's arguments are scanned.
    args.removeFirst();
    QString folder;
    double resolution = 72;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        }
        // A trailing "--resolution" with no value fails this test and is then rejected by the
        // option check below.
        if (arg == QLatin1String("--resolution") && i + 1 < args.size()) {
            bool ok = false;
            resolution = args.at(++i).toDouble(&ok);
            // Accepts values above 0 up to 10000. The negated comparison also rejects NaN, and "0"
            // or "20000" end with code 2.
            if (!ok || !(resolution > 0) || resolution > 10000) {
                err << kUsage;
                return 2;
            }
            continue;
        }
        // An unknown option or a second folder is rejected.
        if (arg.startsWith(u'-') || !folder.isEmpty()) {
            err << kUsage;
            return 2;
        }
        folder = arg;
    }
    if (folder.isEmpty()) {
        err << kUsage;
        return 2;
    }
    folder = QDir(folder).absolutePath();
    // File names are appended directly below, so the folder must end in a slash.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');

    auto reader = std::make_shared<SMSMessageManager>();
    ToolController controller(folder, *reader);
    reader->setController(&controller);
    MessageRecordListProvider::setCurrent(&controller);
    reader->clear();
    reader->readSettingsiDevice();
    reader->setFMessageDBPath(folder + QStringLiteral("sms.db"));
    reader->setFAddressBookDBPath(folder + QStringLiteral("AddressBook.sqlitedb"));
    reader->setFAddressBookImagesDBPath(folder + QStringLiteral("AddressBookImages.sqlitedb"));
    // Only the address book is read, and only when it exists; the images database path is set but
    // not read.
    if (QFileInfo::exists(reader->FAddressBookDBPath())) reader->readAddressBook(1, 10, 1);
    reader->setMessageReadModeVersion(0);
    // Read mode 0 loads the whole database in one call; a failure ends the program with code 1.
    if (!reader->readSMSDB_mrmv1(2, 90, 1)) {
        err << "cannot read " << reader->FMessageDBPath() << "\n";
        return 1;
    }
    reader->setDataLoadedNormalMessage(true);

    // The folder stands for the working folder of an own archive (history cell type 8).
    AttachmentLoaders::Host host;
    // Hands the loaders this reader for Messages and nothing for any other source.
    host.reader = [reader](quint64 source) -> std::shared_ptr<MessageManager> {
        return source == MessageSourceCode::iOSMessages ? reader : nullptr;
    };
    host.getCurrentSource = [] { return quint64(8); };
    // The lambdas capture the folder by value, so they do not depend on local variables of main.
    host.currentHistoryPath = [folder] { return folder; };
    host.getDeviceTypeDataDir = [folder] { return folder; };
    host.backupFiles = [] { return nullptr; };
    AttachmentLoaders loaders(std::move(host));

    // A null sort list is replaced by an empty one, so nothing is printed and the exit code is 0.
    const auto* sorted = reader->GetMessageIndexListSort(0);
    const TMessageRecordDictionary& records = reader->GetMessageRecordList(0);
    for (const MessageManager::IndexSortEntry& entry : sorted ? *sorted : MessageManager::IndexSortList()) {
        QString key = entry.MessageIndexRecord->FirstMessageRecordKey();
        // Walks the conversation's chain of message keys. The step limit, the number of records,
        // ends a key cycle, and the walk also stops at an empty key or a missing record.
        for (qsizetype steps = records.size(); !key.isEmpty() && steps-- > 0;) {
            const TMessageRecordPtr record = records.value(key);
            if (!record) break;
            if (record->hasAttachment()) {
                TAttachmentRecordPtr attachment;
                QString path;
                QString destPath;
                const QString attachmentKey = record->AttachmentFullKey();
                const bool found = loaders.loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), attachmentKey,
                                                                attachment, path, destPath);
                // Stays NO when the attachment was not found, since a preview is only asked for a
                // found file.
                bool previewed = false;
                QString preview;
                if (found) {
                    // Without an attachment record the MIME type is empty.
                    const QString mime =
                        attachment ? attachment->value(QStringLiteral("mimetype")).toString() : QString();
                    previewed = loaders.loadAttachmentPreview(path, destPath, mime, preview, resolution);
                }
                // One line is printed for every message with an attachment, found or not, so path,
                // destPath and the preview path may be empty.
                out << attachmentKey << '\t' << yesNo(found) << '\t' << path << '\t' << destPath << '\t'
                    << yesNo(previewed) << '\t' << preview << '\n';
            }
            key = record->NextMessageRecordKey();
        }
    }
    return 0;
}
