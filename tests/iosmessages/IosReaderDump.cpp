/*
 * Renders everything a finished SMSMessageManager read holds as one UTF-8 text, one line per item,
 * prefixed by a tag such as "rec", "conv" or "att". Every table keyed by string is walked through
 * sortedKeys, so the text never depends on a hash's iteration order. Nested QVariant values go
 * through variantText, which applies the same rule at every level. The sections follow a fixed
 * order: owner ids, handles, chat keys and guid lookups, then records and conversations for
 * database 0 and then database 1, and attachments last.
 */
#include "IosReaderDump.h"

#include "iosmessages/SMSMessageManager.h"

#include <QDate>
#include <QStringList>
#include <QTextStream>

namespace {

// Copies the keys and sorts them (case-sensitive, QStringList's default), so two runs over equal
// contents list the same keys in the same order.
template <typename Hash>
QStringList sortedKeys(const Hash& hash) {
    QStringList keys = hash.keys();
    keys.sort();
    return keys;
}

// Fixed six decimals keep doubles from printing at a shortest or default precision; for example
// 1.5 becomes "1.500000" and 0.1 becomes "0.100000".
QString number(double value) { return QString::number(value, 'f', 6); }

// Nested values in a fixed order: hashes and maps by key, lists in their own order.
QString variantText(const QVariant& value) {
    // Output is built recursively: containers print braces or brackets with ';' between items, and
    // leaves print a typed scalar.
    switch (value.typeId()) {
        // Hash entries are sorted by key first; for example {"b": 2, "a": 1} prints as
        // "{a=int:1;b=int:2}".
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            QStringList parts;
            for (const QString& key : sortedKeys(hash))
                parts << key + QLatin1Char('=') + variantText(hash.value(key));
            return QLatin1Char('{') + parts.join(QLatin1Char(';')) + QLatin1Char('}');
        }
        // A QVariantMap already iterates in key order, so it needs no sort and prints like a hash.
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            QStringList parts;
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                parts << it.key() + QLatin1Char('=') + variantText(it.value());
            return QLatin1Char('{') + parts.join(QLatin1Char(';')) + QLatin1Char('}');
        }
        // A QStringList converts to a list of string variants, so ["x","y"] prints as
        // "[QString:x;QString:y]".
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            QStringList parts;
            for (const QVariant& item : value.toList()) parts << variantText(item);
            return QLatin1Char('[') + parts.join(QLatin1Char(';')) + QLatin1Char(']');
        }
        // Bytes are printed as lowercase hex; for example the two bytes 0x01 0xFF print as
        // "bytes:01ff".
        case QMetaType::QByteArray:
            return QStringLiteral("bytes:") + QString::fromLatin1(value.toByteArray().toHex());
        // Doubles go through number() rather than toString(), so their precision is fixed as well.
        case QMetaType::Double:
            return number(value.toDouble());
        // The type name prefix keeps values that print alike apart, such as int 1 ("int:1") and
        // string "1" ("QString:1"). A variant with no type prints as "null:" followed by its empty
        // text.
        default:
            return QString::fromLatin1(value.typeName() ? value.typeName() : "null") + QLatin1Char(':') +
                   value.toString();
    }
}

}  // namespace

