#include "android/androidTransfer.h"

#include "android/AndroidMessageManager.h"
#include "android/LinkPhoneAcceptance.h"
#include "android/ReceivedFilePath.h"
#include "android/androidTransferHost.h"
#include "model/ProgressRouter.h"
#include "model/TemplateZip.h"
#include "platform/Dispatch.h"
#include "platform/NoFollow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

const QString androidTransfer::kReadingInProgress = QStringLiteral("Error: Reading Device in Progress");
const QString androidTransfer::kCreateDatabaseFailed = QStringLiteral("Error: Create Database Failed");
const QString androidTransfer::kReconnectError =
    QStringLiteral("Reconnect error, please restart Ossmerick on your phone");
const QString androidTransfer::kNonIncrementalBackup =
    QStringLiteral("Please choose a non-incremental backup file");
const QString androidTransfer::kRowNotStored = QStringLiteral("Error: Row Not Stored");
const QString androidTransfer::kInvalidFileName = QStringLiteral("Error: Invalid File Name");
const QString androidTransfer::kFileNotWritten = QStringLiteral("Error: File Not Written");
const QString androidTransfer::kPhoneGone =
    QStringLiteral("The phone's connection was lost before the transfer finished.");
const QString androidTransfer::kStoreNotReplaced =
    QStringLiteral("Error: The backup could not take the place of the earlier one");
const QString androidTransfer::kTransferNotPlaced =
    QStringLiteral("Error: The phone's messages could not take the place of the earlier ones");
const QString androidTransfer::kTransferNotStarted =
    QStringLiteral("Error: The transfer did not start, so nothing was stored");

namespace {

// The connection guide's bar and its one section.
constexpr quint64 kGuideBar = 5;
constexpr quint64 kRowSection = 1;

QString lastPathComponent(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 || path.size() == 1 ? path : path.mid(slash + 1);
}

// The entry itself: a folder given as "name/" would name what a link there leads to.
std::filesystem::path fsPath(const QString& path) { return NoFollow::itself(path); }

}  // namespace

androidTransfer::androidTransfer(androidTransferHost& host) : host_(host) {}

QString androidTransfer::storeFolderName(quint64 source) {
    return source == 6 ? QStringLiteral("WhatsApp Business") : QStringLiteral("WhatsApp");
}

void androidTransfer::dropIncoming() {
    incoming_.reset();
    const QString folder = host_.aDeviceIncomingDir();
    if (folder.isEmpty()) return;
    NoFollow::removeAll(folder);  // a link as a link
}

QString androidTransfer::receivingFolder() const {
    return incomingMessages_ ? incomingMessages_->staging->filesFolder() : QString();
}

void androidTransfer::dropIncomingMessages() {
    if (!incomingMessages_) return;
    // The handles on the transfer's databases are closed before their files go.
    if (AndroidMessageManager* manager = host_.mySMSAndroidMessageManager()) manager->clear();
    incomingMessages_->staging->discard();
    incomingMessages_.reset();
}

bool androidTransfer::placeIncomingMessages() {
    if (!incomingMessages_) return false;
    AndroidMessageManager* manager = host_.mySMSAndroidMessageManager();
    // Whole and closed before they move: the log is folded into the files, the handles let go.
    if (manager) {
        manager->checkpointDatabases();
        manager->clear();
    }
    const QString identity = incomingMessages_->sender.identity;
    // The same phone's WhatsApp stores stay beside its new messages; another phone's go with
    // the rest of what it brought.
    const bool samePhone = ownsTheData(identity);
    const QStringList keep =
        samePhone ? QStringList{storeFolderName(5), storeFolderName(6)} : QStringList();
    const bool placed = incomingMessages_->staging->putInPlace(keep);
    incomingMessages_.reset();
    if (placed) keepOnlyThisPhonesData(identity, Arrived::Messages);
    return placed;
}

