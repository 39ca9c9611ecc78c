/*
 * Copies the attachment of each chosen message, for every conversation on the step-3 list, into a
 * folder named after that conversation inside a chosen folder. run reads the host's rows and
 * message records on the main thread, then follows each conversation's message chain. For each
 * attachment, locate turns it into a file path and a name, and copyInto copies it under a free
 * name. copyInto writes to a temporary file through copyBytes and moves it into place without
 * replacing anything. While run is going, cut_ checks whether the work has been cut short, and
 * every copy step polls it between blocks. dispatchWriter runs the whole job on a worker and
 * reports back on the main thread.
 */
#include "output/AttachmentCopier.h"

#include "model/MessageChainGuard.h"
#include "model/ProgressRouter.h"
#include "model/TMimeChecker.h"
#include "output/SaveFileName.h"
#include "output/SaveSelectionStamps.h"
#include "output/SavedFilePlacement.h"
#include "output/saveAttachmentLoaders.h"
#include "output/saveWriterHost.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cerrno>

namespace {

// Message sources that locate handles by name; sources 1, 2, 5 and 6 are matched by number.
constexpr quint64 kiOSMessages = 0;
constexpr quint64 kMessenger = 3;
constexpr quint64 kAndroidMessages = 4;
constexpr quint64 kLoaderBar = 1;
// Message types 2 to 256: the messages the bar counts.
constexpr quint64 kCountedTypes = 510;
// Chunk size shared by the byte comparison and the copy loop.
constexpr qint64 kBlock = 64 * 1024;

// Text after the last '/': "a/b.jpg" gives "b.jpg", and "a/b/" gives an empty name.
QString lastComponent(const QString& path) { return path.section(QLatin1Char('/'), -1); }

// exists() follows a link, so a dangling link would look free; isSymLink makes it count as taken,
// so nothing is ever moved onto a link.
bool taken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Sizes are compared first; a file that cannot be opened counts as different, so the search for a
// free name just moves on.
bool sameBytes(const QString& a, const QString& b) {
    QFile left(a), right(b);
    if (!QFileInfo(b).isFile() || left.size() != right.size()) return false;
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly)) return false;
    while (!left.atEnd()) {
        const QByteArray one = left.read(kBlock);
        // An empty read before atEnd is a read error and ends with false instead of looping for
        // ever.
        if (one.isEmpty() || one != right.read(kBlock)) return false;
    }
    return right.atEnd();
}

// The Android name completed with the extension of its MIME type when it has none.
QString completedName(const QString& name, const QString& mime) {
    // The name is left as it is when there is no MIME type or it already has an extension.
    if (mime.isEmpty() || !TMimeChecker::extensionOf(name).isEmpty()) return name;
    quint64 type = 0;
    QString ext1, ext2;
    TMimeChecker::sharedInstance().GetMimeTypeDetails(QString(), mime, type, ext1, ext2);
    return name + ext1;
}

}  // namespace

AttachmentCopier::AttachmentCopier(saveWriterHost& host, saveAttachmentLoaders& loaders)
    : host_(host), loaders_(loaders) {}

// Every '/' is removed before the check, so "A/B" becomes "AB", and "./." becomes ".." and is
// refused; run skips an empty result.
QString AttachmentCopier::folderName(const QString& displayName) {
    QString name = displayName;
    name.remove(QLatin1Char('/'));
    if (name == QLatin1String(".") || name == QLatin1String("..")) return {};
    return name;
}

// A trailing '/' also gives an empty name, which run skips.
QString AttachmentCopier::fileName(const QString& name) {
    const QString last = lastComponent(name);
    if (last == QLatin1String(".") || last == QLatin1String("..")) return {};
    return last;
}

// Fills found with the file to copy and the name the copy should get; answers false when the
// loader fails or the source is not handled. Record names win over the loader's destination name
// where a record gives one.
bool AttachmentCopier::locate(quint64 source, const QString& key, Found& found) {
    TAttachmentRecordPtr record;
    QString path, destPath;
    switch (source) {
        case kiOSMessages:
            if (!loaders_.loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), key, record, path, destPath))
                return false;
            found = {path, lastComponent(destPath)};
            break;
        case 1:
        case 2:
            if (!loaders_.loadAttachmentiOSWhatsApp(source, key, true, record, path, destPath)) return false;
            found = {path, lastComponent(destPath)};
            break;
        case kAndroidMessages:
            if (!loaders_.GetAttachmentRecord(source, key, record) || !record) return false;
            found = {record->value(QStringLiteral("attachmentpath")).toString(),
                     completedName(record->value(QStringLiteral("orifilename")).toString(),
                                   record->value(QStringLiteral("mimetype")).toString())};
            break;
        case 5:
        case 6: {
            if (!loaders_.loadAttachmentAndroidWhatsApp(source, key, record, path, destPath)) return false;
            const QString mediaName =
                record ? record->value(QStringLiteral("media_name")).toString() : QString();
            found = {path, mediaName.isEmpty() ? lastComponent(destPath) : mediaName};
            break;
        }
        case kMessenger: {
            if (!loaders_.loadAttachmentMessenger(key, record, destPath)) return false;
            const QString original =
                record ? record->value(QStringLiteral("orifilename")).toString() : QString();
            found = {destPath, original.isEmpty() ? lastComponent(destPath) : original};
            break;
        }
        default:
            return false;
    }
    // Only a file is copied: a Messenger attachment may be a folder, a record may name a file
    // that never came.
    return QFileInfo(found.source).isFile();
}

