/*
 * Turns carved ZWAMESSAGE rows, parsed from text by CarvedRowText, into deleted message records.
 * DealWithSqliteJson passes each present cell, with its 1-based column position, to
 * MessageTableV1FillIn. That function maps known positions to record fields and scores whether
 * each cell's storage type fits the column. acceptDeletedRecord uses those scores, the Deleted
 * conversation list and checks against live records to reject noise, then lets deletedImages_
 * settle duplicate images of the same message. ProcessDeletedMessageRecords later types the
 * pending records in time order and links them into the Deleted conversation copies, using the
 * same parsing as the live reader.
 */
#include "whatsapp/WhatsappMessageManager.h"

#include "model/CarvedRowText.h"

#include <QCryptographicHash>

#include <algorithm>
#include <vector>

namespace {

// Fit counters are kept as AdditionalInfo entries on the record itself, under these two keys.
const QString kMatch = QStringLiteral("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH");
const QString kMismatch = QStringLiteral("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH_NOT");
const QString kStanzaID = QStringLiteral("StanzaID");

constexpr double kCoreDataEpochOffset = 978307200.0;

quint64 counter(const TMessageRecord& record, const QString& key) {
    return record.GetAdditionalInfo(key, 0).toULongLong();
}

// Adds 1 to the match counter when the cell's type fits its column, and to the mismatch counter
// otherwise. An absent counter starts from 0.
void count(TMessageRecord& record, bool matched) {
    const QString& key = matched ? kMatch : kMismatch;
    record.SetAdditionalInfo(key, counter(record, key) + 1);
}

}  // namespace

void WhatsappMessageManager::DealWithSqliteJson(const QString& sqliteJson) {
    const std::optional<CarvedRowText> row = CarvedRowText::parse(sqliteJson);
    if (!row) return;
    TMessageRecord record;
    record.setRecordVersion(1);
    // The row id and detail type come from the scanner and are later used to tell live images from
    // deleted rows.
    record.setROWID(row->rowID);
    record.setDBTypeDetail(row->dbTypeDetail);
    for (size_t i = 0; i < row->cells.size(); ++i) {
        const CarvedRowText::Cell& cell = row->cells[i];
        if (!cell.present) continue;
        // Cell positions are 1-based, matching the column positions handled in
        // MessageTableV1FillIn.
        MessageTableV1FillIn(record, qint64(i + 1), cell.type, cell.value);
    }
    // The return value is ignored; an accepted row has already been added to the Deleted records
    // by then.
    MessageRecordCheckV1(record, row->elementCount);
}

