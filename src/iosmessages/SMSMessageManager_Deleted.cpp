/*
 * Turns carved rows of the message database, given as text, into deleted message and handle
 * records, and files the ones that survive. DealWithSqliteJson parses a row and passes each
 * present cell to both the message and the handle fillers; the message filler keeps a tally on the
 * record of how many cells had a plausible type for their column. MessageRecordCheckV1 keeps the
 * message only if it has text, enough matches and few mismatches, and only if CheckTheObject finds
 * no twin already filed; when it is rejected, the same row is tried as a handle.
 * ProcessDeletedMessageRecords later walks the kept records in key order, gives each a
 * participant, and passes it on to AddMessageRecord_mrmv1.
 */
#include "iosmessages/SMSMessageManager.h"
#include "iosmessages/iOSDates.h"

#include "model/CarvedRowText.h"
#include "model/commonController.h"

#include <algorithm>

namespace {

const QString kMatch = QStringLiteral("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH");
const QString kMismatch = QStringLiteral("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH_NOT");
const QString kDeletedHandleID = QStringLiteral("DeletedMessage_HandleID");
// Kept in the shared settings, so virtual handle numbers keep counting up across calls.
const QString kVirtualHandleCounter = QStringLiteral("APP_CREATE_HANDLEID");

// Seconds from 1970-01-01 to 2001-01-01, where the phone's message dates count from.
using iOSDates::kAppleEpochOffset;

// A case-sensitive substring test, so one type text can set more than one of the flags below.
bool isType(const QString& type, const char* word) { return type.contains(QLatin1String(word)); }

quint64 counter(const TMessageRecord& record, const QString& key) {
    // A counter that was never set reads as 0.
    return record.GetAdditionalInfo(key, 0).toULongLong();
}

void count(TMessageRecord& record, bool matched) {
    const QString& key = matched ? kMatch : kMismatch;
    record.SetAdditionalInfo(key, counter(record, key) + 1);
}

}  // namespace

void SMSMessageManager::DealWithSqliteJson(const QString& sqliteJson) {
    const std::optional<CarvedRowText> row = CarvedRowText::parse(sqliteJson);
    if (!row) return;
    const TMessageRecordPtr message = std::make_shared<TMessageRecord>();
    message->setRecordVersion(1);
    message->setROWID(row->rowID);
    message->setDBTypeDetail(row->dbTypeDetail);
    const THandleRecordPtr handle = std::make_shared<THandleRecord>();
    handle->setDBTypeDetail(row->dbTypeDetail);
    // The handle candidate uses the row id as its key, the same id as the message candidate.
    handle->setKey(row->rowID);

    for (size_t i = 0; i < row->cells.size(); ++i) {
        const CarvedRowText::Cell& cell = row->cells[i];
        if (!cell.present) continue;
        // Columns are 1-based, so the first cell is column 1, which no case handles.
        MessageTableV1FillIn(*message, qint64(i + 1), cell.type, cell.value);
        HandleTableFillIn(*handle, qint64(i + 1), cell.type, cell.value);
    }

    // The message check stores a kept candidate itself.
    if (!MessageRecordCheckV1(*message, row->elementCount)) HandleRecordCheck(handle);
}

