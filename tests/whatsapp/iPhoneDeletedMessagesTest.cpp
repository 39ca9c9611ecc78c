/*
 * Checks how the WhatsApp reader turns carved message-table rows into deleted records, first with
 * hand-made rows and then with rows that the page scanner recovers from a real chat database.
 * rowJson builds a row in the scanner's JSON shape: a header holding the type and row id, then one
 * typed cell per column. goodRow is the accepted baseline, and each case changes a few of its
 * cells. The reader takes each row through DealWithSqliteJson, and ProcessDeletedMessageRecords
 * must run afterwards before the deleted conversations' links and counts can be checked.
 */
#include "WhatsappTestSupport.h"
#include "iPhoneWhatsappFixture.h"

#include "model/getSqliteRecords.h"
#include "platform/NotificationCenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace WhatsappTestSupport;

namespace {

// Used as the sender column (28) of received rows; the owner goes in the recipient column (34).
const QString kAlice = QStringLiteral("15550001@s.whatsapp.net");
const QString kOwner = QStringLiteral("15559999@s.whatsapp.net");

using Cells = std::map<int, std::pair<QString, QJsonValue>>;

// STRING cells carry text as base64 of its UTF-8 bytes; Latin-1 is enough because base64 output is
// plain ASCII.
QJsonValue text64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// A ZWAMESSAGE row as the scanner writes it: every column up to `columns`, NULL unless given.
QString rowJson(const QString& type, qint64 rowID, const Cells& cells, int columns = 34) {
    // Element 0 is the header, so array index i holds column i; a full 34-column row has 35
    // elements, which the later tests count on.
    QJsonArray row;
    row.append(QJsonArray{QJsonObject{{"TYPE", type}, {"ROWID", rowID}}});
    for (int i = 1; i <= columns; ++i) {
        const auto it = cells.find(i);
        // Columns absent from the map become {"NULL": ""}, so goodRow's gaps read as NULL columns.
        row.append(it == cells.end() ? QJsonObject{{"NULL", ""}}
                                     : QJsonObject{{it->second.first, it->second.second}});
    }
    // Compact output keeps each row on one line, as the reader receives it from the scanner.
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

// A received text of chat 1 that every check accepts.
Cells goodRow() {
    // Twelve set columns, which is why an accepted copy reports 12 type matches. Column 20 holds
    // the chat key, 26 the date in seconds since 2001, 28 the sender, 32 the stanza id, 33 the
    // text and 34 the recipient. Column 15 becomes MessageStatus and column 21, left NULL here,
    // becomes GroupMember when set.
    return {{12, {"ZERO", 0}},
            {13, {"ZERO", 0}},
            {15, {"INT8", 5}},
            {16, {"ZERO", 0}},
            {19, {"ZERO", 0}},
            {20, {"INT8", 1}},
            {21, {"NULL", ""}},
            {26, {"INT32", 700000000}},
            {28, {"STRING", text64(kAlice)}},
            {32, {"STRING", text64("STANZA")}},
            {33, {"STRING", text64("deleted words")}},
            {34, {"STRING", text64(kOwner)}}};
}

// Takes the base by value, so goodRow() is never altered and changes may add positions as well as
// overwrite them.
Cells with(Cells cells, const Cells& changes) {
    for (const auto& [position, cell] : changes) cells[position] = cell;
    return cells;
}

}  // namespace

TEST(iPhoneWhatsappDeleted, CarvedRowsAreCheckedColumnByColumn) {
    iPhoneWhatsappFixture fixture;
    // Chat 1 is Alice's; chat 4 is a status chat, referred to by the "unread chat" case.
    ASSERT_TRUE(fixture.chat({"INSERT INTO ZWACHATSESSION VALUES (1, 0, '" + kAlice + "', 'Alice A')",
                              "INSERT INTO ZWACHATSESSION VALUES (4, 3, 'status@broadcast', 'Status')"}));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    // Held by reference, so sizes taken inside the loop see each row the reader adds.
    const auto& deleted = reader->GetMessageRecordList(DBTypeMainCode::Deleted);

    // Each case is a message of its own (its own message id and text), so none joins another.
    struct {
        const char* name;
        QString type;
        qint64 rowID;
        Cells cells;
        int columns;
        // Accepted keys read type-rowID-0: 2 for FREESPACE rows, 3 for UNALLOCATE ones.
        QString key;  // empty: dropped
    } cases[] = {
        {"accepted", "FREESPACE", 101, goodRow(), 34, "2-101-0"},
        {"unallocated", "UNALLOCATE", 150, goodRow(), 34, "3-150-0"},
        {"no text", "FREESPACE", 103, with(goodRow(), {{33, {"NULL", ""}}}), 34, ""},
        {"unread chat", "FREESPACE", 104, with(goodRow(), {{20, {"INT8", 4}}}), 34, ""},
        {"unknown chat", "FREESPACE", 105, with(goodRow(), {{20, {"INT8", 77}}}), 34, ""},
        {"two mismatches", "FREESPACE", 102, with(goodRow(), {{21, {"ZERO", 0}}, {15, {"STRING", text64("x")}}}),
         34, "2-102-0"},
        {"three mismatches", "FREESPACE", 107,
         with(goodRow(), {{21, {"ZERO", 0}}, {15, {"STRING", text64("x")}}, {13, {"FLOAT", 1.5}}}), 34, ""},
        {"eight columns", "FREESPACE", 108, goodRow(), 8, ""},
        {"text as a blob", "FREESPACE", 109, with(goodRow(), {{33, {"BLOB", ""}}}), 34, ""},
        // As SQLite writes the first chat's key; there is no chat 0.
        {"chat 1 as ONE", "FREESPACE", 106, with(goodRow(), {{20, {"ONE", 1}}}), 34, "2-106-0"},
        {"chat as ZERO", "FREESPACE", 110, with(goodRow(), {{20, {"ZERO", 0}}}), 34, ""},
    };
    // Every case runs against the same reader, so rows are kept distinct to prevent a later case
    // from joining an earlier record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row its own stanza id, e.g. row 104 gets "ST104".
        Cells cells = with(c.cells, {{32, {"STRING", text64(QStringLiteral("ST%1").arg(c.rowID))}}});
        // Row 101 keeps the plain text checked below; NULL and BLOB text cells are left alone,
        // since operator[] only reads column 33, which every case sets.
        if (cells[33].first == "STRING" && c.rowID != 101)
            cells[33].second = text64(QStringLiteral("deleted words %1").arg(c.rowID));
        const qsizetype before = deleted.size();
        reader->DealWithSqliteJson(rowJson(c.type, c.rowID, cells, c.columns));
        if (c.key.isEmpty()) {
            // Dropped rows leave the dictionary size unchanged; accepted ones are looked up by
            // key, as adding may not grow the size if a key already existed.
            EXPECT_EQ(deleted.size(), before);
        } else {
            EXPECT_TRUE(deleted.contains(c.key));
        }
    }
    // Unparsable input and a header-only row must be absorbed quietly: the Text count of 4 checked
    // below still excludes them.
    reader->DealWithSqliteJson("not json");
    reader->DealWithSqliteJson("[[{\"TYPE\":\"FREESPACE\",\"ROWID\":1}]]");
    // The scan's end links the gathered records into their deleted conversations.
    reader->ProcessDeletedMessageRecords();