// temporaryPath is set as soon as the file exists, so that copyInto can reuse it or remove it. On
// any failure the temporary file is deleted here.
bool AttachmentCopier::copyBytes(const QString& source, const QString& folder, QString& temporaryPath) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QFile out;
    const std::optional<QString> temporary = SavedFilePlacement::createTemporary(folder, out);
    if (!temporary) return false;
    temporaryPath = *temporary;
    qint64 written = 0;
    bool ok = true;
    while (ok && !in.atEnd()) {
        if (cut_ && cut_()) {
            ok = false;
            break;
        }
        const QByteArray block = in.read(kBlock);
        if (block.isEmpty()) {
            // An empty read is success only at the true end of the file with no error.
            ok = in.error() == QFileDevice::NoError && in.atEnd();
            break;
        }
        // Test limit: with a limit of 100000, the first 65536-byte block passes and the second
        // (131072 in all) fails. The write after it is then skipped by the &&.
        if (writeLimit_ >= 0 && written + block.size() > writeLimit_) ok = false;
        ok = ok && out.write(block) == block.size();
        written += block.size();
    }
    // Flush and close errors count as failure too, so a full disk is not reported as a copy.
    ok = ok && out.flush();
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok) QFile::remove(temporaryPath);
    return ok;
}

AttachmentCopier::Copy AttachmentCopier::copyInto(const QString& source, const QString& folder,
                                                  const QString& name) {
    const QString ext = TMimeChecker::extensionOf(name);
    // A leading dot starts a hidden name, not an extension.
    const bool hasExt = !ext.isEmpty() && name.size() > ext.size() + 1;
    const QString base = hasExt ? name.left(name.size() - ext.size() - 1) : name;
    const QString suffix = hasExt ? QLatin1Char('.') + ext : QString();
    QString temporaryPath;
    // Another writer may take the free name between the look and the move: then look again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString target;
        // The first free name wins, but a taken name whose file already holds the same bytes means
        // this attachment was copied before, and nothing more is written.
        for (qint64 n = 0;; ++n) {
            const QString candidate =
                folder + (n == 0 ? name : base + QLatin1Char('.') + QString::number(n) + suffix);
            if (!taken(candidate)) {
                target = candidate;
                break;
            }
            if (sameBytes(source, candidate)) {
                if (!temporaryPath.isEmpty()) QFile::remove(temporaryPath);
                return Copy::AlreadyThere;
            }
        }
        // The bytes are copied once; later attempts move the same temporary file.
        if (temporaryPath.isEmpty() && !copyBytes(source, folder, temporaryPath))
            return cut_ && cut_() ? Copy::Cut : Copy::Failed;
        if (cut_ && cut_()) {
            QFile::remove(temporaryPath);
            return Copy::Cut;
        }
        // EEXIST means another writer took the name after the look, so the search starts again, at
        // most 100 times. Any other error gives up.
        const int error = SavedFilePlacement::moveNoReplace(temporaryPath, target);
        if (error == 0) {
            // The temporary file was private while it was written; the copy is not.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
            return Copy::Copied;
        }
        if (error != EEXIST) break;
    }
    if (!temporaryPath.isEmpty()) QFile::remove(temporaryPath);
    return Copy::Failed;
}

