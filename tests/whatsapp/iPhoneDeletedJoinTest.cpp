// Deleted messages of iPhone chat databases made by the test in the messenger's column order,
// deleted the way the messenger deletes (no secure delete, no vacuum): one record per deleted
// message, no live message among them, chains that end, counts by type.
#include "WhatsappTestSupport.h"
#include "iPhoneWhatsappFixture.h"

#include "model/getSqliteRecords.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

using namespace WhatsappTestSupport;

namespace {

const QString kAlice = QStringLiteral("15550001@s.whatsapp.net");
const QString kBob = QStringLiteral("15550002@s.whatsapp.net");
const QString kOwner = QStringLiteral("15559999@s.whatsapp.net");

QStringList chats() {
    // The partners' JIDs as kAlice and kBob spell them.
    return {QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (1, 0, '15550001@s.whatsapp.net', 'Alice A')"),
            QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (2, 0, '15550002@s.whatsapp.net', 'Bob B')")};
}

int session(int pk) { return pk % 2 ? 1 : 2; }
QString partner(int pk) { return session(pk) == 1 ? kAlice : kBob; }
bool sent(int pk) { return pk % 5 == 0; }

// A text of a length that varies from row to row, as chat texts do.
QString text(int pk) {
    return QStringLiteral("message %1: the train leaves at seven").arg(pk) + QString(pk * 7 % 61, QLatin1Char('.'));
}

QString insert(int pk, const QString& words, int type = 0) {
    return iPhoneWhatsappFixture::insertMessage(pk, session(pk), sent(pk), type, words,
                                                sent(pk) ? QString() : partner(pk), sent(pk) ? partner(pk) : kOwner,
                                                0, 0, 0, 700000000 + pk);
}

QString deleteRow(int pk) { return QStringLiteral("DELETE FROM ZWAMESSAGE WHERE Z_PK = %1").arg(pk); }

// What one scan gives, as the window lists it.
struct Figures {
    int posted = 0;           // images of message rows the scanner posted
    QSet<int> found;          // deleted rows among them
    int listed = 0;           // records walked along the deleted conversations' chains
    int duplicates = 0;       // listed records of a message listed before
    int liveListed = 0;       // listed records of live messages
    QSet<int> listedRows;
    bool chainsEnd = true;    // every chain ends without coming back
    bool countsRight = true;  // each conversation counts its chain's records by type
    qsizetype records = 0;    // the deleted list's size
};

int rowOfStanza(const QString& stanza) {
    return stanza.startsWith(QLatin1String("ST")) ? stanza.mid(2).toInt() : 0;
}

// Scans the chat database into the reader, links the records as the window does, and walks
// every deleted conversation as its pager does.
Figures scan(const iPhoneWhatsappFixture& fixture, WhatsappMessageManager& reader, const QSet<int>& deleted,
             const QSet<int>& live) {
    Figures figures;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto observer =
        center.addObserver(QString::fromLatin1(kDeletedSqliteRecordsNotification), [&](const QVariant& row) {
            const QJsonArray columns = QJsonDocument::fromJson(row.toString().toUtf8()).array();
            if (columns.size() == 35) {
                ++figures.posted;
                // A text that is no valid UTF-8 (overwritten in part) is no text, as for the reader.
                const auto cell = [&](int i) {
                    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                    const QString decoded = decoder.decode(
                        QByteArray::fromBase64(columns.at(i).toObject().value("STRING").toString().toLatin1()));
                    return decoder.hasError() ? QString() : decoded;
                };
                const int pk = rowOfStanza(cell(32));
                if (deleted.contains(pk) && !cell(33).isEmpty()) figures.found << pk;
            }
            reader.DealWithSqliteJson(row.toString());
        });
    getSqliteRecords(fixture.chatPath.toUtf8().constData(), 1, 100, 1);
    center.removeObserver(observer);
    reader.ProcessDeletedMessageRecords();
    reader.setDataLoadedDeletedMessage(true);

    const TMessageRecordDictionary& records = reader.GetMessageRecordList(DBTypeMainCode::Deleted);
    figures.records = records.size();
    for (const TMessageIndexRecordPtr& conversation : reader.GetMessageIndexList(DBTypeMainCode::Deleted)) {
        QSet<QString> passed;
        std::map<quint64, quint64> byType;
        for (QString key = conversation->FirstMessageRecordKey(); !key.isEmpty();) {
            if (passed.contains(key)) {
                figures.chainsEnd = false;
                break;
            }
            passed << key;
            const TMessageRecordPtr record = records.value(key);
            if (!record) break;
            ++figures.listed;
            ++byType[record->MessageType()];
            const int pk = rowOfStanza(record->GetAdditionalInfo("StanzaID").toString());
            if (figures.listedRows.contains(pk)) ++figures.duplicates;
            figures.listedRows << pk;
            if (live.contains(pk)) ++figures.liveListed;
            key = record->NextMessageRecordKey();
        }
        quint64 chained = 0;
        for (const auto& [type, count] : byType) {
            chained += count;
            if (conversation->GetMessageCounts(type) != count) figures.countsRight = false;
        }
        if (conversation->GetMessageCounts(MessageTypeCode::AnyMessageMask) != chained) figures.countsRight = false;
    }
    std::printf("[figures] posted %d, deleted found %lld, listed %d, duplicates %d, live listed %d, records %lld, "
                "chains end %s\n",
                figures.posted, qlonglong(figures.found.size()), figures.listed, figures.duplicates, figures.liveListed,
                qlonglong(figures.records), figures.chainsEnd ? "yes" : "no");
    return figures;
}

// The chat database, for pavrondel_whatsapp_dump --deleted, when renders are asked for.
void keep(const iPhoneWhatsappFixture& fixture, const char* name) {
    const QString renders = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (renders.isEmpty()) return;
    const QString folder = renders + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/ChatStorage.sqlite"));
    QFile::copy(fixture.chatPath, folder + QStringLiteral("/ChatStorage.sqlite"));
}

void expectOnePerMessage(const Figures& figures) {
    EXPECT_TRUE(figures.chainsEnd);
    EXPECT_TRUE(figures.countsRight);
    EXPECT_EQ(figures.duplicates, 0);
    EXPECT_EQ(figures.liveListed, 0);
    // Every deleted message the scanner found is listed, once, and every record is on a chain.
    EXPECT_EQ(figures.listedRows, figures.found)
        << "listed, not found: " << QStringList([&] {
               QStringList rows;
               for (int pk : figures.listedRows - figures.found) rows << QString::number(pk);
               return rows;
           }()).join(u',').toStdString()
        << "; found, not listed: " << QStringList([&] {
               QStringList rows;
               for (int pk : figures.found - figures.listedRows) rows << QString::number(pk);
               return rows;
           }()).join(u',').toStdString();
    EXPECT_EQ(figures.listed, figures.found.size());
    EXPECT_EQ(figures.records, figures.listed);
}

}  // namespace

TEST(iPhoneWhatsappDeletedJoin, MessagesDeletedOneByOne) {
    iPhoneWhatsappFixture fixture;
    QStringList rows = chats();
    for (int pk = 1; pk <= 150; ++pk) rows << insert(pk, text(pk));
    ASSERT_TRUE(fixture.chat(rows));
    QSet<int> deleted, live;
    for (int pk = 1; pk <= 150; ++pk) (pk % 4 == 1 && deleted.size() < 35 ? deleted : live) << pk;
    // One by one, each in a transaction of its own, as the messenger deletes them.
    for (int pk : deleted) ASSERT_TRUE(fixture.chat({"PRAGMA secure_delete = OFF", deleteRow(pk)}));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    keep(fixture, "deleted-one-by-one");
    const Figures figures = scan(fixture, *reader, deleted, live);
    EXPECT_GE(figures.found.size(), 30);
    expectOnePerMessage(figures);
}

TEST(iPhoneWhatsappDeletedJoin, RowsGrownThenDeletedBesideEditedLiveRows) {
    iPhoneWhatsappFixture fixture;
    QStringList rows = chats();
    for (int pk = 1; pk <= 300; ++pk) rows << insert(pk, text(pk));
    ASSERT_TRUE(fixture.chat(rows));
    // A third of the rows grow, as status updates rewrite rows, before they are deleted.
    QStringList grow = {"PRAGMA secure_delete = OFF"};
    for (int pk = 3; pk <= 300; pk += 3)
        grow << QStringLiteral("UPDATE ZWAMESSAGE SET ZTEXT = ZTEXT || ' and then some more words, %1 of them', "
                               "ZMESSAGESTATUS = 8 WHERE Z_PK = %1")
                    .arg(pk);
    ASSERT_TRUE(fixture.chat(grow));
    QSet<int> deleted, live;
    for (int pk = 1; pk <= 300; ++pk) (pk % 3 == 1 ? live : deleted) << pk;
    for (int first = 1; first <= 300; first += 25) {
        QStringList batch = {"PRAGMA secure_delete = OFF"};
        for (int pk = first; pk < first + 25; ++pk)
            if (deleted.contains(pk)) batch << deleteRow(pk);
        ASSERT_TRUE(fixture.chat(batch));
    }
    // Thirty live messages are edited afterwards: their older images stay in the file.
    QStringList edit = {"PRAGMA secure_delete = OFF"};
    int edited = 0;
    for (int pk : live)
        if (edited++ < 30)
            edit << QStringLiteral("UPDATE ZWAMESSAGE SET ZTEXT = 'edited: ' || ZTEXT || ' (corrected)' "
                                   "WHERE Z_PK = %1")
                        .arg(pk);
    ASSERT_TRUE(fixture.chat(edit));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    ASSERT_EQ(reader->GetMessageRecordList(DBTypeMainCode::Normal).size(), live.size());
    keep(fixture, "grown-then-deleted");
    const Figures figures = scan(fixture, *reader, deleted, live);
    EXPECT_GE(figures.found.size(), 50);
    expectOnePerMessage(figures);
}

namespace {

using Cells = std::map<int, std::pair<QString, QJsonValue>>;

QJsonValue text64(const QString& words) { return QString::fromLatin1(words.toUtf8().toBase64()); }

// A ZWAMESSAGE row image as the scanner posts it: 34 columns, NULL unless given.
QString image(const QString& kind, qint64 rowID, int chat, const QString& stanza, const QString& words,
              int rawType = 0, int event = 0, int date = 0) {
    const Cells cells = {{12, {event ? "INT8" : "ZERO", event}},
                         {13, {"ZERO", 0}},
                         {15, {"INT8", 5}},
                         {16, {rawType ? "INT8" : "ZERO", rawType}},
                         {19, {"ZERO", 0}},
                         {20, {"INT8", chat}},
                         {21, {"NULL", ""}},
                         {26, {"INT32", 700000000 + (date ? date : int(rowID))}},
                         {28, {"STRING", text64(chat == 1 ? kAlice : kBob)}},
                         {32, {"STRING", text64(stanza)}},
                         {33, {"STRING", text64(words)}},
                         {34, {"STRING", text64(kOwner)}}};
    QJsonArray row;
    row.append(QJsonArray{QJsonObject{{"TYPE", kind}, {"ROWID", rowID}}});
    for (int i = 1; i <= 34; ++i) {
        const auto it = cells.find(i);
        row.append(it == cells.end() ? QJsonObject{{"NULL", ""}} : QJsonObject{{it->second.first, it->second.second}});
    }
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

// The records along a deleted conversation's chain; stops where it comes back.
QStringList chain(WhatsappMessageManager& reader, const QString& chat, bool* ends = nullptr) {
    const TMessageRecordDictionary& records = reader.GetMessageRecordList(DBTypeMainCode::Deleted);
    QStringList keys;
    if (ends) *ends = true;
    const TMessageIndexRecordPtr conversation = reader.GetMessageIndexList(DBTypeMainCode::Deleted).value(chat);
    for (QString key = conversation ? conversation->FirstMessageRecordKey() : QString(); !key.isEmpty();) {
        if (keys.contains(key)) {
            if (ends) *ends = false;
            break;
        }
        const TMessageRecordPtr record = records.value(key);
        if (!record) break;
        keys << key;
        key = record->NextMessageRecordKey();
    }
    return keys;
}

}  // namespace

TEST(iPhoneWhatsappDeletedJoin, ImagesOfOneRowBecomeOneRecordAndNoLiveRowComesBack) {
    iPhoneWhatsappFixture fixture;
    QStringList rows = chats();
    rows << insert(7, QStringLiteral("live words"))
         // A live system row: the reader shows it as "… changed the group name to …".
         << iPhoneWhatsappFixture::insertMessage(9, 1, false, 6, QStringLiteral("Trip"), kAlice, kOwner, 0, 1, 0,
                                                 700000009);
    ASSERT_TRUE(fixture.chat(rows));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    const TMessageRecordDictionary& deleted = reader->GetMessageRecordList(DBTypeMainCode::Deleted);
    const QString whole = QStringLiteral("the whole text of a deleted message");

    struct Offer {
        const char* name;
        QString json;
    } offers[] = {
        // Row 500 twice under one key, the first image cut short, then once in a free block.
        {"cut image", image("UNALLOCATE", 500, 1, "ST500", whole.left(12))},
        {"whole image, same key", image("UNALLOCATE", 500, 1, "ST500", whole)},
        {"free-block image of the same message", image("FREESPACE", 3, 1, "ST500", whole)},
        {"same key, cut again", image("UNALLOCATE", 500, 1, "ST500", whole.left(20))},
        // An image that lost its row id and has no message id: the same content is one message.
        {"no ids", image("FREESPACE", 4, 2, QString(), QStringLiteral("no ids here"), 0, 0, 4)},
        {"no ids again", image("FREESPACE", 5, 2, QString(), QStringLiteral("no ids here"), 0, 0, 4)},
        // A deleted picture.
        {"picture", image("FREESPACE", 6, 2, "ST501", QStringLiteral("a caption"), 1)},
        // Images of live rows, whatever their text: the row id of unallocated space, the
        // message id of a free block, the raw text of a system row the reader rewrote.
        {"live row id", image("UNALLOCATE", 7, 1, "ST7X", QStringLiteral("older words"))},
        {"live message id", image("FREESPACE", 8, 1, "ST7", QStringLiteral("older words"))},
        {"live system row", image("UNALLOCATE", 9, 1, "ST9", QStringLiteral("Trip"), 6, 1)},
    };
    for (const Offer& offer : offers) {
        SCOPED_TRACE(offer.name);
        reader->DealWithSqliteJson(offer.json);
    }
    reader->ProcessDeletedMessageRecords();
    EXPECT_EQ(deleted.size(), 3);
    const TMessageRecordPtr kept = deleted.value(QStringLiteral("3-500-0"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->MSG(), whole);

    bool ends = false;
    EXPECT_EQ(chain(*reader, "1", &ends), QStringList{"3-500-0"});
    EXPECT_TRUE(ends);
    EXPECT_EQ(chain(*reader, "2", &ends), (QStringList{"2-4-0", "2-6-0"}));
    EXPECT_TRUE(ends);

    // A picture counts as a picture, once; a text as a text.
    const TMessageIndexRecordPtr bob = reader->GetMessageIndexList(DBTypeMainCode::Deleted).value("2");
    EXPECT_EQ(bob->GetMessageCounts(MessageTypeCode::Image), 1u);
    EXPECT_EQ(bob->GetMessageCounts(MessageTypeCode::Text), 1u);
    EXPECT_EQ(bob->GetMessageCounts(MessageTypeCode::AnyMessageMask), 2u);

    // An image met after linking joins the record already linked, which stays: the chain
    // still holds each record once and ends.
    reader->DealWithSqliteJson(image("UNALLOCATE", 500, 1, "ST500", whole + QStringLiteral(" and more")));
    reader->ProcessDeletedMessageRecords();
    EXPECT_EQ(deleted.value(QStringLiteral("3-500-0")), kept);
    EXPECT_EQ(chain(*reader, "1", &ends), QStringList{"3-500-0"});
    EXPECT_TRUE(ends);
    EXPECT_EQ(reader->GetMessageIndexList(DBTypeMainCode::Deleted)
                  .value("1")
                  ->GetMessageCounts(MessageTypeCode::AnyMessageMask),
              1u);
}