// Writes into a QString through a QTextStream, flushes it, and returns the result encoded as
// UTF-8.
QByteArray IosReaderDump::text(SMSMessageManager& reader) {
    QString buffer;
    QTextStream out(&buffer);
    // Owner ids are indexed positions, so they print in index order and need no sorting.
    for (qsizetype i = 0; i < reader.MyIDCount(); ++i)
        out << "myid " << i << ' ' << reader.GetMyID(i) << '\n';
    for (const QString& key : sortedKeys(reader.HandleIDToAddressDictionary()))
        out << "handle " << key << ' ' << reader.HandleIDToAddressDictionary().value(key)->value() << '\n';
    for (const QString& key : sortedKeys(reader.ChatIDToMessageIndexRecordKeyDictionary()))
        out << "chatkey " << key << ' ' << reader.ChatIDToMessageIndexRecordKeyDictionary().value(key)
            << '\n';
    // A guid's keys keep their list order and are joined with commas.
    for (const QString& key : sortedKeys(reader.MessageGuidToKeys()))
        out << "guid " << key << ' ' << reader.MessageGuidToKeys().value(key).join(u',') << '\n';
    // Database 0 and database 1 are dumped one after the other, each with its records first and
    // then its conversations.
    for (quint64 db : {0, 1}) {
        const TMessageRecordDictionary& records = reader.GetMessageRecordList(db);
        for (const QString& key : sortedKeys(records)) {
            const TMessageRecord& r = *records.value(key);
            // One '|'-separated line per record. The five booleans from DataBool1 through
            // AddedToList are written with no separator between them, so they appear as a run of
            // digits such as "10110". Both times pass through number().
            out << "rec " << db << ' ' << key << '|' << r.Key() << '|' << r.ROWID() << '|' << r.MSG() << '|'
                << r.Subject() << '|' << r.Direction() << '|' << r.MessageType() << '|'
                << number(r.UnixTime()) << '|' << number(r.UnixTimeDelivered()) << '|'
                << r.MessageAccountRecordKey() << '|' << r.MessageIndexRecordKey() << '|'
                << r.PreMessageRecordKey() << '|' << r.NextMessageRecordKey() << '|' << r.MyIDIndex() << '|'
                << r.AttachmentFullKey() << '|' << r.DBTypeDetail() << '|' << r.SelectVersion() << '|'
                << r.RecordVersion() << '|' << r.CellKey() << '|' << r.DataBool1() << r.DataBool2()
                << r.CanEdit() << r.DisplayInIndex() << r.AddedToList() << '|' << r.ContentType() << '|'
                << r.URL() << '|' << r.GUID() << '|' << r.DataString1() << '|' << r.DataInteger1() << '|'
                << r.hasAdditionalInfo();
            // The additional-info field is appended only when the record has one, so lines of
            // records without it end at hasAdditionalInfo.
            if (const auto info = r.AdditionalInfo()) out << '|' << variantText(*info);
            out << '\n';
        }
        const TMessageIndexRecordDictionary& conversations = reader.GetMessageIndexList(db);
        for (const QString& key : sortedKeys(conversations)) {
            const TMessageIndexRecord& c = *conversations.value(key);
            out << "conv " << db << ' ' << key << '|' << c.Key() << '|' << c.FirstMessageRecordKey() << '|'
                << c.LastMessageRecordKey() << '|' << c.LastMessageRecordDisplayKey() << '|'
                << c.DisplayName() << '|' << c.IndexType() << '|' << c.IconFileName() << '|'
                << c.IconResourceKey() << '|' << c.MessageSource() << '|' << c.DBTypeMain() << '|'
                << c.ReadMessageStatus() << '|' << c.DataString2() << '|' << c.DataString3() << '|' << c.MSG()
                << '|' << c.UnixTime() << '|' << c.MMSCountInTable() << '|' << c.FDataInteger1() << '|'
                << c.FDataInteger2() << '\n';
            // Participants in the order they were added, which the views show.
            for (const TMessageAccountRecordPtr& participant : c.MessageAccountRecordDictionary().values()) {
                // Participant lines are indented under their conversation. The person part is
                // "key/first name", or empty when there is no address-book record.
                const TMessageAccountRecord& a = *participant;
                out << "  part " << a.Key() << '|' << a.Addresses().join(u',') << '|' << a.HandleID() << '|'
                    << a.AppAdd() << '|'
                    << (a.ABPersonRecord()
                            ? a.ABPersonRecord()->Key() + QLatin1Char('/') + a.ABPersonRecord()->FirstName()
                            : QString())
                    << '\n';
            }
            // Probes each of the 16 single-bit masks and prints only nonzero counts; for example a
            // count of 4 under mask 8 prints "count 3 4".
            for (int bit = 0; bit < 16; ++bit)
                if (const quint64 n = c.GetMessageCounts(quint64(1) << bit))
                    out << "  count " << bit << ' ' << n << '\n';
            // Days are walked in the dictionary's own order with ISO date keys. Date() prints with
            // no decimals and DateTime() with six.
            for (auto it = c.daysDictionary().cbegin(); it != c.daysDictionary().cend(); ++it)
                out << "  day " << it.key().toString(Qt::ISODate) << '|' << it.value()->Key() << '|'
                    << QString::number(it.value()->Date(), 'f', 0) << '|' << number(it.value()->DateTime())
                    << '|' << it.value()->StartMessageRecordKey() << '|' << it.value()->MessageCount() << '|'
                    << it.value()->ExistMMS() << '\n';
        }
    }
    // Attachments are printed last, each one's value rendered through variantText after sorting
    // the keys.
    const TAttachmentDictionary& attachments = reader.AttachmentDictionary();
    for (const QString& key : sortedKeys(attachments))
        out << "att " << key << '|' << variantText(*attachments.value(key)) << '\n';
    // The flush pushes any text still buffered in the stream into the buffer before it is
    // converted.
    out.flush();
    return buffer.toUtf8();
}