    const auto record = deleted.value("2-101-0");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->MSG(), "deleted words");
    EXPECT_EQ(record->Direction(), DirectionCode::Received);
    EXPECT_EQ(record->MessageIndexRecordKey(), "1");
    EXPECT_EQ(record->MessageType(), MessageTypeCode::Text);
    EXPECT_EQ(record->GetAdditionalInfo("MessageStatus").toInt(), 5);
    EXPECT_FALSE(record->GetAdditionalInfo("Starred").isValid());
    EXPECT_FALSE(record->GetAdditionalInfo("GroupEventType").isValid());
    EXPECT_EQ(record->GetAdditionalInfo("StanzaID").toString(), "ST101");
    EXPECT_EQ(record->GetAdditionalInfo("ToJid").toString(), kOwner);
    EXPECT_EQ(record->MessageAccountRecordKey(), kAlice);
    EXPECT_DOUBLE_EQ(record->UnixTime(), 700000000.0 + 978307200.0);
    // Match counts equal goodRow's twelve set columns, none of them differing.
    EXPECT_EQ(record->GetAdditionalInfo("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH").toInt(), 12);
    EXPECT_EQ(record->GetAdditionalInfo("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH_NOT").toInt(), 0);
    // Two differing columns are still accepted and counted; the three-mismatch case shows that a
    // third drops the row.
    EXPECT_EQ(
        deleted.value("2-102-0")->GetAdditionalInfo("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH_NOT").toInt(), 2);
    // Four accepted texts land in chat 1: rows 101, 150, 102 and 106.
    EXPECT_EQ(reader->GetMessageIndexList(DBTypeMainCode::Deleted)
                  .value("1")
                  ->GetMessageCounts(MessageTypeCode::Text),
              4u);

    // Sent, starred, with a fractional date; a group event number and raw type.
    reader->DealWithSqliteJson(rowJson("FREESPACE", 200,
                                       with(goodRow(), {{13, {"ONE", 1}},
                                                        {19, {"ONE", 1}},
                                                        {16, {"INT8", 6}},
                                                        {12, {"INT8", 3}},
                                                        {21, {"INT16", 300}},
                                                        {26, {"FLOAT", 700000000.5}},
                                                        {32, {"STRING", text64("ST200")}}})));
    // Runs a second time over the same reader; the counts below show the earlier records are not
    // counted again.
    reader->ProcessDeletedMessageRecords();
    const auto sent = deleted.value("2-200-0");
    ASSERT_TRUE(sent);
    // Column 13 as ONE marks the row sent; column 19 as ONE sets Starred.
    EXPECT_EQ(sent->Direction(), DirectionCode::Sent);
    EXPECT_EQ(sent->GetAdditionalInfo("Starred").toInt(), 1);
    EXPECT_EQ(sent->GetAdditionalInfo("GroupMember").toInt(), 300);
    EXPECT_EQ(sent->GetAdditionalInfo("GroupEventType").toInt(), 3);
    EXPECT_EQ(sent->MessageType(), MessageTypeCode::Event);
    // A FLOAT date keeps its fraction through the 978307200-second shift from 2001 to the Unix
    // epoch.
    EXPECT_DOUBLE_EQ(sent->UnixTime(), 700000000.5 + 978307200.0);
    // Counted once, under its own type.
    const TMessageIndexRecordPtr chat = reader->GetMessageIndexList(DBTypeMainCode::Deleted).value("1");
    // The new record counts as an Event only, and the Text count stays at 4.
    EXPECT_EQ(chat->GetMessageCounts(MessageTypeCode::Event), 1u);
    EXPECT_EQ(chat->GetMessageCounts(MessageTypeCode::Text), 4u);
}

