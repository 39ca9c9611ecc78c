/*
 * Each conversation row of the host's table goes into its own text file: run() reads the host's
 * settings once on the main thread, then for each row fetches the conversation there, writes a
 * byte order mark, header and blocks into a temporary file in the folder through write(), and
 * places the finished file under a free name. written_ is reset for each file, so the test limit
 * applies per file. Every step checks cut(), and once a cut is seen nothing further is begun.
 */
#include "output/TextFileWriter.h"

#include "model/MessageChainGuard.h"
#include "model/ProgressRouter.h"
#include "output/SaveFileName.h"
#include "output/SaveSelectionStamps.h"
#include "output/saveWriterHost.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// Compared with the host's message source, with a message's Direction(), and passed as the
// progress bar's number.
constexpr quint64 kiOSMessages = 0;
constexpr quint64 kIncoming = 2;
constexpr quint64 kLoaderBar = 1;
const QString kDatePattern = QStringLiteral("MMM d, yyyy HH:mm:ss");

}  // namespace

TextFileWriter::TextFileWriter(saveWriterHost& host) : host_(host) {}

QByteArray TextFileWriter::header(const QString& names) {
    // A 70-character "=" rule, the names after 28 spaces, the rule again, then an empty line.
    const QByteArray rule(70, '=');
    return rule + '\n' + QByteArray(28, ' ') + names.toUtf8() + '\n' + rule + "\n\n";
}

QByteArray TextFileWriter::block(bool incoming, const QString& names, const QString& date,
                                 const QString& subject, const QString& text) {
    // The subject gets a line of its own only when there is one; otherwise the text starts at
    // once.
    const QString body = subject.isEmpty() ? text : subject + QLatin1Char('\n') + text;
    return (incoming ? QStringLiteral("From %1 at %2\n%3\n\n") : QStringLiteral("Send To %1 at %2\n%3\n\n"))
        .arg(names, date, body)
        .toUtf8();
}

bool TextFileWriter::write(QFileDevice& file, const QByteArray& bytes) {
    // Checked before writing, so a refused write adds nothing: with a limit of 10 and 8 bytes
    // written, 3 more bytes (11) are refused whole.
    if (writeLimit_ >= 0 && written_ + bytes.size() > writeLimit_) return false;
    if (file.write(bytes) != bytes.size()) return false;
    written_ += bytes.size();
    return true;
}