bool androidTransfer::replaceStore(quint64 source) {
    const QString name = storeFolderName(source);
    const QString device = host_.aDeviceDataDir();
    const QString incoming = host_.aDeviceIncomingDir();
    if (device.isEmpty() || incoming.isEmpty()) return false;
    namespace fs = std::filesystem;
    const fs::path store = fsPath(device + name);
    const fs::path received = fsPath(incoming + name);
    const fs::path earlier = fsPath(incoming + name + QStringLiteral(".earlier"));
    std::error_code error;
    NoFollow::removeAll(earlier, error);
    fs::create_directories(fsPath(device), error);
    fs::create_directories(received, error);  // a backup of no files at all replaces the store too
    // Two renames within the data folder: the store in place is set aside, the backup moved in,
    // and the store put back should the second fail.
    const bool hadStore = NoFollow::exists(store);
    error.clear();
    if (hadStore) {
        fs::rename(store, earlier, error);
        if (error) return false;
    }
    fs::rename(received, store, error);
    if (error) {
        std::error_code ignored;
        if (hadStore) fs::rename(earlier, store, ignored);
        return false;
    }
    return true;
}

void androidTransfer::advanceRowProgress() {
    // Each row advances the guide's bar by one. The steps are handed to the main thread
    // without waiting for it and gathered into one report while the main thread is busy:
    // a round trip per row would cost more than the row's insert. Posted in order, they
    // reach the bar before anything the transfer later does on the main thread.
    if (pendingRowSteps_->fetch_add(1) != 0) return;
    Dispatch::mainAsync([pending = pendingRowSteps_] {
        if (const qint64 steps = pending->exchange(0))
            ProgressRouter::sharedInstance().setProgressInc(kRowSection, double(steps), kGuideBar);
    });
}

bool androidTransfer::takeDontClick() {
    if (holdsDontClick_.load()) return true;
    if (!host_.takeDontClickIfFree()) return false;
    holdsDontClick_.store(true);
    return true;
}

void androidTransfer::releaseDontClick() {
    if (holdsDontClick_.exchange(false)) host_.setDontClick(false);
}

void androidTransfer::keepOnlyThisPhonesData(const QString& identity, Arrived arrived, quint64 keptSource) {
    // One phone's data at a time: the window has one phone row, named after the phone that
    // transferred last, and offers what the working copies hold. A phone's later messages take
    // the place of its earlier ones and its backups of its earlier stores; another phone's data
    // replaces all of the earlier one's.
    if (!ownsTheData(identity)) {
        if (arrived == Arrived::Backup) {
            // The handles on the messages' databases are closed before their files go.
            if (AndroidMessageManager* manager = host_.mySMSAndroidMessageManager()) manager->clear();
            host_.CleanupBeforeAnotherPhone(keptSource);
        } else {
            host_.forgetTransferredSources();
        }
        dataOwner_ = identity;
    }
    // The record the row is named after when this data is shown.
    ownerFacts_ = host_.phoneFacts();
}

bool androidTransfer::holdsAnotherPhonesData(const QString& identity) const {
    return dataOwner_ && *dataOwner_ != identity;
}

void androidTransfer::giveTheRowBackToItsOwner(Sender& sender) {
    if (ownsTheData(sender.identity) || !ownerFacts_) return;
    // Only while the record still describes the sender: a phone that has shaken hands since
    // (another phone taking over) describes itself.
    const QMap<QString, QString> now = host_.phoneFacts();
    if (LinkPhoneAcceptance::identityOf(now) != LinkPhoneAcceptance::identityOf(sender.facts)) return;
    if (now != *ownerFacts_) {
        host_.setPhoneFacts(*ownerFacts_);
        sender.ownersFactsPutBack = *ownerFacts_;
    }
    const QString name = ownerFacts_->value(QStringLiteral("DEVICENAME"));
    Dispatch::mainSync([&] { host_.namePhoneRow(name.isEmpty() ? QStringLiteral("Android Device") : name); });
}

