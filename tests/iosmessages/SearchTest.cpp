/*
 * Tests searchSMSDB, which queries the message table of the file set by setFMessageDBPath and
 * writes hits into the controller's SearchResultDictionary under keys "0", "1", and so on. Each
 * test builds the database in one of two layouts with makeDatabase, then tells the reader which
 * message records or conversations it holds. In whole-database mode a hit needs a held record and
 * carries a unix time; in conversation-first mode each hit also names its conversation and carries
 * the text. SetUp seeds a stale hit so each test can see whether the table was emptied.
 */
#include "iosmessages/SMSMessageManager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

constexpr qint64 kAppleEpochOffset = 978307200;
constexpr qint64 kDate = 600000000;  // seconds since 2001

// Minimal controller: it only hands the reader its results table, which the tests then read
// directly.
class ResultTable : public ReaderControllerInterface {
public:
    QString getDeviceTypeDataDir(bool) override { return {}; }
    TSearchResultDictionary* SearchResultDictionary() override { return &results; }
    TSearchResultDictionary results;
};

// One message row; by default it has no handle, no room name and no chat.
struct Row {
    qint64 rowID;
    const char* text;
    const char* service;
    qint64 date;
    qint64 handle = 0;
    const char* room = nullptr;
    qint64 chat = 0;  // 0: in no chat
};

class Search : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("su.bws");
        reader.setController(&table);
        reader.setFMessageDBPath(path);
        table.results.insert("0", {{"messagerecordkey", "1-999-0"}});  // an earlier search's hit
    }

    // Runs on the member connection, so it is usable only between makeDatabase's open and close.
    void exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    // A database of the generation with a handle table, or of the older one without.
    void makeDatabase(bool handleGeneration, const std::vector<Row>& rows) {
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        if (handleGeneration) {
            exec("CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT, service TEXT)");
            exec("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT, handle_id INTEGER, service TEXT, "
                 "date INTEGER, cache_roomnames TEXT)");
        } else {
            // The older layout has no handle table; service is stored as madrid or sms, with an
            // is_madrid flag derived from Row.service.
            exec("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT, service TEXT, is_madrid INTEGER, "
                 "date INTEGER)");
        }
        exec("CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER)");
        for (const Row& r : rows) {
            sqlite3_stmt* s = nullptr;
            const char* sql = handleGeneration ? "INSERT INTO message VALUES (?, ?, ?, ?, ?, ?)"
                                               : "INSERT INTO message VALUES (?, ?, ?, ?, ?)";
            ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
            const bool madrid = std::string(r.service) == "iMessage";
            sqlite3_bind_int64(s, 1, r.rowID);
            sqlite3_bind_text(s, 2, r.text, -1, SQLITE_STATIC);
            if (handleGeneration) {
                sqlite3_bind_int64(s, 3, r.handle);
                sqlite3_bind_text(s, 4, r.service, -1, SQLITE_STATIC);
                sqlite3_bind_int64(s, 5, r.date);
                // A null room leaves cache_roomnames NULL.
                if (r.room) sqlite3_bind_text(s, 6, r.room, -1, SQLITE_STATIC);
            } else {
                sqlite3_bind_text(s, 3, madrid ? "madrid" : "sms", -1, SQLITE_STATIC);
                sqlite3_bind_int64(s, 4, madrid ? 1 : 0);
                sqlite3_bind_int64(s, 5, r.date);
            }
            ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
            sqlite3_finalize(s);
            // Chat 0 writes no join row, so the message belongs to no chat.
            if (r.chat) {
                ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO chat_message_join VALUES (?, ?)", -1, &s, nullptr),
                          SQLITE_OK);
                sqlite3_bind_int64(s, 1, r.chat);
                sqlite3_bind_int64(s, 2, r.rowID);
                ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
                sqlite3_finalize(s);
            }
        }
        sqlite3_close(db);
        // Reset so no later call uses the closed handle.
        db = nullptr;
    }

    void holdRecords(std::initializer_list<qint64> rowIDs) {
        for (qint64 rowID : rowIDs) {
            auto record = std::make_shared<TMessageRecord>();
            // Keys take the form "1-<ROWID>-0", the same form hits report as messagerecordkey.
            record->setKey(QStringLiteral("1-%1-0").arg(rowID));
            reader.GetMessageRecordList(0).insert(record->Key(), record);
        }
    }

    void holdConversation(const QString& key) {
        auto conversation = std::make_shared<TMessageIndexRecord>();
        conversation->setKey(key);
        reader.GetMessageIndexList(0).insert(key, conversation);
    }

    // The hits in the table's order: "0", "1", ...
    std::vector<QVariantHash> hits() const {
        std::vector<QVariantHash> list;
        // Walks keys 0 to size-1 in order, flagging any gap in the numbering.
        for (qsizetype i = 0; i < table.results.size(); ++i) {
            EXPECT_TRUE(table.results.contains(QString::number(i)));
            list.push_back(table.results.value(QString::number(i)));
        }
        return list;
    }

    QTemporaryDir folder;
    QString path;
    sqlite3* db = nullptr;
    ResultTable table;
    SMSMessageManager reader;
};

