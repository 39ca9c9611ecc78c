/*
 * Reads a Facebook download's Messenger data into a SQLite working database and into the manager's
 * in-memory lists. ReadFacebookBackup opens the connection, reads the plain download and then the
 * encrypted-message export, and commits. After a stop it rolls back and empties the lists instead,
 * then closes the connection. While reading_ is set, records go to linker_; outside a read,
 * AddMessageRecord files them directly. The backup type decides whether JSON text is repaired
 * before it is parsed.
 */
#include "messenger/MessengerMessageManager.h"

#include "messenger/JsonStringHelpers.h"
#include "model/ReadOnlyDatabase.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonParseError>

#include <sqlite3.h>

#ifndef PAVRONDEL_VERSION
#define PAVRONDEL_VERSION "0.0.0"
#endif

MessengerMessageManager::MessengerMessageManager() : shouldStop_(&Dispatch::isQuitting) {
    setMessageSource(MessageSourceCode::Messenger);
}

MessengerMessageManager::~MessengerMessageManager() { CloseDBMessage(); }

void MessengerMessageManager::clear() {
    MessageManager::clear();
    lastAdded_.reset();
}

// ---- working database connection --------------------------------------------------------

bool MessengerMessageManager::OpenDBMessage() {
    if (databaseMessage_) return true;
    QString path = FMessageDBPath();
    // A leading tilde becomes the home folder, so "~/x.db" turns into the home path followed by
    // "/x.db".
    if (path.startsWith(QLatin1Char('~'))) path = QDir::homePath() + path.mid(1);
    // The file is the unpacked template; a missing one is not made up here, so that every
    // write fails instead of filling a database without tables.
    if (path.isEmpty()) return false;
    // An opened archive's database is read back without touching it or its companions.
    if (openReadOnly_) {
        databaseMessage_ = ReadOnlyDatabase::open(path);
        return databaseMessage_ != nullptr;
    }
    if (sqlite3_open_v2(path.toUtf8().constData(), &databaseMessage_, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 may hand back a handle even when it fails, so the handle is closed
        // before the pointer is cleared.
        sqlite3_close(databaseMessage_);
        databaseMessage_ = nullptr;
        return false;
    }
    return true;
}

void MessengerMessageManager::CloseDBMessage() {
    if (!databaseMessage_) return;
    // Prepared statements are finalized first because sqlite3_close refuses a connection that
    // still has them. An open batch is rolled back so nothing half-written is committed.
    finalizeStatements();
    if (inBatch_) sqlite3_exec(databaseMessage_, "ROLLBACK", nullptr, nullptr, nullptr);
    inBatch_ = false;
    sqlite3_close(databaseMessage_);
    databaseMessage_ = nullptr;
}

// ---- checks -------------------------------------------------------------------------------

QString MessengerMessageManager::CheckMessageBackup(const QString& rootFolder) {
    // An empty root names no folder: nothing is looked for in the current folder.
    if (!rootFolder.isEmpty()) {
        // rootFolder is joined without a separator, so it must end with a slash. An HTML download
        // is recognised before the JSON folders are looked for.
        if (QFileInfo::exists(rootFolder + QStringLiteral("start_here.html")))
            return QStringLiteral(
                "The downloaded file is in HTML format. Please download a new file in JSON format, as Pavrondel "
                "only "
                "supports JSON files.");
        if (QFileInfo(rootFolder + QStringLiteral("your_facebook_activity/messages/")).isDir() ||
            QFileInfo(rootFolder + QStringLiteral("your_activity_across_facebook/messages/")).isDir())
            return QStringLiteral("");
    }
    return QStringLiteral("The filename of the zip file is like facebook-Username-2024-09-01-********.zip.");
}

bool MessengerMessageManager::CheckEncryptedMessageBackup(const QString& messagesFolder) {
    if (messagesFolder.isEmpty()) return false;
    // An inbox folder marks version 2, while loose JSON files directly in the folder mark version
    // 3.
    if (QFileInfo(messagesFolder + QStringLiteral("inbox")).isDir()) {
        FEncrypedMessageVersion_ = 2;
        return true;
    }
    // The search is top level only because no Subdirectories flag is given. A folder named like
    // x.json is skipped by the isDir test.
    QDirIterator it(messagesFolder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);  // hidden left out
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isDir() && info.suffix() == QLatin1String("json")) {
            FEncrypedMessageVersion_ = 3;
            return true;
        }
    }
    return false;
}