void SMSMessageManager::MessageTableV1FillIn(TMessageRecord& record, qint64 columnIndex,
                                             const QString& columnType, const QVariant& columnValue) {
    const bool isInt = isType(columnType, "INT");
    const bool isOne = isType(columnType, "ONE");
    const bool isZero = isType(columnType, "ZERO");
    const bool isNull = isType(columnType, "NULL");
    const bool isString = isType(columnType, "STRING");
    // Positions are the message table's columns in the generation with a handle table.
    switch (columnIndex) {
        case 2:  // guid
            if (isString) record.setGUID(columnValue.toString());
            count(record, isString);
            break;
        case 3:  // text
            if (isString) record.setMSG(columnValue.toString());
            count(record, isString);
            break;
        case 6:  // handle_id
            if (isInt || isOne || isZero)
                record.SetAdditionalInfo(kDeletedHandleID, QString::number(columnValue.toLongLong()));
            count(record, isInt || isOne || isZero);
            break;
        case 7:  // subject
            if (isString) record.setSubject(columnValue.toString());
            // For subject and the other nullable text columns, a NULL cell counts as a match even
            // though nothing is stored.
            count(record, isNull || isString);
            break;
        case 12:  // service
            if (isString && columnValue.toString() == QLatin1String("iMessage")) record.setDataBool1(true);
            count(record, isString);
            break;
        case 13:  // account
            count(record, isNull || isString);
            break;
        case 16:  // date: seconds, or nanoseconds in newer databases, since 2001
            if (isInt) {
                double seconds = columnValue.toDouble();
                // Values above 1e17 are taken as nanoseconds; for example, 700000000000000000
                // becomes 700000000 seconds before the epoch offset is added.
                if (seconds > 1e17) seconds /= 1e9;
                record.setUnixTime(seconds + kAppleEpochOffset);
            }
            count(record, isInt);
            break;
        case 22:  // is_from_me
            if (isInt || isOne || isZero) {
                // Passing true makes bit 1 decide the direction, so an INT value of 3 gives Sent
                // and 2 gives Received; ONE and ZERO cells carry their value in the type.
                const qint32 value = isInt ? qint32(columnValue.toLongLong()) : (isOne ? 1 : 0);
                record.setDirection(CheckMessageDirection(true, record, value));
            }
            count(record, isInt || isOne || isZero);
            break;
        case 35:  // cache_has_attachments: the placeholders of the attachments leave the text
            if ((isInt && columnValue.toLongLong() != 0) || isOne)
                record.setMSG(QString(record.MSG()).remove(QChar(0xFFFC)));
            count(record, isInt || isOne || isZero);
            break;
        case 36:  // cache_roomnames
            // A room name is kept only if it still has content after addressClean.
            if (isString && !addressClean(columnValue.toString()).isEmpty())
                record.setDataString1(columnValue.toString());
            count(record, isNull || isString);
            break;
        default:
            break;
    }
}

void SMSMessageManager::HandleTableFillIn(THandleRecord& handle, qint64 columnIndex,
                                          const QString& columnType, const QVariant& columnValue) {
    // Only string cells fill a handle, in columns 2 to 4.
    if (!isType(columnType, "STRING")) return;
    switch (columnIndex) {
        case 2:
            handle.setvalue(columnValue.toString());
            break;
        case 3:
            handle.setcountry(columnValue.toString());
            break;
        case 4:
            handle.setservice(columnValue.toString());
            break;
        default:
            break;
    }
}

bool SMSMessageManager::MessageRecordCheckV1(const TMessageRecord& record, qint64 columnCount) {
    // A row without text is rejected here, so the caller goes on to try it as a handle.
    if (record.MSG().isEmpty()) return false;
    // At least min(columnCount, 6) matches are needed; a 40-column row needs 6 and a 4-column row
    // needs 4, and more than 2 mismatches always reject.
    if (counter(record, kMatch) < quint64(std::min<qint64>(columnCount, 6)) || counter(record, kMismatch) > 2)
        return false;
    // A copy is filed, so the caller's record itself is never stored.
    const TMessageRecordPtr kept = std::make_shared<TMessageRecord>(record);
    kept->setKey(GetMessageRecordKey(*kept, false));
    if (!CheckTheObject(*kept)) return false;
    kept->setMessageType(MessageTypeCode::Text);
    GetMessageRecordList(1).insert(kept->Key(), kept);
    return true;
}

bool SMSMessageManager::HandleRecordCheck(const THandleRecordPtr& handle) {
    if (!handle || handle->DBTypeDetail() != DBTypeDetailCode::Unallocated) return false;
    const QString service = handle->service().toLower();
    if (service != QLatin1String("sms") && service != QLatin1String("imessage")) return false;
    const qsizetype countryLength = handle->country().size();
    // The country must be empty or exactly two characters long.
    if (countryLength != 0 && countryLength != 2) return false;
    const THandleRecordPtr known = HandleIDToAddressDictionary_.value(handle->Key());
    // A live handle under the same key is never replaced, but an earlier carved handle is
    // overwritten.
    if (known && known->DBTypeDetail() == DBTypeDetailCode::Live) return false;
    HandleIDToAddressDictionary_.insert(handle->Key(), handle);
    return true;
}