QString androidTransfer::backupStartResult(qint32 rowCount, qint32& resultType) {
    // The guide's bar is set up before the check, also for a start that is then refused.
    ProgressRouter::sharedInstance().setupProgressSection(kRowSection, 100, rowCount, kGuideBar);
    if (!takeDontClick()) {
        resultType = -1;
        return kReadingInProgress;
    }
    host_.setFConnectionStatus(4);
    host_.setFMessageSource(4);
    host_.setFCurrentFileName({});
    dropIncoming();  // a backup that waited for another key is given up
    dropIncomingMessages();  // a transfer the phone started over

    AndroidMessageManager* manager = host_.mySMSAndroidMessageManager();
    // The handles on the earlier databases are closed: they stay as they are, offered by the
    // row, until this transfer has finished. Its rows and files are gathered apart meanwhile.
    if (manager) manager->clear();
    auto staging = std::make_unique<TransferStaging>(host_.dataStorePath());
    bool opened = staging->begin() &&
                  host_.decompressZIP(TemplateZip::resourcePath(QStringLiteral("android")), staging->folder(), 0,
                                      0, TemplateZip::password(), 0);
    if (opened && manager) {
        manager->clear();
        manager->setFAddressBookDBPath(staging->databasePath(QStringLiteral("acontact.db")));
        manager->setFMessageDBPath(staging->databasePath(QStringLiteral("amessage.db")));
        opened = manager->OpenDBMessage();
        opened = manager->OpenDBAddressBook() && opened;
    } else {
        opened = false;
    }
    incomingMessages_ = IncomingMessages{std::move(staging), Sender{host_.phoneIdentity(), host_.phoneFacts(), {}}};
    if (!opened) {
        // Nothing can be received: the lock taken above goes back at once.
        dropIncomingMessages();
        releaseDontClick();
        resultType = -1;
        return kCreateDatabaseFailed;
    }
    resultType = 1;
    return {};
}

QString androidTransfer::backupStartWhatsappResult(qint32, qint32 messageSource, const QString& key,
                                                   const QString& databaseFileName, qint32& resultType) {
    // Like a messages transfer, a backup holds the window while its store is replaced and read,
    // so no reading, save or iPhone works on the same folder meanwhile.
    if (!takeDontClick()) {
        resultType = -1;
        return kReadingInProgress;
    }
    const quint64 source = messageSource == 3 ? 6 : 5;
    host_.setFMessageSource(source);
    host_.setFCurrentFileName({});
    host_.setFConnectionStatus(4);
    // The backup arrives in the incoming folder; the phone's folder and working copies stay as
    // they are until the backup has decrypted whole, the data of the phone before too.
    dropIncoming();
    dropIncomingMessages();
    IncomingBackup backup{
        source, lastPathComponent(databaseFileName), {}, Sender{host_.phoneIdentity(), host_.phoneFacts(), {}}};
    if (androidWhatsAppTransferTarget* manager = host_.whatsAppManager(source)) {
        backup.storeDatabaseFileName = manager->DatabaseFileName();
        manager->clear();
        manager->setDecryptKey64Digit(key);
        manager->setDatabaseFileName(backup.databaseFileName);
    }
    incoming_ = backup;
    resultType = 1;
    return {};
}

QString androidTransfer::SendTableStart2Result(qint32 tableType, bool checktabletype, qint32& resultType) {
    if (!receivesRows()) {
        resultType = -1;
        return kTransferNotStarted;
    }
    AndroidMessageManager* manager = host_.mySMSAndroidMessageManager();
    if (!manager) {
        resultType = -1;
        return kCreateDatabaseFailed;
    }
    // With the check the phone resumes the table it believes the program is still on.
    if (checktabletype && tableType != manager->CurrentTableType()) {
        resultType = -1;
        return kReconnectError;
    }
    manager->setCurrentTableType(tableType);
    resultType = 1;
    return {};
}

QString androidTransfer::SendTableRowResult(const STableCellBridgeList& cells, qint32& resultType) {
    if (!receivesRows()) {
        resultType = -1;
        return kTransferNotStarted;
    }
    advanceRowProgress();
    AndroidMessageManager* manager = host_.mySMSAndroidMessageManager();
    if (!manager || !manager->InsertDB(cells)) {
        // The phone must know: a row lost to a full disk is not a success.
        resultType = 0;
        return kRowNotStored;
    }
    resultType = 1;
    return {};
}

