/*
 * Turns everything a WhatsappMessageManager holds after a read into one text of tagged lines, so
 * two reads can be compared as plain strings. readDump walks the record and conversation lists of
 * stores 0 and 1, then the address book, jid, group, call-log and reaction tables. It writes one
 * line per entry, with indented lines beneath it for attachments, participants, counts and days.
 * Keys are sorted before output and every variant carries its type name, so the text depends on
 * content and not on hash order or on how a value was stored.
 */
#include "WhatsappReadDump.h"

#include "whatsapp/WhatsappMessageManager.h"

#include <QTextStream>

namespace {

// Copies the keys of any Qt associative container and sorts them. QHash iteration order is
// unspecified, so without this two equal reads could dump in different orders.
template <typename Hash>
QStringList sortedKeys(const Hash& hash) {
    QStringList keys = hash.keys();
    keys.sort();
    return keys;
}

// A value with its type, so that an entry stored as a number and one stored as a text differ.
QString value(const QVariant& v) {
    QString text;
    // Nested maps recurse, giving the map's type name and then key=tagged value; for each entry in
    // turn; QVariantMap already iterates in key order, so no extra sort is needed here.
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += it.key() + u'=' + value(it.value()) + u';';
    } else if (v.typeId() == QMetaType::QByteArray) {
        // Byte arrays are written as hex, so binary values stay printable and two arrays differ in
        // the text exactly when their bytes differ.
        text = QString::fromLatin1(v.toByteArray().toHex());
    } else {
        text = v.toString();
    }
    // An invalid variant has no type name and is tagged "null", so a missing entry and an empty
    // text still come out differently.
    return QString::fromLatin1(v.typeName() ? v.typeName() : "null") + u':' + text;
}

QString hashText(const QVariantHash& hash) {
    QString text;
    // Each entry becomes {key=type:value}, in sorted key order; an empty hash gives an empty
    // string.
    for (const QString& key : sortedKeys(hash)) text += u'{' + key + u'=' + value(hash.value(key)) + u'}';
    return text;
}

}  // namespace

