/*
 * Sets up the iOS Messages reader, resets its lookup tables, manages its single SQLite connection,
 * and files message pieces and attachment rows. Every open first closes the connection already
 * held, and the destructor closes the last one. clear empties the base state and each table, and
 * the address-book change also drops the remembered person lookup.
 */
#include "iosmessages/SMSMessageManager.h"

#include "model/ReadOnlyDatabase.h"

#include <QDir>

#include <sqlite3.h>

// The reader is fixed to message source 0 from construction.
SMSMessageManager::SMSMessageManager() { setMessageSource(0); }

SMSMessageManager::~SMSMessageManager() { sqliteClose(); }

void SMSMessageManager::clear() {
    MessageManager::clear();
    ABMultiValueDictionary_.clear();
    ABPersonDictionary_.clear();
    ABPhoneLastFourDictionary_.clear();
    AddressToMultiValueID_.clear();
    addressBookChanged();
    HandleIDToAddressDictionary_.clear();
    ChatDictionary_mrmv1_.clear();
    ChatIdentifierToChatIDDictionary_mrmv1_.clear();
    messagePieces_.clear();
    madrid_attachment_.clear();
    MessageGuidToKeys_.clear();
    // The recoverable-message table is emptied but stays present once created.
    if (RecoverableMessageDictionary_mrmv1_) RecoverableMessageDictionary_mrmv1_->clear();
    ChatIDToMessageIndexRecordKeyDictionary_.clear();
}

namespace {

QString expandHome(const QString& path) {
    // "~" becomes the home folder and "~/x" the home folder plus "/x"; "~other" and all other
    // paths pass unchanged.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

}  // namespace

// Reading opens read-only: a read-write open of a database in write-ahead-log mode merges the
// log into the file and deletes it on the last close, which loses the deleted messages the
// log still holds and rewrites the folder the reader was given.
bool SMSMessageManager::sqliteOpen(const QString& path, ReadOnlyDatabase::Tables tables) {
    sqliteClose();
    // The connection is used by one thread at a time (the reading task), so SQLite need not
    // lock it around every call: that locking was a tenth of a whole read.
    database_ = ReadOnlyDatabase::open(expandHome(path), tables, SQLITE_OPEN_NOMUTEX);
    return database_ != nullptr;
}

bool SMSMessageManager::readCutShort() const { return ReadOnlyDatabase::cutShort(database_); }

bool SMSMessageManager::sqliteOpenForWriting(const QString& path) {
    sqliteClose();
    // Without SQLITE_OPEN_CREATE a missing file fails instead of being created.
    if (sqlite3_open_v2(expandHome(path).toUtf8().constData(), &database_, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // SQLite can hand back a handle even when the open fails; closing it here leaves no
        // connection open.
        sqliteClose();
        return false;
    }
    return true;
}

void SMSMessageManager::sqliteClose() {
    if (database_) sqlite3_close(database_);
    database_ = nullptr;
}

bool SMSMessageManager::addToMSGPieces(const QString& messageID, const QString& partID, const QString& piecesID,
                                       const QString& contentType, const QString& message,
                                       const QString& attachmentFile, const QString& attachmentFileExt1,
                                       const QString& attachmentFileExt2) {
    // operator[] creates the message's part table on its first piece; the same part id replaces
    // the earlier piece.
    messagePieces_[messageID].insert(partID, TMessagePiece{{QStringLiteral("rowid"), piecesID},
                                                          {QStringLiteral("content_type"), contentType},
                                                          {QStringLiteral("message"), message},
                                                          {QStringLiteral("attachment"), attachmentFile},
                                                          {QStringLiteral("attachmentfileext1"), attachmentFileExt1},
                                                          {QStringLiteral("attachmentfileext2"), attachmentFileExt2}});
    return true;
}

bool SMSMessageManager::addToMadridAttachment(const QString& guid, const QString& rowid, const QString& filename,
                                              const QString& mimeType) {
    // A later row with the same GUID replaces the earlier one.
    madrid_attachment_.insert(guid, QVariantHash{{QStringLiteral("rowid"), rowid},
                                                 {QStringLiteral("filename"), filename},
                                                 {QStringLiteral("mime_type"), mimeType}});
    return true;
}

QString SMSMessageManager::GetContactNames(const TMessageRecord& record, quint64 formats, quint64 lengthLimit) {
    const TMessageIndexRecordPtr conversation =
        GetMessageIndexList(record.DBTypeMain()).value(record.MessageIndexRecordKey());
    if (!conversation) return {};
    // A sent message (direction 1) with DataString1 set gets every participant's name; any other
    // gets only its own account's participant name.
    if (!record.DataString1().isEmpty() && record.Direction() == 1)
        return conversation->GetContactNames(formats, lengthLimit);
    return conversation->GetContactName(record.MessageAccountRecordKey(), formats, lengthLimit);
}