TextFileWriter::Result TextFileWriter::run(const QString& chosenFolder) {
    Result result;
    const QString folder = SaveFileName::expandTilde(chosenFolder);
    // A main-thread call let go by the end leaves a hole (no names, no table row): from then on
    // nothing more is written or placed.
    const Dispatch::WorkCut watch;
    // Sticky: once a cut is seen it stays in result.cut, even if watch.cut() would answer
    // otherwise later.
    const auto cut = [&] { return result.cut = result.cut || watch.cut(); };
    int rows = 0;
    quint64 source = 0, dbType = 0, sender = 2;
    const TMessageRecordDictionary* records = nullptr;
    Dispatch::mainSync([&] {
        rows = host_.step3ContactCount();
        source = host_.CurrentMessageSourceCopy();
        dbType = host_.CurrentDBTypeMainCopy();
        sender = host_.senderInfoSetting();
        records = host_.GetMessageRecordList(source, dbType);
    });
    if (cut()) return result;
    // Any sender setting other than 0 or 1 adds addresses, e.g. sender 2 with source 0 gives
    // header format 3 and block format 16 + 3 = 19.
    const bool withAddresses = sender != 0 && sender != 1;
    const quint64 headerFormat = withAddresses ? 3 : 2;
    const quint64 blockFormat = (source == kiOSMessages ? 16 : 0) + (withAddresses ? 3 : 0);
    ProgressRouter& progress = ProgressRouter::sharedInstance();

    for (int row = 0; row < rows && !cut(); ++row) {
        TMessageIndexRecordPtr conversation;
        QString displayName, headerNames;
        Dispatch::mainSync([&] {
            conversation = host_.step3ContactAtRow(row);
            if (!conversation) return;
            displayName = conversation->GetDisplayName();
            headerNames = conversation->GetContactNames(headerFormat, 0);
        });
        if (cut()) break;
        // A row without a conversation is skipped silently, neither written nor counted as failed.
        if (!conversation) continue;

        quint64 section = 1, share = 100;
        // Reading the messages can change the record list and the names, so both are fetched
        // again, and the bar uses section 2 with half the share.
        if (conversation->ReadMessageStatus() == 1 && source == kiOSMessages) {
            host_.readConversationMessages(conversation, 1, 50);
            Dispatch::mainSync([&] {
                records = host_.GetMessageRecordList(source, dbType);
                headerNames = conversation->GetContactNames(headerFormat, 0);
            });
            section = 2;
            share = 50;
        }
        if (cut()) break;

        // Written beside its final name, so the move into place is a rename on one file system.
        QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".pavrondel-XXXXXX.part")));
        // A temporary file that cannot be made counts as failed; the next row is still tried.
        if (!file.open()) {
            ++result.failed;
            continue;
        }
        written_ = 0;
        // Only for the note shown: the name is chosen again when the file is moved, so the final
        // name can differ.
        const QString finalGuess =
            SaveFileName::GetFileNameNoConflict(folder, displayName, QStringLiteral(".txt"));
        Dispatch::mainSync([&] {
            progress.setupProgressSection(section, share, 100, kLoaderBar);
            host_.showLoaderNote(QStringLiteral("Saving: %1").arg(QFileInfo(finalGuess).fileName()));
        });

        // Short-circuits: after one failed write nothing more is written to this file.
        bool ok = write(file, QByteArrayLiteral("\xEF\xBB\xBF")) && write(file, header(headerNames));
        // With no record list there is no first message, so the loop never reads records.
        const TMessageRecordPtr first =
            records ? records->value(conversation->FirstMessageRecordKey()) : TMessageRecordPtr();
        // Every chosen message is written whatever its type; the count only scales the bar.
        const quint64 total = conversation->GetMessageCounts(SaveSelectionStamps::kEveryMessageMask);
        quint64 j = 0;
        // A chain that comes back to a message it has passed ends there.
        MessageChainGuard guard(conversation->Key());
        for (TMessageRecordPtr message = first; ok && !cut() && message && guard.visit(message->Key());
             message = records->value(message->NextMessageRecordKey())) {
            if (!SaveSelectionStamps::messageChosen(*conversation, *message)) continue;
            ++j;
            // Only chosen messages count, in whole percent: the third of 8 gives 300 / 8 = 37; no
            // count at all shows 100.
            const double position = total ? std::min<quint64>(j * 100 / total, 100) : 100;
            progress.setProgressPos(section, position, kLoaderBar);
            const QString names = host_.GetContactNames(source, *message, blockFormat, 0);
            ok = write(file,
                       block(message->Direction() == kIncoming, names,
                             message->GetDateTimeString(kDatePattern), message->Subject(), message->MSG()));
        }
        // A failed flush or an error on close fails the file, as a short write does.
        ok = ok && file.flush();
        file.close();
        ok = ok && file.error() == QFileDevice::NoError;
        if (cut()) break;  // the temporary file goes with `file`
        if (!ok) {
            ++result.failed;
            continue;  // the temporary file goes with `file`
        }
        const QString placed =
            SaveFileName::placeIntoFolder(file.fileName(), folder, displayName, QStringLiteral(".txt"));
        if (placed.isEmpty()) {
            ++result.failed;
            continue;
        }
        file.setAutoRemove(false);  // it now lives under its final name
        // Owner may read and write, group and others only read.
        QFile::setPermissions(placed, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
        result.files.append(placed);
    }
    return result;
}