void WhatsappMessageManager::MessageTableV1FillIn(TMessageRecord& record, qint64 columnIndex,
                                                  const QString& columnType, const QVariant& columnValue) {
    // Any type name containing "INT" counts as an integer. SQLite's one and zero constants arrive
    // as ONE and ZERO.
    const bool isInt = columnType.contains(QLatin1String("INT"));
    const bool isOne = columnType == QLatin1String("ONE");
    const bool isZero = columnType == QLatin1String("ZERO");
    const bool isNull = columnType == QLatin1String("NULL");
    const bool isString = columnType == QLatin1String("STRING");
    const bool isFloat = columnType == QLatin1String("FLOAT");
    // A number column of ZWAMESSAGE kept as an entry: INT its value, ONE 1, ZERO nothing.
    const auto number = [&](const QString& key, bool nullMatches, bool zeroMatches) {
        if (isInt) record.SetAdditionalInfo(key, columnValue.toLongLong());
        if (isOne) record.SetAdditionalInfo(key, 1);
        count(record, isInt || isOne || (zeroMatches && isZero) || (nullMatches && isNull));
    };
    // An empty key stands for the message body. A string sets the value, while NULL only counts as
    // a fit.
    const auto text = [&](const QString& key) {
        if (isString) {
            if (key.isEmpty())
                record.setMSG(columnValue.toString());
            else
                record.SetAdditionalInfo(key, columnValue.toString());
        }
        count(record, isNull || isString);
    };
    // Positions are those of ZWAMESSAGE's columns in the messenger's Core Data store.
    switch (columnIndex) {
        case 12:
            number(QStringLiteral("GroupEventType"), false, true);
            break;
        case 13:
            // Any nonzero integer means sent.
            if (isInt)
                record.setDirection(columnValue.toLongLong() != 0 ? DirectionCode::Sent
                                                                  : DirectionCode::Received);
            if (isOne) record.setDirection(DirectionCode::Sent);
            if (isZero) record.setDirection(DirectionCode::Received);
            count(record, isInt || isOne || isZero);
            break;
        case 15:
            number(QStringLiteral("MessageStatus"), false, true);
            break;
        case 16:
            number(QStringLiteral("MessageType"), false, true);
            break;
        case 19:
            // Starred accepts both NULL and ZERO as a fit, GroupMember only NULL, and status, type
            // and group event only ZERO.
            number(QStringLiteral("Starred"), true, true);
            break;
        case 20:
            // SQLite keeps the integer 1 as a type of its own: the first chat's rows say ONE.
            if (isInt) record.setMessageIndexRecordKey(QString::number(columnValue.toLongLong()));
            if (isOne) record.setMessageIndexRecordKey(QStringLiteral("1"));
            count(record, isInt || isOne);
            break;
        case 21:
            number(QStringLiteral("GroupMember"), true, false);
            break;
        case 26:
            // The date is seconds from the Core Data epoch, whole or fractional, and gets the same
            // offset as live rows.
            if (isInt || isFloat) {
                record.setUnixTime(columnValue.toDouble());
                record.setUnixTime(record.UnixTime() + kCoreDataEpochOffset);
            }
            count(record, isInt || isFloat);
            break;
        case 28:
            text(QStringLiteral("FromJid"));
            break;
        case 32:
            text(QStringLiteral("StanzaID"));
            break;
        case 33:
            text(QString());
            break;
        case 34:
            text(QStringLiteral("ToJid"));
            break;
        // Positions not listed here touch neither the fields nor the counters, so a row can score
        // at most 12 matches.
        default:
            break;
    }
}

// Wraps a copy of the stack record in a shared pointer so that it can be kept.
bool WhatsappMessageManager::MessageRecordCheckV1(const TMessageRecord& record, qint64 columnCount) {
    return acceptDeletedRecord(std::make_shared<TMessageRecord>(record), columnCount);
}

bool WhatsappMessageManager::acceptDeletedRecord(const TMessageRecordPtr& record, qint64 columnCount) {
    // Rows without a body are never kept.
    if (record->MSG().isEmpty()) return false;
    // A row needs at least as many matches as it has elements, capped at 10, and at most 2
    // mismatches. Example: a row of 8 elements needs 8 matches, and one of 40 needs 10.
    if (counter(*record, kMatch) < quint64(std::min<qint64>(columnCount, 10)) ||
        counter(*record, kMismatch) > 2)
        return false;
    // The chat must be one of the session copies the message reader put in the Deleted list.
    if (!GetMessageIndexList(DBTypeMainCode::Deleted).contains(record->MessageIndexRecordKey())) return false;
    if (isLiveImage(*record)) return false;
    record->setKey(GetMessageRecordKey(*record, false));
    TMessageRecordDictionary& gathered = GetMessageRecordList(DBTypeMainCode::Deleted);
    // The offer can keep or reject the new record and can drop earlier records it replaces. The
    // dropped ones are removed before the new record is added.
    const WhatsappDeletedImages::Offer offer = deletedImages_.offer(record, deletedImageIdentities(*record), gathered);
    for (const QString& key : offer.dropped) gathered.remove(key);
    return offer.kept && AddMessageRecord(record);
}