namespace {

// False when the list holds a twin of the candidate under the key: the same text, or the
// same link.
bool noTwinUnder(const TMessageRecordDictionary& list, const TMessageRecord& record, const QString& key) {
    // No held record means no twin; the same text is always a twin; otherwise a held record with a
    // link is a twin only when the links are equal, and one without a link never is.
    const TMessageRecordPtr held = list.value(key);
    if (!held) return true;
    if (held->MSG() == record.MSG()) return false;
    if (!held->URL().isEmpty()) return held->URL() != record.URL();
    return true;
}

}  // namespace

bool SMSMessageManager::CheckTheObject_NormalMessageList(const TMessageRecord& record,
                                                         const QString& messageKey) {
    return noTwinUnder(GetMessageRecordList(0), record, messageKey);
}

bool SMSMessageManager::CheckTheObject_DeletedMessageList(const TMessageRecord& record,
                                                          const QString& messageKey) {
    return noTwinUnder(GetMessageRecordList(1), record, messageKey);
}

bool SMSMessageManager::CheckTheObject(const TMessageRecord& record) {
    // Free blocks hold only rows that were deleted; unallocated space also holds images of
    // rows that are still live or already carved, so only those are compared.
    if (record.DBTypeDetail() != DBTypeDetailCode::Unallocated) return true;
    if (!record.GUID().isEmpty()) {
        // Every key filed under this GUID is checked in both the normal and the deleted list.
        for (const QString& key : MessageGuidToKeys_.value(record.GUID()))
            if (!CheckTheObject_NormalMessageList(record, key) ||
                !CheckTheObject_DeletedMessageList(record, key))
                return false;
    }
    const QString bare = GetMessageRecordKey(record, true);
    if (!CheckTheObject_NormalMessageList(record, QLatin1Char('1') + bare)) return false;
    if (!CheckTheObject_DeletedMessageList(record, QLatin1Char('4') + bare)) return false;

    TMessageRecordDictionary& deleted = GetMessageRecordList(1);
    const QString earlierKey = QLatin1Char('3') + bare;
    const TMessageRecordPtr earlier = deleted.value(earlierKey);
    if (!earlier) return true;
    // An earlier candidate with the same text wins. Otherwise the new one replaces it if it has
    // more matches or fewer mismatches: against an earlier 6/2, a new 7/2 replaces it and a new
    // 6/2 is rejected.
    if (earlier->MSG() == record.MSG()) return false;
    if (counter(record, kMatch) > counter(*earlier, kMatch) ||
        counter(record, kMismatch) < counter(*earlier, kMismatch)) {
        deleted.remove(earlierKey);
        return true;
    }
    return false;
}

void SMSMessageManager::ProcessDeletedMessageRecords() {
    // Runs only until the deleted records are marked as loaded.
    if (DataLoadedDeletedMessage()) return;
    TMessageRecordDictionary& deleted = GetMessageRecordList(1);
    // The loop iterates a copy because it removes rejected records from the live list.
    const TMessageRecordDictionary snapshot = deleted;
    // Carved rows come in no useful order; storing them by key keeps conversations and the
    // virtual handle ids the same from one run to the next.
    QStringList keys = snapshot.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        const TMessageRecordPtr record = snapshot.value(key);
        // Rows the phone lists as recently deleted are stored with their conversations already.
        if (record->DBTypeDetail() == DBTypeDetailCode::ListedRecoverable) continue;
        const TMessageAccountRecordPtr participant = std::make_shared<TMessageAccountRecord>();
        participant->setHandleID(record->GetAdditionalInfo(kDeletedHandleID, QString()).toString());
        if (!participant->HandleID().isEmpty()) {
            if (const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(participant->HandleID()))
                participant->addAddress(handle->value());
        }
        // Addresses are only added when a handle id exists, so this effectively catches records
        // with no handle id; the first one becomes "VIRTUALHANDLEID1" and the counter moves on to
        // 2.
        if (participant->Addresses().isEmpty() && participant->HandleID().isEmpty()) {
            commonController& settings = commonController::sharedInstance();
            const qint64 next = settings.getVar(kVirtualHandleCounter, qint64(1)).toLongLong();
            participant->setHandleID(QStringLiteral("VIRTUALHANDLEID%1").arg(next));
            settings.setVar(kVirtualHandleCounter, next + 1);
        }
        // Records that AddMessageRecord_mrmv1 rejects are dropped from the deleted list by their
        // key.
        if (!AddMessageRecord_mrmv1(record, participant)) deleted.remove(record->Key());
    }
}