QString androidTransfer::writeReceivedFile(const std::optional<QString>& relative, bool makeFolders,
                                           Start start, QByteArrayView data, qint32& resultType) {
    // After a refused start (or once a transfer has ended) the only place left would be the
    // phone's folder the window reads.
    if (receivesNothing()) {
        resultType = -1;
        return kTransferNotStarted;
    }
    // A messages transfer's files are gathered apart until it has finished.
    QString folder = incomingMessages_ ? receivingFolder() : host_.aDeviceDataDir();
    if (relative && makeFolders && incoming_) {
        // The files of the backup's store go to the incoming folder.
        const QString clean = QDir::cleanPath(*relative);
        const QString store = storeFolderName(incoming_->source);
        if (clean == store || clean.startsWith(store + u'/')) folder = host_.aDeviceIncomingDir();
    }
    const std::optional<QString> path =
        relative && !folder.isEmpty() ? ReceivedFilePath::resolve(folder, *relative) : std::nullopt;
    if (!path) {
        resultType = 0;
        return kInvalidFileName;
    }
    host_.setFCurrentFileName(*path);

    bool ok = !makeFolders || QDir().mkpath(QFileInfo(*path).path());
    if (ok && start == Start::Fresh) NoFollow::removeAll(*path);
    QFile file(*path);
    ok = ok && file.open(QIODevice::WriteOnly | QIODevice::Append);
    ok = ok && file.write(data.data(), data.size()) == data.size();
    ok = ok && file.flush();
    file.close();
    if (!ok) {
        resultType = 0;
        return kFileNotWritten;
    }
    resultType = 1;
    return {};
}

QString androidTransfer::SendFileResult(const QString& uri, QByteArrayView data, qint32& resultType) {
    return writeReceivedFile(ReceivedFilePath::flatName(uri), false, Start::Fresh, data, resultType);
}

QString androidTransfer::SendFileChunkResult(const QString& uri, qint32 chunkindex, qint32,
                                             QByteArrayView data, qint32& resultType) {
    return writeReceivedFile(ReceivedFilePath::flatName(uri), false,
                             chunkindex == 1 ? Start::Fresh : Start::Append, data, resultType);
}

QString androidTransfer::SendFileChunk2Result(const QString& uri, qint32 chunkindex, qint32,
                                              QByteArrayView data, qint32& resultType) {
    return writeReceivedFile(ReceivedFilePath::relativePath(uri), true,
                             chunkindex == 1 ? Start::Fresh : Start::Append, data, resultType);
}

QString androidTransfer::finishSmsTransfer(bool allRowsSent, qint32& resultType) {
    // No messages transfer runs nor holds the window (its start was refused, or it has ended):
    // nothing was stored, and the phone must not hear that it was.
    const bool started = incomingMessages_ || holdsDontClick_.load();
    // A transfer the phone ended without all its rows is not whole: the earlier one stays.
    bool success = allRowsSent;
    QString error;
    if (incomingMessages_) {
        Sender sender = incomingMessages_->sender;
        if (!allRowsSent) {
            dropIncomingMessages();
        } else if (!placeIncomingMessages()) {
            success = false;
            error = kTransferNotPlaced;
        }
        if (!success) giveTheRowBackToItsOwner(sender);
    } else if (AndroidMessageManager* manager = host_.mySMSAndroidMessageManager()) {
        manager->checkpointDatabases();
    }
    // Only the transfer that took the lock hands it on: with success to the reading task,
    // which releases it when it ends; without, it is released here.
    if (holdsDontClick_.exchange(false))
        Dispatch::mainSync([&] { host_.finishADeviceThrift(success, error); });
    if (!started) {
        resultType = -1;
        return kTransferNotStarted;
    }
    // A transfer the phone ended without all its rows is answered as taken: the phone gave it up.
    resultType = error.isEmpty() ? 1 : -1;
    return error;
}

