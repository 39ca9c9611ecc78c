/*
 * Checks the message search of WhatsappMessageManager on the Android and the iPhone path, against
 * small stores built by the test. A SearchTable serves as the reader's controller and only hands
 * out its result table. The search fills that table with entries keyed "0", "1", ..., whose
 * "messagerecordkey" names the hit record, and hitKeys reads them back in that order. The Android
 * cases cover pattern characters, case, excluded rows and progress reporting. The iPhone case
 * covers adding to earlier results and skipping rows with no loaded record.
 */
#include "WhatsappStoreFixture.h"
#include "WhatsappTestSupport.h"

#include "model/ReaderControllerInterface.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace WhatsappTestSupport;

namespace {

class SearchTable : public ReaderControllerInterface {
public:
    QString getDeviceTypeDataDir(bool) override { return {}; }
    TSearchResultDictionary* SearchResultDictionary() override { return &results; }
    TSearchResultDictionary results;
};

QStringList hitKeys(const TSearchResultDictionary& results) {
    QStringList keys;
    // Looks entries up by the position texts "0" to size-1; an entry stored under another key
    // gives an empty string in its place.
    for (int i = 0; i < results.size(); ++i)
        keys << results.value(QString::number(i)).value(QStringLiteral("messagerecordkey")).toString();
    return keys;
}

}  // namespace

TEST(WhatsappSearch, AndroidPatternsCaseAndSystemRows) {
    WhatsappStoreFixture fixture;
    ASSERT_TRUE(fixture.ok);
    SearchTable table;
    auto reader = fixture.makeReader();
    reader->setController(&table);
    ASSERT_TRUE(fixture.read(*reader));
    // Expected keys are "1-<row>-0" in row order. "B_b" finds "Bob here", so '_' matches any one
    // character and letters match regardless of case; "100%" finds only row 2, "Hi 100% sure".
    struct {
        const char* text;
        QStringList keys;
    } cases[] = {
        {"here", {"1-1-0", "1-4-0", "1-5-0", "1-13-0"}},  // not the system, hidden, lost or chatless rows
        {"100%", {"1-2-0"}},
        {"B_b", {"1-4-0"}},
        {"BOB HERE", {"1-4-0"}},
        {"no such words", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A stale "old" entry is planted before each search; the size check then shows that the
        // Android search empties the table before adding its hits.
        table.results.insert(QStringLiteral("old"), {});
        EXPECT_TRUE(reader->searchSMSDB(QString::fromUtf8(c.text)));
        EXPECT_EQ(table.results.size(), c.keys.size());
        EXPECT_EQ(hitKeys(table.results), c.keys);
    }
    reader->searchSMSDB(QStringLiteral("Hello"));
    // Row 1 is stored as 1700000000999 ms and the expected value is 1700000000, so a hit's
    // unixtime is in seconds with the milliseconds gone.
    EXPECT_EQ(table.results.value(QStringLiteral("0")).value(QStringLiteral("unixtime")).toULongLong(),
              1700000000u);
    // An empty text finds every message that has a text and a record.
    EXPECT_TRUE(reader->searchSMSDB(QString()));
    EXPECT_EQ(table.results.size(), 13);
}

TEST(WhatsappSearch, TenMatchesTwoHiddenGiveEightHits) {
    QTemporaryDir dir;
    QStringList sql = storeSchema();
    sql << "INSERT INTO jid VALUES (1,'1555','s.whatsapp.net',0,0,0,'1555@s.whatsapp.net'),"
           "(2,'1666','s.whatsapp.net',0,0,0,'1666@s.whatsapp.net')"
        << "INSERT INTO chat VALUES (1,1,0,NULL),(2,2,1,NULL)";
    // Rows 3 and 8 go to chat 2, the hidden one, and all others to chat 1; timestamps rise by one
    // second per row, so row 4 is at 1700000004000 ms.
    for (int i = 1; i <= 10; ++i)
        sql << QStringLiteral(
                   "INSERT INTO message (_id,chat_row_id,from_me,timestamp,message_type,text_data) "
                   "VALUES (%1,%2,0,%3,0,'match %1')")
                   .arg(i)
                   .arg(i == 3 || i == 8 ? 2 : 1)
                   .arg(1700000000000LL + i * 1000);
    const QString path = dir.path() + QStringLiteral("/msgstore.db");
    ASSERT_TRUE(makeDatabase(path, sql));
    SearchTable table;
    // RecordingProgress hooks itself into the main loader when constructed, so it has to exist
    // before the search for its section to be recorded.
    RecordingProgress progress;
    WhatsappMessageManager reader;
    reader.setMessageSource(6);
    reader.setController(&table);
    reader.setFMessageDBPath(path);
    ASSERT_TRUE(reader.readSMSDBAndroid(2, 100, 1, {}, {}, {}));
    EXPECT_TRUE(reader.searchSMSDB_Android(1, 100, 1, QStringLiteral("match")));
    // The maximum counts all ten rows that match, the hidden ones included, while only eight of
    // them become hits.
    EXPECT_EQ(progress.max, 10.0);
    EXPECT_EQ(table.results.size(), 8);
    EXPECT_EQ(hitKeys(table.results),
              QStringList({"1-1-0", "1-2-0", "1-4-0", "1-5-0", "1-6-0", "1-7-0", "1-9-0", "1-10-0"}));
    // Without a store there is no search, and the table is left alone.
    reader.setFMessageDBPath(dir.path() + QStringLiteral("/none.db"));
    EXPECT_FALSE(reader.searchSMSDB_Android(1, 100, 1, QStringLiteral("match")));
    EXPECT_EQ(table.results.size(), 8);
}

TEST(WhatsappSearch, IPhoneChatDatabase) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/ChatStorage.sqlite");
    ASSERT_TRUE(makeDatabase(
        path, {"CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZTEXT TEXT, ZMESSAGEDATE REAL)",
               "INSERT INTO ZWAMESSAGE VALUES (3,'see you',700000000),(5,'SEE me',700000100),"
               "(6,'nothing',1),(7,'see not loaded',700000200)"}));
    SearchTable table;
    // A result planted beforehand at "0" checks that this search keeps what the table already
    // held.
    table.results.insert(QStringLiteral("0"),
                         {{QStringLiteral("messagerecordkey"), QStringLiteral("earlier")}});
    WhatsappMessageManager reader;
    reader.setMessageSource(1);
    reader.setController(&table);
    reader.setFMessageDBPath(path);
    // Only rows 3, 5 and 6 get records. Row 7 matches "see" but has no record, and row 6 does not
    // match, so the hits come from rows 3 and 5, with "SEE me" matching despite case.
    for (const char* key : {"1-3-0", "1-5-0", "1-6-0"}) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(QString::fromLatin1(key));
        reader.AddMessageRecord(record);
    }
    EXPECT_TRUE(reader.searchSMSDB(QStringLiteral("see")));
    // Added after what the table held, newest row first.
    EXPECT_EQ(hitKeys(table.results), QStringList({"earlier", "1-5-0", "1-3-0"}));
    // The hit at "1" is row 5; its unixtime is the stored ZMESSAGEDATE plus the fixed offset
    // written out here, not the raw column value.
    EXPECT_EQ(table.results.value(QStringLiteral("1")).value(QStringLiteral("unixtime")).toDouble(),
              700000100.0 + 978307200.0);
    reader.setFMessageDBPath(dir.path() + QStringLiteral("/missing.sqlite"));
    // With no file at the path, the iPhone search reports failure.
    EXPECT_FALSE(reader.searchSMSDB_iOS(QStringLiteral("see")));
}