// ---- reading ------------------------------------------------------------------------------

bool MessengerMessageManager::ReadFacebookBackup(quint64, quint64, quint64 encryptedMessageVersion) {
    OpenDBMessage();
    reading_ = true;
    readFailed_ = false;
    stopped_ = false;
    lastAdded_.reset();
    skippedFiles_.clear();
    beginBatch();
    quint64 progress = 0;
    // The plain download is read first. If a stop is requested before a part begins, that part is
    // skipped through the short-circuit of &&.
    const bool plain = !stopRequested() && ReadFacebookBackupMessage(progress);
    // Version 2 goes to the V1 reader; any other value, 3 included, goes to V2.
    const bool encrypted =
        !stopRequested() && (encryptedMessageVersion == 2 ? ReadFacebookBackupEncryptedMessage_V1(progress)
                                                          : ReadFacebookBackupEncryptedMessage_V2(progress));
    if (stopped_) {
        // The rest of the download was never read: nothing of this read stays in the reader,
        // and its open batch goes (the batches committed before stay in the file, which is why
        // the file is not taken for a whole import).
        if (inBatch_ && databaseMessage_)
            sqlite3_exec(databaseMessage_, "ROLLBACK", nullptr, nullptr, nullptr);
        inBatch_ = false;
        dropBatch();
        linker_ = MessengerRecordLinker();
        clear();
    } else if (!readFailed_) {
        // A failed read skips the commit, and CloseDBMessage below then rolls back any batch that
        // is still open.
        commitBatch();
    }
    reading_ = false;
    linker_.finish(*this);
    lastAdded_.reset();
    CloseDBMessage();
    // Stopped wins over Failed, and Failed wins over Finished, so a read that failed and was then
    // stopped ends as Stopped.
    lastReadEnd_ = stopped_ ? ReadEnd::Stopped : readFailed_ ? ReadEnd::Failed : ReadEnd::Finished;
    // True only when at least one part found its folders and the read ran to its end. A download
    // with neither part gives false even when nothing failed.
    return (plain || encrypted) && lastReadEnd_ == ReadEnd::Finished;
}

bool MessengerMessageManager::stopRequested() {
    // The stop latches: once the test has said yes, later calls return true without asking again.
    if (!stopped_ && shouldStop_ && shouldStop_()) stopped_ = true;
    return stopped_;
}

bool MessengerMessageManager::ReadFacebookBackupMessage(quint64& progress) {
    // The client config rows are written before the root is checked, so they are present even when
    // only the encrypted part is read.
    AddToDB_Config(QStringLiteral("clientProductID"), QStringLiteral("17"));
    AddToDB_Config(QStringLiteral("clientProductBranchID"), QStringLiteral("2"));
    AddToDB_Config(QStringLiteral("clientVersion"), QStringLiteral(PAVRONDEL_VERSION));
    AddToDB_Config(QStringLiteral("clientPlatform"), QStringLiteral("2"));
    const QString root = FMessageBackupFolder_;
    if (root.isEmpty()) return false;  // no plain download chosen
    ReadFacebookBackup_profile_information();
    ReadFacebookBackup_connections_friends();
    bool found = false;
    for (const char* activity : {"your_activity_across_facebook", "your_facebook_activity"}) {
        const QString folder = root + QLatin1String(activity);
        if (!QFileInfo(folder).isDir()) continue;
        ReadFacebookBackup_activity(folder + QLatin1Char('/'), progress);
        found = true;
    }
    return found;
}

namespace {
// The entries of a folder by name (hidden ones included, links not followed); nothing when
// it cannot be listed.
std::optional<QFileInfoList> listFolder(const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return std::nullopt;
    // NoSymLinks keeps links out of the list, so no folder outside the download is read through
    // one.
    return dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}
}  // namespace