void androidTransfer::transferAbandoned() {
    if (incoming_ && holdsDontClick_.load()) {
        // Between the backup's start and its finish the reader holds the backup's name: it gets
        // back the one of the store in place (no reading runs while the transfer holds the lock).
        if (androidWhatsAppTransferTarget* manager = host_.whatsAppManager(incoming_->source))
            manager->setDatabaseFileName(incoming_->storeDatabaseFileName);
    }
    // What the phone sent of its messages goes; the earlier ones stay in place, offered by the
    // row as before, under the name of the phone that sent them.
    if (incomingMessages_) {
        Sender sender = incomingMessages_->sender;
        dropIncomingMessages();
        giveTheRowBackToItsOwner(sender);
    }
    if (incoming_) giveTheRowBackToItsOwner(incoming_->sender);
    dropIncoming();
    // The window must not stay locked for a phone that is not coming back; at the program's
    // end it is going itself.
    if (holdsDontClick_.exchange(false) && !Dispatch::isQuitting())
        Dispatch::mainSync([&] { host_.finishADeviceThrift(false, kPhoneGone); });
}

QString androidTransfer::BackupFinishResult(bool allRowsSent, qint32& resultType) {
    host_.setFConnectionStatus(5);
    const QString text = finishSmsTransfer(allRowsSent, resultType);
    Dispatch::mainSync([&] { host_.alertRestoreDefaultSMSApp(); });
    return text;
}

QString androidTransfer::backupFinishWhatsappResult(bool allRowsSent, const QString& retryKey,
                                                    qint32& resultType) {
    const quint64 source = host_.FMessageSource();
    if (source == 5 || source == 6) {
        androidWhatsAppTransferTarget* manager = host_.whatsAppManager(source);
        if (!manager) {
            releaseDontClick();
            resultType = -1;
            return {};
        }
        // A retry with another key comes after a failure gave the window back.
        if (!takeDontClick()) {
            resultType = -1;
            return kReadingInProgress;
        }
        if (!retryKey.isEmpty()) manager->setDecryptKey64Digit(retryKey);
        if (incoming_) manager->setDatabaseFileName(incoming_->databaseFileName);
        qint32 code = -1;
        QString text =
            manager->DecryptAndroidFiles(host_.aDeviceIncomingDir() + storeFolderName(source) + u'/', code);
        if (code == 1 && manager->DatabaseFileName().contains(QStringLiteral("increment"))) {
            code = -1;
            text = kNonIncrementalBackup;
        } else if (code == 1 && !replaceStore(source)) {
            code = -1;
            text = kStoreNotReplaced;
        }
        if (code == 1 && incoming_) {
            // Decrypted whole and in place: now, and not before, another phone's data goes
            // (the store just put in place stays), and the record describes the backup's phone
            // again if the earlier one's was put back at a failure.
            const Sender& sender = incoming_->sender;
            if (!sender.ownersFactsPutBack.isEmpty() && host_.phoneFacts() == sender.ownersFactsPutBack)
                host_.setPhoneFacts(sender.facts);
            keepOnlyThisPhonesData(sender.identity, Arrived::Backup, source);
        }
        if (code == 1) {
            dropIncoming();  // what is left of it: the store set aside
            // The lock goes on to the reading task, which releases it when it ends.
            holdsDontClick_.store(false);
            Dispatch::mainSync([&] { host_.finishADeviceThrift(allRowsSent, text); });
            host_.setFConnectionStatus(5);
            resultType = 1;
            return text;
        }
        // Not read: the store in place stays the one the window reads, under its own name. The
        // phone hears why, and so does the user; the window is free while the phone asks its
        // user for another key.
        if (incoming_) {
            manager->setDatabaseFileName(incoming_->storeDatabaseFileName);
            giveTheRowBackToItsOwner(incoming_->sender);
        }
        releaseDontClick();
        Dispatch::mainSync([&] {
            host_.ShowBoxLoader(text);
            host_.alertWhatsAppBackupFailed(text);
        });
        resultType = code;
        return text;
    }
    if (source == 4) {
        const QString text = finishSmsTransfer(allRowsSent, resultType);
        host_.setFConnectionStatus(5);
        return text;
    }
    // No start of a known source was taken: there is nothing to finish.
    resultType = -1;
    return kTransferNotStarted;
}