TEST(iPhoneWhatsappDeleted, ScannedChatDatabaseGivesTheDeletedRowBackAndNoLiveOne) {
    iPhoneWhatsappFixture fixture;
    QStringList rows = {"INSERT INTO ZWACHATSESSION VALUES (1, 0, '" + kAlice + "', 'Alice A')",
                        "INSERT INTO ZWACHATSESSION VALUES (2, 0, '15550002@s.whatsapp.net', 'Bob B')"};
    // Odd ids go to chat 1 from Alice, even ids to chat 2 from the second contact; the 60 dots
    // lengthen each record.
    for (int i = 1; i <= 12; ++i)
        rows << iPhoneWhatsappFixture::insertMessage(
            i, i % 2 ? 1 : 2, false, 0,
            QStringLiteral("message number %1 with some words").arg(i) + QString(60, QLatin1Char('.')),
            i % 2 ? kAlice : QStringLiteral("15550002@s.whatsapp.net"), kOwner);
    ASSERT_TRUE(fixture.chat(rows));
    // With secure delete off, row 12's bytes stay on the page for the scanner to find. Row 12 is
    // even, so it belongs to chat 2, as checked at the end.
    ASSERT_TRUE(fixture.chat({"PRAGMA secure_delete = OFF", "DELETE FROM ZWAMESSAGE WHERE Z_PK = 12"}));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    EXPECT_EQ(reader->GetMessageRecordList(DBTypeMainCode::Normal).size(), 11);

    // The scanner walks the whole page and posts the live rows' images too: they look like
    // messages of read chats in every column, and must not come back as deleted ones. The
    // deleted row, the page's newest, lies in the page's gap on a page without free blocks.
    int messageRows = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto observer =
        center.addObserver(QString::fromLatin1(kDeletedSqliteRecordsNotification), [&](const QVariant& row) {
            // A full message row has a header object plus 34 cell objects, hence 35 braces; base64
            // text contains none.
            if (row.toString().count(QLatin1Char('{')) >= 35) ++messageRows;
            reader->DealWithSqliteJson(row.toString());
        });
    // The observer must be attached only for this call: the assertions below rely on every row
    // having been posted to it before the call returns.
    getSqliteRecords(fixture.chatPath.toUtf8().constData(), 1, 100, 1);
    center.removeObserver(observer);
    reader->ProcessDeletedMessageRecords();
    // At least the 11 live images arrive, yet only the one deleted row may come back.
    EXPECT_GE(messageRows, 11);
    const TMessageRecordDictionary& deleted = reader->GetMessageRecordList(DBTypeMainCode::Deleted);
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.begin().value()->MSG(),
              QStringLiteral("message number 12 with some words") + QString(60, QLatin1Char('.')));
    EXPECT_EQ(deleted.begin().value()->MessageIndexRecordKey(), "2");
}