QString WhatsappTestSupport::readDump(const WhatsappMessageManager& constReader) {
    // The record and conversation lists are reached through accessors that are not const.
    auto& reader = const_cast<WhatsappMessageManager&>(constReader);
    QString dump;
    QTextStream out(&dump);
    // Both store indexes are dumped in the same format, and every line carries its index, so equal
    // keys in stores 0 and 1 stay apart.
    for (quint64 db : {0, 1}) {
        const TMessageRecordDictionary& records = reader.GetMessageRecordList(db);
        for (const QString& key : sortedKeys(records)) {
            const TMessageRecord& r = *records.value(key);
            // Times are fixed to six decimals so floating-point output has one stable form. The
            // five values from CanEdit to DataBool2 are written back to back with no separator
            // between them.
            out << "rec " << db << ' ' << key << '|' << r.Key() << '|' << r.ROWID() << '|' << r.MSG() << '|'
                << r.Subject() << '|' << r.Direction() << '|' << r.MessageType() << '|'
                << QString::number(r.UnixTime(), 'f', 6) << '|'
                << QString::number(r.UnixTimeDelivered(), 'f', 6) << '|' << r.MessageAccountRecordKey() << '|'
                << r.MessageIndexRecordKey() << '|' << r.PreMessageRecordKey() << '|'
                << r.NextMessageRecordKey() << '|' << r.MyIDIndex() << '|' << r.AttachmentFullKey() << '|'
                << r.DBTypeDetail() << '|' << r.SelectVersion() << '|' << r.RecordVersion() << '|'
                << r.CellKey() << '|' << r.CanEdit() << r.DisplayInIndex() << r.AddedToList() << r.DataBool1()
                << r.DataBool2() << '|' << r.ContentType() << '|' << r.URL() << '|' << r.GUID() << '|'
                << r.DataString1() << '|' << r.DataInteger1() << '|' << r.hasAdditionalInfo() << '|'
                << (r.AdditionalInfo() ? hashText(*r.AdditionalInfo()) : QString()) << '\n';
            QVariantHash media;
            // Attachment data is looked up by the record's row id and printed under its record
            // only when the lookup reports success.
            if (reader.GetAttachmentRecord_Android(r.ROWID(), media))
                out << "  media " << hashText(media) << '\n';
        }
        const TMessageIndexRecordDictionary& conversations = reader.GetMessageIndexList(db);
        for (const QString& key : sortedKeys(conversations)) {
            const TMessageIndexRecord& c = *conversations.value(key);
            out << "conv " << db << ' ' << key << '|' << c.Key() << '|' << c.FirstMessageRecordKey() << '|'
                << c.LastMessageRecordKey() << '|' << c.LastMessageRecordDisplayKey() << '|'
                << c.DisplayName() << '|' << c.IndexType() << '|' << c.IconFileName() << '|'
                << c.MessageSource() << '|' << c.DBTypeMain() << '|' << c.MSG() << '|' << c.UnixTime() << '|'
                << c.SelectMessageCount() << '|' << c.ReadMessageStatus() << '|' << c.FDataInteger1() << '|'
                << c.FDataInteger2() << '\n';
            // Each participant prints its key, its addresses joined by commas and, when linked to
            // a person, that person's first name; otherwise the last field is empty.
            for (const auto& a : c.MessageAccountRecordDictionary().values())
                out << "  part " << a->Key() << '|' << a->Addresses().join(u',') << '|'
                    << (a->ABPersonRecord() ? a->ABPersonRecord()->FirstName() : QString()) << '\n';
            // Counts are probed one bit at a time over the low 16 bits; bit 3, for example, asks
            // for mask 8. Only nonzero counts are written, so a kind with no messages leaves no
            // line.
            for (int bit = 0; bit < 16; ++bit)
                if (const quint64 n = c.GetMessageCounts(quint64(1) << bit))
                    out << "  count " << bit << ' ' << n << '\n';
            // Day keys are printed as ISO dates; Date is written with no decimals and DateTime
            // with six.
            for (auto it = c.daysDictionary().cbegin(); it != c.daysDictionary().cend(); ++it)
                out << "  day " << it.key().toString(Qt::ISODate) << '|' << it.value()->Key() << '|'
                    << QString::number(it.value()->Date(), 'f', 0) << '|'
                    << QString::number(it.value()->DateTime(), 'f', 6) << '|'
                    << it.value()->StartMessageRecordKey() << '|' << it.value()->MessageCount() << '|'
                    << it.value()->ExistMMS() << '\n';
        }
    }
    // A book key can hold several accounts, and each gets its own line under the same key.
    const auto& book = reader.AddressBookContactTDictionary();
    for (const QString& key : sortedKeys(book))
        for (const auto& a : book.value(key))
            out << "book " << key << '|' << a->Key() << '|' << a->Addresses().join(u',') << '|'
                << (a->ABPersonRecord() ? a->ABPersonRecord()->FirstName() : QString()) << '\n';
    // The jid, group and reaction tables may be absent; a null pointer just leaves their lines out
    // of the dump.
    if (const auto* jids = reader.JidDictionary())
        for (const QString& key : sortedKeys(*jids)) {
            out << "jid " << key;
            const auto entry = jids->value(key);
            // Fields inside one jid entry are sorted as well, so the line does not depend on hash
            // order.
            for (const QString& field : sortedKeys(entry)) out << '|' << field << '=' << entry.value(field);
            out << '\n';
        }
    if (const auto* groups = reader.GroupParticipantUserList())
        for (const QString& key : sortedKeys(*groups))
            out << "group " << key << '|' << groups->value(key) << '\n';
    for (const QString& key : sortedKeys(reader.CallLogIndexList()))
        out << "call " << key << '|' << hashText(reader.CallLogIndexList().value(key)) << '\n';
    if (const auto* reactions = reader.MessageReactionsTDictionary())
        for (const QString& key : sortedKeys(*reactions)) {
            out << "reaction " << key;
            const auto counts = reactions->value(key);
            // Reaction kinds are byte arrays, sorted by their bytes and printed as hex so that
            // non-ASCII kinds stay readable.
            QList<QByteArray> kinds = counts.keys();
            std::sort(kinds.begin(), kinds.end());
            for (const QByteArray& kind : kinds) out << '|' << kind.toHex() << '=' << counts.value(kind);
            out << '\n';
        }
    return dump;
}
