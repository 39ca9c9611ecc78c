/*
 * Tests the carving path of SMSMessageManager. DealWithSqliteJson takes one recovered row as JSON
 * text and keeps it only when it looks like a message row or a handle row. Kept messages go into
 * record list 1 under keys such as "3-40-0", and kept handles go into the handle dictionary. The
 * first tests build these texts by hand with messageRow. ScannedDatabase writes a real sms.db,
 * deletes rows and runs getSqliteRecords, which posts each recovered row to the reader through
 * NotificationCenter. ProcessDeletedMessageRecords then groups kept rows into conversations in
 * index list 1. Live records placed beforehand show which images are dropped as twins.
 */
#include "iosmessages/SMSMessageManager.h"

#include "model/commonController.h"
#include "model/getSqliteRecords.h"
#include "platform/NotificationCenter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include <map>
#include <string>

namespace {

// The seconds from the Unix epoch to Apple's reference date, added to stored dates when they
// become UnixTime.
constexpr double kAppleEpochOffset = 978307200.0;
// A stored date in seconds; tests also store it times 10^9 as nanoseconds, and both must give the
// same time.
constexpr qint64 kSecondsSince2001 = 600000000;  // 2020-01-05

// ---- carved rows written by hand, for the checks ----------------------------------------

struct Cell {
    std::string type;
    Json::Value value;
};

// STRING cells carry the text as base64 of its UTF-8 bytes.
Cell str(const QString& text) {
    const QByteArray base64 = text.toUtf8().toBase64();
    return {"STRING", Json::Value(base64.toStdString())};
}
// The tag is chosen per call, so the same value can be given as INT8, INT32 or INT64.
Cell integer(qint64 v, const char* type = "INT64") { return {type, Json::Value(Json::Int64(v))}; }
Cell null() { return {"NULL", Json::Value("")}; }
// ZERO and ONE stand for the SQLite record format's integer constants 0 and 1, which take no bytes
// of their own.
Cell zero() { return {"ZERO", Json::Value(0)}; }
Cell one() { return {"ONE", Json::Value(1)}; }

using Cells = std::map<int, Cell>;

// A message row of the handle generation: 36 columns, every one a plausible cell; `changes`
// replaces cells by position, and a position mapped to an empty type is left out of the row.
QString messageRow(qint64 rowID, const char* kind, const Cells& changes, int columns = 36) {
    // Positions follow kMessageTable: 1 is ROWID, stored as NULL as an alias of an INTEGER PRIMARY
    // KEY; 2 guid; 3 text; 6 handle_id; 7 subject; 12 service; 13 account; 16 date; 22 is_from_me;
    // 35 cache_has_attachments; 36 cache_roomnames. Every other position is ZERO. changes then
    // overrides positions.
    Cells cells;
    for (int i = 1; i <= columns; ++i) cells[i] = zero();
    cells[1] = null();
    cells[2] = str("GUID-0000");
    cells[3] = str("hello");
    cells[6] = integer(7, "INT8");
    cells[7] = null();
    cells[12] = str("SMS");
    cells[13] = str("p:+15550199");
    cells[16] = integer(kSecondsSince2001, "INT32");
    cells[36] = null();
    for (const auto& [position, cell] : changes) cells[position] = cell;

    // The shape is an array whose first element is an array holding {ROWID, TYPE}, followed by one
    // object per column in position order.
    Json::Value root(Json::arrayValue);
    Json::Value head(Json::objectValue);
    head["ROWID"] = Json::Int64(rowID);
    head["TYPE"] = kind;
    Json::Value first(Json::arrayValue);
    first.append(head);
    root.append(first);
    for (int i = 1; i <= columns; ++i) {
        Json::Value element(Json::objectValue);
        if (!cells[i].type.empty()) element[cells[i].type] = cells[i].value;
        root.append(element);
    }
    return QString::fromStdString(Json::writeString(Json::StreamWriterBuilder(), root));
}

// Builds a four-column handle row: position 1 keeps the NULL ROWID, then id, country and service.
QString handleRow(qint64 rowID, const char* kind, const QString& address, const QString& country,
                  const QString& service) {
    return messageRow(rowID, kind, {{2, str(address)}, {3, str(country)}, {4, str(service)}}, 4);
}

// Carved messages live in record list 1; an absent key gives null.
TMessageRecordPtr deleted(SMSMessageManager& reader, const QString& key) {
    return reader.GetMessageRecordList(1).value(key);
}

// ---- the checks --------------------------------------------------------------------------

TEST(DeletedMessages, ACarvedRowIsKeptOnlyWhenItLooksLikeAMessage) {
    struct Case {
        const char* what;
        Cells changes;
        int columns;
        bool kept;
    };
    const Case cases[] = {
        {"a plausible row", {}, 36, true},
        {"NULL text", {{3, null()}}, 36, false},
        {"empty text", {{3, str("")}}, 36, false},
        {"two mismatches", {{2, zero()}, {16, str("x")}}, 36, true},
        {"three mismatches", {{2, zero()}, {16, str("x")}, {22, str("x")}}, 36, false},
        {"4 columns cannot give the 5 matches they need", {}, 4, false},
        // Cells left out count neither way.
        {"6 matches of 40 columns", {{2, {}}, {7, {}}, {13, {}}, {35, {}}}, 40, true},
        {"5 matches of 40 columns", {{2, {}}, {7, {}}, {13, {}}, {35, {}}, {36, {}}}, 40, false},
        {"text that is not UTF-8", {{3, Cell{"STRING", Json::Value(QByteArray("\xff\xfe").toBase64().toStdString())}}},
         36, false},
        {"garbage in uncounted columns", {{4, str("x")}, {9, str("y")}, {30, null()}}, 36, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SMSMessageManager reader;
        // Each case uses a new reader, so no row from an earlier case can count as a twin.
        reader.DealWithSqliteJson(messageRow(40, "UNALLOCATE", c.changes, c.columns));
        EXPECT_EQ(bool(deleted(reader, "3-40-0")), c.kept);
    }
}

// Date, direction, text, flags and ids each come from one cell. is_from_me 3 and ONE give
// direction 1, while 2 and ZERO give 2. U+FFFC is removed only when cache_has_attachments is ONE.
// The "iMessage" service sets DataBool1, handle_id ZERO reads as "0", and a room made only of
// separators counts as none.
TEST(DeletedMessages, CellsFillTheRecord) {
    struct Case {
        const char* what;
        Cells changes;
        std::function<void(const TMessageRecord&)> check;
    };
    // 600000000 plus the offset; the nanosecond case must divide its value down to this same
    // number.
    const double expectedTime = kSecondsSince2001 + kAppleEpochOffset;
    const Case cases[] = {
        {"date in seconds", {{16, integer(kSecondsSince2001, "INT32")}},
         [&](const TMessageRecord& r) { EXPECT_DOUBLE_EQ(r.UnixTime(), expectedTime); }},
        {"date in nanoseconds", {{16, integer(kSecondsSince2001 * 1000000000LL)}},
         [&](const TMessageRecord& r) { EXPECT_DOUBLE_EQ(r.UnixTime(), expectedTime); }},
        {"is_from_me 3", {{22, integer(3, "INT8")}}, [](const TMessageRecord& r) { EXPECT_EQ(r.Direction(), 1u); }},
        {"is_from_me 2", {{22, integer(2, "INT8")}}, [](const TMessageRecord& r) { EXPECT_EQ(r.Direction(), 2u); }},
        {"is_from_me ONE", {{22, one()}}, [](const TMessageRecord& r) { EXPECT_EQ(r.Direction(), 1u); }},
        {"is_from_me ZERO", {}, [](const TMessageRecord& r) { EXPECT_EQ(r.Direction(), 2u); }},
        {"attachment placeholder", {{3, str(QStringLiteral("\uFFFCphoto"))}, {35, one()}},
         [](const TMessageRecord& r) { EXPECT_EQ(r.MSG(), "photo"); }},
        {"placeholder kept without attachments", {{3, str(QStringLiteral("\uFFFCphoto"))}, {35, zero()}},
         [](const TMessageRecord& r) { EXPECT_EQ(r.MSG(), QStringLiteral("\uFFFCphoto")); }},
        {"iMessage, subject, guid, room and handle",
         {{2, str("GUID-AB")}, {6, zero()}, {7, str("Re: plans")}, {12, str("iMessage")}, {36, str("chat77")}},
         [](const TMessageRecord& r) {
             EXPECT_TRUE(r.DataBool1());
             EXPECT_EQ(r.GUID(), "GUID-AB");
             EXPECT_EQ(r.Subject(), "Re: plans");
             EXPECT_EQ(r.DataString1(), "chat77");
             EXPECT_EQ(r.GetAdditionalInfo("DeletedMessage_HandleID").toString(), "0");
             EXPECT_EQ(r.MessageType(), MessageTypeCode::Text);
             EXPECT_EQ(r.ROWID(), "40");
             EXPECT_EQ(r.Key(), "3-40-0");
         }},
        {"a room of only separators is none", {{36, str("+ -")}},
         [](const TMessageRecord& r) { EXPECT_TRUE(r.DataString1().isEmpty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SMSMessageManager reader;
        reader.DealWithSqliteJson(messageRow(40, "UNALLOCATE", c.changes));
        const TMessageRecordPtr record = deleted(reader, "3-40-0");
        ASSERT_TRUE(record);
        c.check(*record);
    }
}

// Live row "1-40-0" holds "hello" with GUID-LIVE, and "1-41-0" carries a link under GUID-LINK. A
// FREESPACE copy of the live row is kept as "2-1-0". An UNALLOCATE row 40 with GUID-LIVE and the
// same text is dropped, while row 40 with other text is kept. The GUID-LINK image is kept while
// the live row has a URL, and dropped once the live row has no link and the same text.
TEST(DeletedMessages, OnlyRowsFromUnallocatedSpaceAreComparedWithThoseHeld) {
    SMSMessageManager reader;
    auto live = std::make_shared<TMessageRecord>();
    live->setROWID("40");
    live->setMSG("hello");
    live->setGUID("GUID-LIVE");
    live->setKey("1-40-0");
    reader.GetMessageRecordList(0).insert(live->Key(), live);
    auto linked = std::make_shared<TMessageRecord>();
    linked->setMSG("see this");
    linked->setURL("https://example.com/a");
    linked->setKey("1-41-0");
    reader.GetMessageRecordList(0).insert(linked->Key(), linked);
    reader.MessageGuidToKeys().insert("GUID-LINK", {"1-41-0"});

    // A free block repeating a live row stays: free blocks hold deleted rows only.
    reader.DealWithSqliteJson(messageRow(1, "FREESPACE", {{2, str("GUID-LIVE")}}));
    EXPECT_TRUE(deleted(reader, "2-1-0"));
    // From unallocated space: the live row's image is dropped; the same ROWID with another
    // text is a different, deleted row.
    reader.DealWithSqliteJson(messageRow(40, "UNALLOCATE", {{2, str("GUID-LIVE")}}));
    EXPECT_FALSE(deleted(reader, "3-40-0"));
    reader.DealWithSqliteJson(messageRow(40, "UNALLOCATE", {{3, str("another text")}}));
    EXPECT_TRUE(deleted(reader, "3-40-0"));
    // Through its GUID: the same link is a twin, another link is not.
    reader.DealWithSqliteJson(messageRow(90, "UNALLOCATE", {{2, str("GUID-LINK")}, {3, str("x")}}));
    EXPECT_TRUE(deleted(reader, "3-90-0"));
    // Cleared so the second row 90 can only show up as a new result, never as the one left from
    // before.
    reader.GetMessageRecordList(1).clear();
    linked->setURL(QString());
    linked->setMSG("x");
    reader.DealWithSqliteJson(messageRow(90, "UNALLOCATE", {{2, str("GUID-LINK")}, {3, str("x")}}));
    EXPECT_FALSE(deleted(reader, "3-90-0"));
}

// The mismatch count is stored under "CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH_NOT". The first image
// has one, since column 13 is ZERO. A cleaner copy with the same text leaves it at 1. "second"
// with two mismatches loses, and "third" with none replaces it. A list-1 record under "4-51-0"
// with the same text stops row 51.
TEST(DeletedMessages, OfTwoImagesOfOneRowTheBetterOneStays) {
    SMSMessageManager reader;
    const auto mismatches = [&] {
        return deleted(reader, "3-50-0")->GetAdditionalInfo("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH_NOT", 0).toInt();
    };
    reader.DealWithSqliteJson(messageRow(50, "UNALLOCATE", {{3, str("first")}, {13, zero()}}));
    // The same text: the earlier image stays, even when the later one is cleaner.
    reader.DealWithSqliteJson(messageRow(50, "UNALLOCATE", {{3, str("first")}}));
    EXPECT_EQ(mismatches(), 1);
    // Another text from a worse image: the earlier one stays.
    reader.DealWithSqliteJson(messageRow(50, "UNALLOCATE", {{3, str("second")}, {13, zero()}, {7, one()}}));
    EXPECT_EQ(deleted(reader, "3-50-0")->MSG(), "first");
    // Another text from a better image replaces it.
    reader.DealWithSqliteJson(messageRow(50, "UNALLOCATE", {{3, str("third")}}));
    EXPECT_EQ(deleted(reader, "3-50-0")->MSG(), "third");
    EXPECT_EQ(mismatches(), 0);
    // A recently deleted row the phone still lists stops an image of it.
    auto listed = std::make_shared<TMessageRecord>();
    listed->setMSG("fourth");
    reader.GetMessageRecordList(1).insert("4-51-0", listed);
    reader.DealWithSqliteJson(messageRow(51, "UNALLOCATE", {{3, str("fourth")}}));
    EXPECT_FALSE(deleted(reader, "3-51-0"));
}

// Among these cases only UNALLOCATE rows are kept, with a two-letter country in either case or an
// empty one, and the SMS or iMessage service. "usa", "Jabber" and every FREESPACE row are
// rejected. A kept handle is marked Unallocated, and no handle row ever adds a message.
TEST(DeletedMessages, HandleRowsAreKeptFromUnallocatedSpaceOnly) {
    struct Case {
        const char* kind;
        const char* country;
        const char* service;
        bool kept;
    };
    const Case cases[] = {
        {"UNALLOCATE", "US", "SMS", true},      {"UNALLOCATE", "", "iMessage", true},
        {"UNALLOCATE", "usa", "SMS", false},    {"UNALLOCATE", "us", "Jabber", false},
        {"FREESPACE", "us", "SMS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.country + " " + c.service);
        SMSMessageManager reader;
        reader.DealWithSqliteJson(handleRow(12, c.kind, "+15550123", c.country, c.service));
        const THandleRecordPtr handle = reader.HandleIDToAddressDictionary().value("12");
        EXPECT_EQ(bool(handle), c.kept);
        if (handle) {
            EXPECT_EQ(handle->value(), "+15550123");
            EXPECT_EQ(handle->DBTypeDetail(), DBTypeDetailCode::Unallocated);
        }
        EXPECT_TRUE(reader.GetMessageRecordList(1).isEmpty());
    }
    // A live handle under the same ROWID is never replaced.
    SMSMessageManager reader;
    auto live = std::make_shared<THandleRecord>();
    live->setvalue("15550100");
    reader.HandleIDToAddressDictionary().insert("12", live);
    reader.DealWithSqliteJson(handleRow(12, "UNALLOCATE", "+15550123", "us", "SMS"));
    EXPECT_EQ(reader.HandleIDToAddressDictionary().value("12"), live);
}

// Empty text, text that is not JSON, the wrong shapes, a head without ROWID and a row without
// columns all leave both tables empty.
TEST(DeletedMessages, TextsThatAreNoCarvedRowAreIgnored) {
    SMSMessageManager reader;
    for (const char* text : {"", "not json", "{}", "[]", "[[]]", "[[{\"TYPE\":\"UNALLOCATE\"}], {\"NULL\":\"\"}]",
                             "[[{\"ROWID\":3,\"TYPE\":\"UNALLOCATE\"}]]", "[5, 6]"})
        reader.DealWithSqliteJson(QString::fromLatin1(text));
    EXPECT_TRUE(reader.GetMessageRecordList(1).isEmpty());
    EXPECT_TRUE(reader.HandleIDToAddressDictionary().isEmpty());
}

// ---- a real database, a real scan --------------------------------------------------------

void exec(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

// The message table in the column order of the generation with a handle table (only the
// first 36 columns, the ones the carving reads by position).
const char* const kMessageTable =
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT NOT NULL, text TEXT, "
    "replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT, country TEXT, "
    "attributedBody BLOB, version INTEGER DEFAULT 0, type INTEGER DEFAULT 0, service TEXT, account TEXT, "
    "account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER, date_read INTEGER, date_delivered INTEGER, "
    "is_delivered INTEGER DEFAULT 0, is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0, "
    "is_from_me INTEGER DEFAULT 0, is_empty INTEGER DEFAULT 0, is_delayed INTEGER DEFAULT 0, "
    "is_auto_reply INTEGER DEFAULT 0, is_prepared INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, "
    "is_system_message INTEGER DEFAULT 0, is_sent INTEGER DEFAULT 0, has_dd_results INTEGER DEFAULT 0, "
    "is_service_message INTEGER DEFAULT 0, is_forward INTEGER DEFAULT 0, was_downgraded INTEGER DEFAULT 0, "
    "is_archive INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0, cache_roomnames TEXT)";

// The owner's account is a fixed value. padding fills attributedBody with that many 'b' bytes to
// size the record, which the cell-size rules in SetUp rely on. Texts are bound as SQLITE_TRANSIENT
// because their QByteArrays are temporary, and C literals as SQLITE_STATIC.
void insertMessage(sqlite3* db, qint64 rowID, const QString& guid, const QString& text, qint64 handle,
                   const char* service, qint64 date, qint64 fromMe, qint64 attachments, const char* room,
                   int padding) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO message (ROWID, guid, text, handle_id, service, account, date, "
                                 "is_from_me, cache_has_attachments, cache_roomnames, attributedBody) "
                                 "VALUES (?, ?, ?, ?, ?, 'e:owner@example.com', ?, ?, ?, ?, ?)",
                                 -1, &s, nullptr),
              SQLITE_OK);
    const QByteArray g = guid.toUtf8(), t = text.toUtf8(), blob(padding, 'b');
    sqlite3_bind_int64(s, 1, rowID);
    sqlite3_bind_text(s, 2, g.constData(), int(g.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 4, handle);
    sqlite3_bind_text(s, 5, service, -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 6, date);
    sqlite3_bind_int64(s, 7, fromMe);
    sqlite3_bind_int64(s, 8, attachments);
    // A null room is stored as SQL NULL, not as empty text.
    if (room) sqlite3_bind_text(s, 9, room, -1, SQLITE_STATIC);
    else sqlite3_bind_null(s, 9);
    sqlite3_bind_blob(s, 10, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
}

class ScannedDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("sms.db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // With secure_delete off, deleted bytes stay on the page. The 4096-byte page fixes the
        // layout, and the DELETE journal keeps every change in sms.db itself, not in a write-ahead
        // log.
        exec(db, "PRAGMA secure_delete = OFF; PRAGMA page_size = 4096; PRAGMA journal_mode = DELETE");
        exec(db, "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL, country TEXT, "
                 "service TEXT NOT NULL)");
        exec(db, kMessageTable);
        exec(db, "INSERT INTO handle VALUES (1, '+1 555 0100', 'us', 'SMS'), (2, 'friend@example.com', 'us', "
                 "'iMessage'), (3, '+1 555 0133', 'us', 'SMS')");
        // SQLite writes a free block's four header bytes over the start of every deleted cell.
        // ROWIDs from 200 on and records of 128 bytes or more keep the record header clear of
        // them. The two newest cells (256 bytes each) go back to the page's unused gap; the
        // long one becomes a free block, so the page is scanned for as many bytes as it holds.
        // Ten cells stay on the page: that count in the page header starts no row there.
        insertMessage(db, 200, "GUID-A", "kept message", 1, "SMS", kSecondsSince2001, 0, 0, nullptr, 20);
        insertMessage(db, 201, "GUID-X", "a long one", 1, "SMS", kSecondsSince2001, 0, 0, nullptr, 1500);
        for (int i = 0; i < 9; ++i)
            insertMessage(db, 202 + i, QStringLiteral("GUID-C%1").arg(i), QStringLiteral("short %1").arg(i), 1, "SMS",
                          kSecondsSince2001, 1, 0, nullptr, 0);
        // Row 211 starts its text with U+FFFC and has cache_has_attachments 1, so carving must
        // remove the placeholder. Its handle is 3.
        insertMessage(db, 211, "GUID-B", QStringLiteral("\uFFFCholiday photo"), 3, "SMS", kSecondsSince2001, 0,
                      1, nullptr, 165);
        // Row 212 has no handle, the iMessage service, a nanosecond date, is_from_me 1 and a room
        // name.
        insertMessage(db, 212, "GUID-D", "party tonight", 0, "iMessage", kSecondsSince2001 * 1000000000LL, 1, 0,
                      "chat424242", 150);
        exec(db, "DELETE FROM message WHERE ROWID = 212");
        exec(db, "DELETE FROM message WHERE ROWID = 211");
        exec(db, "DELETE FROM message WHERE ROWID = 201");
        // Emptied whole, the handle table keeps its cells' bytes; the two handles written again
        // cover only their own old places, so handle 3 stays whole in the page's gap.
        exec(db, "DELETE FROM handle");
        exec(db, "INSERT INTO handle VALUES (1, '+1 555 0100', 'us', 'SMS'), (2, 'friend@example.com', 'us', "
                 "'iMessage')");
        sqlite3_close(db);

        // The reader gets live handles 1 and 2 and live rows 200 and 202, so images of them are
        // compared with these records and handle 3 arrives to an empty slot.
        for (const auto& [id, address] : {std::pair{"1", "15550100"}, std::pair{"2", "friend@example.com"}}) {
            auto handle = std::make_shared<THandleRecord>();
            handle->setKey(id);
            handle->setvalue(address);
            reader.HandleIDToAddressDictionary().insert(id, handle);
        }
        for (const auto& [rowID, text] : {std::pair{"200", "kept message"}, std::pair{"202", "short 0"}}) {
            auto live = std::make_shared<TMessageRecord>();
            live->setROWID(rowID);
            live->setMSG(text);
            live->setKey(QStringLiteral("1-%1-0").arg(rowID));
            reader.GetMessageRecordList(0).insert(live->Key(), live);
        }
    }

    // The observer is registered before the scan and removed after it. Each posted row arrives as
    // a QVariant holding JSON text and goes straight to DealWithSqliteJson.
    void scan() {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        const auto observer = center.addObserver(QString::fromLatin1(kDeletedSqliteRecordsNotification),
                                                 [this](const QVariant& row) {
                                                     reader.DealWithSqliteJson(row.toString());
                                                 });
        getSqliteRecords(path.toUtf8().constData(), 1, 100, 1);
        center.removeObserver(observer);
    }

    // Searches by text because carved keys depend on the page area and ROWID the scan finds.
    TMessageRecordPtr deletedWithText(const QString& text) {
        for (const TMessageRecordPtr& record : reader.GetMessageRecordList(1))
            if (record->MSG() == text) return record;
        return nullptr;
    }

    QTemporaryDir folder;
    QString path;
    SMSMessageManager reader;
};

// The photo row comes back from a free block as received, from handle 3, with its placeholder
// removed. The iMessage row comes back sent, with its room and its nanosecond date converted to
// the same time. Handle 3 returns as Unallocated, and handle 1 stays Live.
TEST_F(ScannedDatabase, DeletedRowsOfTheDatabaseBecomeDeletedRecords) {
    scan();
    const TMessageRecordPtr photo = deletedWithText("holiday photo");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GUID(), "GUID-B");
    EXPECT_EQ(photo->DBTypeDetail(), DBTypeDetailCode::FreeBlock);
    EXPECT_EQ(photo->Direction(), DirectionCode::Received);
    EXPECT_EQ(photo->GetAdditionalInfo("DeletedMessage_HandleID").toString(), "3");
    EXPECT_DOUBLE_EQ(photo->UnixTime(), kSecondsSince2001 + kAppleEpochOffset);

    const TMessageRecordPtr party = deletedWithText("party tonight");
    ASSERT_TRUE(party);
    EXPECT_EQ(party->Direction(), DirectionCode::Sent);
    EXPECT_TRUE(party->DataBool1());
    EXPECT_EQ(party->DataString1(), "chat424242");
    EXPECT_DOUBLE_EQ(party->UnixTime(), kSecondsSince2001 + kAppleEpochOffset);

    // The deleted handle comes back from its page's gap; the live ones are not replaced.
    const THandleRecordPtr handle = reader.HandleIDToAddressDictionary().value("3");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->value(), "+1 555 0133");
    EXPECT_EQ(handle->DBTypeDetail(), DBTypeDetailCode::Unallocated);
    EXPECT_EQ(reader.HandleIDToAddressDictionary().value("1")->DBTypeDetail(), DBTypeDetailCode::Live);

}

TEST_F(ScannedDatabase, KeptRowsGoIntoDeletedConversations) {
    scan();
    // One more row with neither handle nor address, as a damaged image would give.
    reader.DealWithSqliteJson(messageRow(77, "UNALLOCATE", {{3, str("who sent this")}, {6, null()}}));
    // Clearing the counter makes made-up handle numbers start at 1.
    commonController::sharedInstance().setVar("APP_CREATE_HANDLEID", QVariant());
    reader.ProcessDeletedMessageRecords();

    const TMessageRecordPtr photo = deletedWithText("holiday photo");
    ASSERT_TRUE(photo);
    // The photo goes into a one-to-one conversation whose participant's address is the recovered
    // handle 3 value.
    const TMessageIndexRecordPtr oneToOne = reader.GetMessageIndexList(1).value(photo->MessageIndexRecordKey());
    ASSERT_TRUE(oneToOne);
    EXPECT_EQ(oneToOne->MessageAccountRecordDictionary().value(photo->MessageAccountRecordKey())->getAddresses(0),
              "+1 555 0133");

    const TMessageRecordPtr party = deletedWithText("party tonight");
    ASSERT_TRUE(party);
    // A room name sends the row to the group key "NONECONTACTG" plus the room.
    EXPECT_EQ(party->MessageIndexRecordKey(), "NONECONTACTGchat424242");
    EXPECT_TRUE(reader.GetMessageIndexList(1).contains("NONECONTACTGchat424242"));

    const TMessageRecordPtr anonymous = deleted(reader, "3-77-0");
    ASSERT_TRUE(anonymous);
    const TMessageIndexRecordPtr anonymousConversation =
        reader.GetMessageIndexList(1).value(anonymous->MessageIndexRecordKey());
    ASSERT_TRUE(anonymousConversation);
    // Row 77 gets the participant "VIRTUALHANDLEID1", which advances the counter to 2.
    EXPECT_EQ(anonymousConversation->MessageAccountRecordDictionary().value(anonymous->MessageAccountRecordKey())
                  ->HandleID(),
              "VIRTUALHANDLEID1");
    EXPECT_EQ(commonController::sharedInstance().getVar("APP_CREATE_HANDLEID").toLongLong(), 2);

    // Once the deleted messages are marked loaded a second run changes nothing.
    reader.setDataLoadedDeletedMessage(true);
    const auto conversations = reader.GetMessageIndexList(1).size();
    reader.DealWithSqliteJson(messageRow(78, "UNALLOCATE", {{3, str("late")}, {6, null()}}));
    reader.ProcessDeletedMessageRecords();
    EXPECT_EQ(reader.GetMessageIndexList(1).size(), conversations);
    EXPECT_EQ(commonController::sharedInstance().getVar("APP_CREATE_HANDLEID").toLongLong(), 2);
}

}  // namespace