bool MessengerMessageManager::ReadFacebookBackupEncryptedMessage_V1(quint64& progress) {
    if (FEncryptedMessageBackupFolder_.isEmpty()) return false;
    const QString inbox = FEncryptedMessageBackupFolder_ + QStringLiteral("messages/inbox/");
    const std::optional<QFileInfoList> entries = listFolder(inbox);
    if (!entries) return false;
    // Each subfolder of the inbox is read as type 2. The stop is checked before each one, so a
    // stop skips the rest but the function still returns true.
    for (const QFileInfo& entry : *entries)
        if (entry.isDir() && !stopRequested())
            ReadFacebookBackup_thread_V1(inbox + entry.fileName() + QLatin1Char('/'), 2, progress);
    return true;
}

bool MessengerMessageManager::ReadFacebookBackupEncryptedMessage_V2(quint64& progress) {
    if (FEncryptedMessageBackupFolder_.isEmpty()) return false;
    const QString messages = FEncryptedMessageBackupFolder_ + QStringLiteral("messages/");
    const std::optional<QFileInfoList> entries = listFolder(messages);
    if (!entries) return false;
    // Each JSON file directly in messages/ is read as type 3, with its size passed along.
    // Subfolders and other files are passed over.
    for (const QFileInfo& entry : *entries)
        if (!entry.isDir() && entry.suffix() == QLatin1String("json") && !stopRequested())
            ReadFacebookBackup_thread_V2(messages + entry.fileName(), 3, progress, quint64(entry.size()));
    return true;
}

// ---- records in the list ------------------------------------------------------------------

bool MessengerMessageManager::AddMessageRecord(const TMessageRecordPtr& record,
                                               const TMessageIndexRecordPtr& conversation) {
    // The key is set before the record is stored, since the dictionary below files it under Key().
    record->setKey(GetMessageRecordKey(*record, false));
    lastAdded_ = record;
    // During a read, the record is only handed to the linker and the dictionary is not touched.
    if (reading_) {
        linker_.add(record, conversation);  // filed and linked once its rows are committed
        return true;
    }
    TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    conversation->LinkMessageRecord(records, record, true);
    record->setAddedToList(true);
    records.insert(record->Key(), record);
    return true;
}

QString MessengerMessageManager::GetContactNames(const TMessageRecord& record, quint64 formats,
                                                 quint64 lengthLimit) {
    const TMessageIndexRecordPtr conversation =
        GetMessageIndexList(record.DBTypeMain()).value(record.MessageIndexRecordKey());
    if (!conversation) return {};
    // A sent record gets all of the conversation's contact names; any other record gets only the
    // name for its account key.
    if (record.Direction() == DirectionCode::Sent) return conversation->GetContactNames(formats, lengthLimit);
    return conversation->GetContactName(record.MessageAccountRecordKey(), formats, lengthLimit);
}

// ---- JSON ---------------------------------------------------------------------------------

QJsonDocument MessengerMessageManager::getDictionaryFromBytes(const QByteArray& utf8, quint64 backuptype,
                                                              QJsonParseError* error) {
    QByteArray bytes;
    // Type 1 is repaired first and gives an empty document when the repair refuses it. Types 2 and
    // 3 are parsed as they come, and any other type gives an empty document.
    if (backuptype == 1) {
        std::optional<QByteArray> repaired = JsonStringHelpers::repairUtf8(utf8);
        if (!repaired) return {};
        bytes = std::move(*repaired);
    } else if (backuptype == 2 || backuptype == 3) {
        bytes = utf8;
    } else {
        return {};
    }
    // Empty bytes give an empty document without parsing. On this and the earlier early returns,
    // error is left as it was.
    if (bytes.isEmpty()) return {};
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (error) *error = parseError;
    return document;
}

QJsonDocument MessengerMessageManager::getDictionaryFromString(const QString& text, quint64 backuptype,
                                                               QJsonParseError* error) {
    return getDictionaryFromBytes(text.toUtf8(), backuptype, error);
}