TEST_F(Search, WholeDatabaseModeListsHeldMessagesNewestFirst) {
    makeDatabase(true, {{10, "lunch at noon", "SMS", kDate},
                        {11, "Lunch tomorrow?", "iMessage", (kDate + 60) * 1000000000LL},
                        {12, "no lunch record", "SMS", kDate + 120},
                        {13, "dinner", "SMS", kDate + 180}});
    // Row 12 also matches but is not held, so it yields no hit.
    holdRecords({10, 11, 13});
    ASSERT_TRUE(reader.searchSMSDB("lunch"));
    const auto list = hits();
    // Matching ignores case: "Lunch tomorrow?" counts, "dinner" does not.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].value("messagerecordkey").toString(), "1-11-0");
    // Row 11's date is in nanoseconds: (kDate+60)*10^9 scales back to kDate+60 seconds, and the
    // offset is added.
    EXPECT_DOUBLE_EQ(list[0].value("unixtime").toDouble(), double(kDate + 60 + kAppleEpochOffset));
    EXPECT_EQ(list[1].value("messagerecordkey").toString(), "1-10-0");
    EXPECT_DOUBLE_EQ(list[1].value("unixtime").toDouble(), double(kDate + kAppleEpochOffset));
    // Whole-database hits carry no message text.
    EXPECT_FALSE(list[0].contains("content"));
    EXPECT_FALSE(reader.database());

    // The typed text is a pattern: "%" stands for any run of characters.
    ASSERT_TRUE(reader.searchSMSDB("lu%tomorrow"));
    ASSERT_EQ(hits().size(), 1u);
    EXPECT_EQ(hits()[0].value("messagerecordkey").toString(), "1-11-0");

    ASSERT_TRUE(reader.searchSMSDB("breakfast"));
    // No match empties the table, removing even the seeded hit.
    EXPECT_TRUE(table.results.isEmpty());

    // Without a controller the search runs and stores nothing.
    SMSMessageManager alone;
    alone.setFMessageDBPath(path);
    // Returns true although there is no table to write into.
    EXPECT_TRUE(alone.searchSMSDB("lunch"));
}

TEST_F(Search, OlderDatabasesKeepSmsDatesSince1970) {
    makeDatabase(false, {{1, "old sms", "SMS", 1300000000}, {2, "old imessage", "iMessage", 1300000000}});
    holdRecords({1, 2});
    ASSERT_TRUE(reader.searchSMSDB("old"));
    QHash<QString, double> times;
    for (const QVariantHash& hit : hits())
        times.insert(hit.value("messagerecordkey").toString(), hit.value("unixtime").toDouble());
    // In the older layout an SMS date is taken as unix time unchanged, while an iMessage date gets
    // the offset added.
    EXPECT_DOUBLE_EQ(times.value("1-1-0"), 1300000000.0);
    EXPECT_DOUBLE_EQ(times.value("1-2-0"), 1300000000.0 + kAppleEpochOffset);
}

TEST_F(Search, ConversationFirstModeNamesTheConversationOfEachHit) {
    reader.setMessageReadModeVersion(1);
    makeDatabase(true, {{20, "meet at the station", "SMS", kDate, 1, nullptr, 1},
                        {21, "meet you there", "iMessage", kDate * 1000000000LL, 2, "chat900", 2},
                        {22, "meet nobody", "SMS", kDate, 1, nullptr, 0},
                        {23, "meet in an unknown chat", "SMS", kDate, 5, nullptr, 3},
                        {24, "meet by handle", "SMS", kDate, 1, nullptr, 4}});
    // Chat 1 maps to conversation 4711.
    reader.ChatIDToMessageIndexRecordKeyDictionary().insert("1", "4711");
    auto handle = std::make_shared<THandleRecord>();
    handle->setKey("1");
    handle->setvalue("15550100");
    // Handle 1 resolves to this address, from which the one-to-one conversation key is built.
    reader.HandleIDToAddressDictionary().insert("1", handle);
    holdConversation("4711");
    holdConversation("NONECONTACTGchat900");
    holdConversation("NONECONTACT-1-15550100");

    ASSERT_TRUE(reader.searchSMSDB("meet"));
    QHash<QString, QVariantHash> byKey;
    for (const QVariantHash& hit : hits()) byKey.insert(hit.value("messagerecordkey").toString(), hit);
    // Row 22 has no join row, and row 23's chat 3 and handle 5 resolve to nothing; neither gives a
    // hit.
    ASSERT_EQ(byKey.size(), 3);
    EXPECT_EQ(byKey.value("1-20-0").value("messageindexrecordkey").toString(), "4711");
    // Conversation-first hits carry the message text.
    EXPECT_EQ(byKey.value("1-20-0").value("content").toString(), "meet at the station");
    // The group's chat is not in the index; its room name still finds the conversation.
    EXPECT_EQ(byKey.value("1-21-0").value("messageindexrecordkey").toString(), "NONECONTACTGchat900");
    // Neither chat nor room: the sender's address gives the one-to-one conversation.
    EXPECT_EQ(byKey.value("1-24-0").value("messageindexrecordkey").toString(), "NONECONTACT-1-15550100");
    // SMS and iMessage rows of this layout count alike.
    EXPECT_DOUBLE_EQ(byKey.value("1-21-0").value("unixtime").toDouble(),
                     byKey.value("1-20-0").value("unixtime").toDouble());
}

TEST_F(Search, FailuresLeaveTheTableAsTheyFindIt) {
    // No database: the earlier results stay.
    EXPECT_FALSE(reader.searchSMSDB("x"));
    // Opening fails without creating the file, so the seeded hit is kept.
    EXPECT_EQ(table.results.size(), 1);
    EXPECT_FALSE(QFile::exists(path));

    // A database without a message table: emptied, then the query fails.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    exec("CREATE TABLE other (x)");
    sqlite3_close(db);
    for (quint64 mode : {0u, 1u}) {
        // Reseeded so each mode shows its own emptying.
        table.results.insert("0", {});
        reader.setMessageReadModeVersion(mode);
        EXPECT_FALSE(reader.searchSMSDB("x"));
        EXPECT_TRUE(table.results.isEmpty());
        // The connection is closed after the failed query in either mode.
        EXPECT_FALSE(reader.database());
    }
}

}  // namespace