bool WhatsappMessageManager::isLiveImage(const TMessageRecord& record) {
    // The scanner walks unallocated space byte by byte, live rows included, and free blocks
    // keep older images of rows that were rewritten since. The text of such an image need
    // not be the live one (a row that grew, a text the reader rewrote for display), so the
    // row id and the message id decide.
    if (record.DBTypeDetail() == DBTypeDetailCode::Unallocated &&
        GetMessageRecordList(DBTypeMainCode::Normal)
            .contains(GetMessageRecordKey(QStringLiteral("0"), record.ROWID(), DBTypeDetailCode::Live, false)))
        return true;
    const QString stanza = record.GetAdditionalInfo(kStanzaID).toString();
    if (stanza.isEmpty()) return false;
    // The stanza-id set is built once, from the Normal records present at the first call. Live
    // messages must therefore be read before the first carved row is checked.
    if (!liveStanzaIDs_) {
        liveStanzaIDs_.emplace();
        for (const TMessageRecordPtr& live : GetMessageRecordList(DBTypeMainCode::Normal)) {
            const QString id = live->GetAdditionalInfo(kStanzaID).toString();
            if (!id.isEmpty()) liveStanzaIDs_->insert(id);
        }
    }
    return liveStanzaIDs_->contains(stanza);
}

// Returns up to three identities that deletedImages_ uses to match images of one message: row id,
// stanza id and a content hash.
QStringList WhatsappMessageManager::deletedImageIdentities(const TMessageRecord& record) {
    QStringList identities;
    // A free block's image lost its row id to the block's header: the scanner numbers it.
    if (record.DBTypeDetail() == DBTypeDetailCode::Unallocated) identities << QStringLiteral("row:") + record.ROWID();
    const QString stanza = record.GetAdditionalInfo(kStanzaID).toString();
    if (!stanza.isEmpty()) identities << QStringLiteral("stanza:") + stanza;
    QCryptographicHash content(QCryptographicHash::Sha1);
    for (const QString& part :
         {record.MessageIndexRecordKey(), QString::number(record.Direction()), QString::number(record.UnixTime(), 'f', 3),
          record.GetAdditionalInfo(QStringLiteral("MessageType")).toString(),
          record.GetAdditionalInfo(QStringLiteral("FromJid")).toString(),
          record.GetAdditionalInfo(QStringLiteral("ToJid")).toString(), record.MSG()}) {
        content.addData(part.toUtf8());
        // A NUL byte after each field keeps field boundaries in the hash, so "ab" followed by "c"
        // differs from "a" followed by "bc".
        content.addData(QByteArrayView("\0", 1));
    }
    // The time enters the hash with 3 decimals, so times that differ only beyond a millisecond
    // hash the same.
    identities << QStringLiteral("content:") + QString::fromLatin1(content.result().toHex());
    return identities;
}

void WhatsappMessageManager::ProcessDeletedMessageRecords() {
    TMessageRecordDictionary& deleted = GetMessageRecordList(DBTypeMainCode::Deleted);
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Deleted);
    std::vector<TMessageRecordPtr> records;
    // Pending keys whose record was removed in the meantime are skipped.
    for (const QString& key : deletedImages_.takePending())
        if (const TMessageRecordPtr record = deleted.value(key)) records.push_back(record);
    // In time order each record joins its chain at the end; equal times go by key, so a scan
    // links the same way every time.
    std::sort(records.begin(), records.end(), [](const TMessageRecordPtr& a, const TMessageRecordPtr& b) {
        return a->UnixTime() != b->UnixTime() ? a->UnixTime() < b->UnixTime() : a->Key() < b->Key();
    });
    for (const TMessageRecordPtr& record : records) {
        const TMessageIndexRecordPtr conversation = conversations.value(record->MessageIndexRecordKey());
        if (!conversation) {
            // A record whose chat has no Deleted copy is removed from the Deleted records, not
            // linked.
            deleted.remove(record->Key());
            continue;
        }
        // Carved records are typed only here, once all their cells have been filled in.
        ParseMessageType_iOS(*record);
        ParseMessageIndexRecord_iOS(record, *conversation);
        ParseMessageTypeContent_iOS(*record);
        // Linking counted the deleted record as a text: it counts once, under its own type.
        if (record->MessageType() != MessageTypeCode::Text) {
            conversation->DecMessageCount(MessageTypeCode::Text);
            conversation->IncMessageCount(record->MessageType());
        }
    }
}