// Messages deleted one by one from a chat database kept as the messenger keeps it: no secure
// delete, no vacuum, a rollback journal. Row ids below 128 leave the record's header-size byte
// under the free block's header; the newest message of a page goes back to the page's gap.
TEST(iPhoneWhatsappDeleted, RowsDeletedFromTheChatDatabaseJoinTheirDeletedConversations) {
    iPhoneWhatsappFixture fixture;
    const QString bob = QStringLiteral("15550002@s.whatsapp.net");
    // For example, 120 maps to 4 (the status chat), 112 to chat 1 and 107 to chat 2.
    const auto session = [](int pk) { return pk % 3 == 0 ? 4 : pk % 3; };  // 4: a status chat
    const auto partner = [&](int pk) { return session(pk) == 1 ? kAlice : bob; };
    const auto sent = [](int pk) { return pk % 4 == 0; };
    // The id makes each text unique, and the pk % 7 * 5 exclamation marks vary its length; for
    // example, 107 gets 10.
    const auto text = [](int pk) -> QString {
        return QStringLiteral("message %1: see you at the station at seven, bring the tickets and a coat")
                   .arg(pk) +
               QString(pk % 7 * 5, QLatin1Char('!'));
    };
    QStringList rows = {"INSERT INTO ZWACHATSESSION VALUES (1, 0, '" + kAlice + "', 'Alice A')",
                        "INSERT INTO ZWACHATSESSION VALUES (2, 0, '" + bob + "', 'Bob B')",
                        "INSERT INTO ZWACHATSESSION VALUES (4, 3, 'status@broadcast', 'Status')"};
    // Sent rows leave the sender empty and put the partner as recipient; received rows have the
    // partner send to the owner. Each date is 700000000 + pk.
    for (int pk = 100; pk < 140; ++pk)
        rows << iPhoneWhatsappFixture::insertMessage(
            pk, session(pk), sent(pk), 0, text(pk), sent(pk) ? QString() : partner(pk),
            sent(pk) ? partner(pk) : kOwner, 0, 0, 0, 700000000 + pk);
    ASSERT_TRUE(fixture.chat(rows));
    // 120 belongs to the status chat, which the reader drops; 139 is the newest message.
    const QList<int> gone = {107, 112, 120, 124, 130, 139};
    QStringList deletes = {"PRAGMA secure_delete = OFF"};
    for (int pk : gone) deletes << QStringLiteral("DELETE FROM ZWAMESSAGE WHERE Z_PK = %1").arg(pk);
    ASSERT_TRUE(fixture.chat(deletes));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    // 34 kept, of which 12 in the status chat.
    ASSERT_EQ(reader->GetMessageRecordList(DBTypeMainCode::Normal).size(), 22);

    QSet<QString> posted;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto observer =
        center.addObserver(QString::fromLatin1(kDeletedSqliteRecordsNotification), [&](const QVariant& row) {
            const QJsonArray columns = QJsonDocument::fromJson(row.toString().toUtf8()).array();
            // Only full message rows have 35 elements; index 33 is column 33, the text.
            if (columns.size() == 35)
                posted << QString::fromUtf8(
                    QByteArray::fromBase64(columns.at(33).toObject().value("STRING").toString().toLatin1()));
            reader->DealWithSqliteJson(row.toString());
        });
    getSqliteRecords(fixture.chatPath.toUtf8().constData(), 1, 100, 1);
    center.removeObserver(observer);
    reader->ProcessDeletedMessageRecords();

    // The scanner finds every deleted message; the reader keeps those of the chats it read.
    for (int pk : gone) EXPECT_TRUE(posted.contains(text(pk))) << pk;
    const TMessageRecordDictionary& deleted = reader->GetMessageRecordList(DBTypeMainCode::Deleted);
    QMap<QString, int> byText;
    for (int pk : gone)
        if (session(pk) != 4) byText.insert(text(pk), pk);
    // Five expected: 107 in chat 2, and 112, 124, 130 and 139 in chat 1.
    EXPECT_EQ(deleted.size(), byText.size());
    QMap<QString, QSet<QString>> perConversation;  // record keys
    for (const TMessageRecordPtr& record : deleted) {
        SCOPED_TRACE(record->MSG().toStdString());
        ASSERT_TRUE(byText.contains(record->MSG()));
        const int pk = byText.value(record->MSG());
        EXPECT_TRUE(record->Key().startsWith("2-"));
        EXPECT_EQ(record->MessageIndexRecordKey(), QString::number(session(pk)));
        EXPECT_EQ(record->Direction(), sent(pk) ? DirectionCode::Sent : DirectionCode::Received);
        // Sent rows have an empty sender column, so only received ones name the partner.
        if (!sent(pk)) {
            EXPECT_EQ(record->MessageAccountRecordKey(), partner(pk));
        }
        EXPECT_DOUBLE_EQ(record->UnixTime(), 700000000.0 + pk + 978307200.0);
        EXPECT_EQ(record->GetAdditionalInfo("StanzaID").toString(), QStringLiteral("ST%1").arg(pk));
        perConversation[record->MessageIndexRecordKey()] << record->Key();
    }
    // Each deleted conversation chains exactly its records, by date whatever the order the scan
    // found them in, and counts them.
    for (auto it = perConversation.constBegin(); it != perConversation.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const TMessageIndexRecordPtr conversation =
            reader->GetMessageIndexList(DBTypeMainCode::Deleted).value(it.key());
        ASSERT_TRUE(conversation);
        EXPECT_EQ(conversation->GetMessageCounts(MessageTypeCode::Text), quint64(it.value().size()));
        QSet<QString> chained;
        QList<double> dates;
        QString key = conversation->FirstMessageRecordKey();
        // The size bound stops the walk if the links form a cycle, and a missing key ends it.
        while (!key.isEmpty() && dates.size() <= deleted.size()) {
            const TMessageRecordPtr record = deleted.value(key);
            if (!record) break;
            chained << key;
            dates << record->UnixTime();
            key = record->NextMessageRecordKey();
        }
        // Chained keys must match the conversation's records exactly, neither missing nor
        // borrowing any, and the sorted dates show the chain runs by date.
        EXPECT_EQ(chained, it.value());
        EXPECT_EQ(dates.size(), it.value().size());
        EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    }
}