AttachmentCopier::Result AttachmentCopier::run(const QString& chosenFolder) {
    Result result;
    const QString folder = SaveFileName::expandTilde(chosenFolder);
    const Dispatch::WorkCut watch;
    // The flag is sticky: once the watch reports a cut, result.cut stays true even if later checks
    // would not.
    cut_ = [&] { return result.cut = result.cut || watch.cut(); };
    // The lambda captures locals of run, so it is cleared on every return and can never be called
    // after run ends.
    struct Forget {
        std::function<bool()>& cut;
        ~Forget() { cut = nullptr; }
    } forget{cut_};
    int rows = 0;
    quint64 source = 0, dbType = 0;
    const TMessageRecordDictionary* records = nullptr;
    // Host state is only read on the main thread; records stays in use on this thread afterwards.
    Dispatch::mainSync([&] {
        rows = host_.step3ContactCount();
        source = host_.CurrentMessageSourceCopy();
        dbType = host_.CurrentDBTypeMainCopy();
        records = host_.GetMessageRecordList(source, dbType);
    });
    if (cut_()) return result;
    ProgressRouter& progress = ProgressRouter::sharedInstance();

    for (int row = 0; row < rows && !cut_(); ++row) {
        TMessageIndexRecordPtr conversation;
        QString displayName;
        Dispatch::mainSync([&] {
            conversation = host_.step3ContactAtRow(row);
            if (conversation) displayName = conversation->GetDisplayName();
        });
        if (cut_()) break;
        if (!conversation) continue;

        quint64 section = 1, share = 100;
        // After an iOS conversation's messages are read here, the records are fetched again. The
        // copying then uses section 2 with half the bar instead of section 1 with all of it.
        if (conversation->ReadMessageStatus() == 1 && source == kiOSMessages) {
            host_.readConversationMessages(conversation, 1, 50);
            Dispatch::mainSync([&] { records = host_.GetMessageRecordList(source, dbType); });
            section = 2;
            share = 50;
        }
        if (cut_()) break;

        const QString name = folderName(displayName);
        if (name.isEmpty()) continue;
        const QString conversationFolder = QDir(folder).filePath(name) + QLatin1Char('/');
        // Made only where nothing is, and never with missing parents: a folder that is not
        // there cannot hold copies and is reported, not listed.
        if (!QFileInfo(conversationFolder).isDir() &&
            (taken(conversationFolder.chopped(1)) || !QDir().mkdir(conversationFolder))) {
            ++result.failed;
            continue;
        }
        Dispatch::mainSync([&] {
            progress.setupProgressSection(section, share, 100, kLoaderBar);
            host_.showLoaderNote(QStringLiteral("Saving MMS from %1").arg(displayName));
        });
        // The folder is listed even when it ends up holding no copies.
        result.folders.append(conversationFolder.chopped(1));

        const TMessageRecordPtr first =
            records ? records->value(conversation->FirstMessageRecordKey()) : TMessageRecordPtr();
        const quint64 total = conversation->GetMessageCounts(kCountedTypes);
        // A zero total would divide by zero in the progress step below.
        if (!first || total == 0) continue;
        quint64 j = 0;
        // A chain that comes back to a message it has passed ends there.
        MessageChainGuard guard(conversation->Key());
        // The walk stops at a missing next record or when the guard sees a key a second time.
        for (TMessageRecordPtr message = first; message && !cut_() && guard.visit(message->Key());
             message = records->value(message->NextMessageRecordKey())) {
            if (!SaveSelectionStamps::messageChosen(*conversation, *message)) continue;
            ++j;
            // Only chosen messages advance j: 3 of 8 gives 3*100/8 = 37.
            progress.setProgressPos(section, double(std::min<quint64>(j * 100 / total, 100)), kLoaderBar);
            // The attachment is looked up and copied only while the work stands.
            if (cut_()) break;
            Found found;
            if (message->AttachmentFullKey().isEmpty() ||
                !locate(source, message->AttachmentFullKey(), found))
                continue;
            const QString copyName = fileName(found.name);
            if (copyName.isEmpty()) continue;
            // AlreadyThere and Cut are not counted as failures.
            if (copyInto(found.source, conversationFolder, copyName) == Copy::Failed) ++result.failed;
            if (cut_()) break;
        }
    }
    return result;
}

// host and loaders are held as raw pointers and must outlive the job. The QPointer skips the
// finish step if the dispatcher is gone, and a cut adds one to the failure count passed on.
saveDispatcher::Writer AttachmentCopier::dispatchWriter(saveDispatcher& dispatcher, saveWriterHost& host,
                                                        saveAttachmentLoaders& loaders) {
    QPointer<saveDispatcher> self(&dispatcher);
    saveWriterHost* writerHost = &host;
    saveAttachmentLoaders* attachmentLoaders = &loaders;
    return [self, writerHost, attachmentLoaders](const QString& path) {
        Dispatch::global([self, writerHost, attachmentLoaders, path] {
            AttachmentCopier copier(*writerHost, *attachmentLoaders);
            const Result result = copier.run(path);
            Dispatch::mainAsync([self, result, path] {
                if (self)
                    self->copyMessageToFile_ThreadFinish(result.folders, true, path,
                                                         result.failed + (result.cut ? 1 : 0));
            });
        });
    };
}
