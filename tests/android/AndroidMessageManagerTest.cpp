/*
 * Tests the Android message manager's column whitelist, its table-type mapping and its storage.
 * Rows go in through InsertDB into fresh amessage.db and acontact.db files in a temporary folder
 * and are read back through query. Whitelisted cells of the right type land in their own columns;
 * other cells are gathered as indented JSON in customized_data_json. Each failure must show up as
 * a false result.
 */
#include "android/AndroidMessageManager.h"
#include "android/AndroidSchema.h"

#include "AndroidStorageSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace AndroidStorageSupport;

namespace {

// The length is passed, so a string_view need not end in a zero byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

class AndroidStorageTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, removed with the fixture; folder ends in '/'
    // because the path helpers append file names directly.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        folder = temp.path() + u'/';
        ASSERT_TRUE(openFreshDatabases(manager, folder));
    }
    QString messages() const { return folder + QStringLiteral("amessage.db"); }
    QString contacts() const { return folder + QStringLiteral("acontact.db"); }

    QTemporaryDir temp;
    QString folder;
    AndroidMessageManager manager;
};

TEST(AndroidWhitelistTest, HoldsEveryKeyOfTheSchemaTableWithItsCode) {
    AndroidMessageManager manager;
    // 519 is the total count of whitelisted keys, so adding or removing a schema column changes
    // this number.
    EXPECT_EQ(manager.FValidCols().size(), 519);
    const struct {
        const char* key;
        qint32 code;
    } cases[] = {{"amessage.sms.body", 3},          {"amessage.sms._id", 1},
                 {"acontact.data.data15", 4},       {"acontact.siminfo.access_rules", 4},
                 {"acontact.data.data14", 3},       {"amessage.threadssms.error_code", 1},
                 {"acontact.settings.data_set", 3}, {"amessage.imthreads.im_conversation_id", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(manager.IsValidCol(QLatin1String(c.key), c.code));
        // A key is valid only with its own code; every other code tried, including 0 and 7, is
        // refused.
        for (qint32 other : {1, 2, 3, 4, 0, 7}) {
            if (other == c.code) continue;
            EXPECT_FALSE(manager.IsValidCol(QLatin1String(c.key), other));
        }
    }
    // Names outside the whitelist are refused; sim_imsi is used later as an extra cell.
    EXPECT_FALSE(manager.IsValidCol(QStringLiteral("amessage.sms.sim_imsi"), 3));
    EXPECT_FALSE(manager.IsValidCol(QStringLiteral("acontact.settings._id"), 1));
}

TEST(AndroidWhitelistTest, TableTypesNameTheirDatabaseAndTable) {
    AndroidMessageManager manager;
    // A new manager starts on type 1, the sms table.
    EXPECT_EQ(manager.CurrentTableType(), 1);
    const struct {
        qint32 type;
        const char* database;
        const char* table;
    } cases[] = {{1, "amessage", "sms"},        {2, "amessage", "pdu"},
                 {3, "amessage", "threads"},    {4, "amessage", "part"},
                 {5, "acontact", "contacts"},   {6, "acontact", "raw_contacts"},
                 {7, "acontact", "data"},       {8, "acontact", "canonical_addresses"},
                 {9, "acontact", "groups"},     {10, "amessage", "pending_msgs"},
                 {11, "acontact", "settings"},  {12, "amessage", ""},
                 {13, "acontact", "siminfo"},   {14, "amessage", "threadssms"},
                 {15, "amessage", "imft"},      {16, "amessage", ""},
                 {17, "amessage", ""},          {18, "amessage", "imchat"},
                 {19, "amessage", "threads2"},  {20, "amessage", "imthreads"},
                 {21, "test", "test"},          {0, "", ""},
                 {22, "", ""},                  {-1, "", ""}};
    // Types 12, 16 and 17 name a database but no table, 21 names the test table, and any value
    // outside 1 to 21 names neither.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        manager.setCurrentTableType(c.type);
        EXPECT_EQ(manager.GetCurrentDatabaseName(), QLatin1String(c.database));
        EXPECT_EQ(manager.GetCurrentTableName(), QLatin1String(c.table));
    }
}

TEST_F(AndroidStorageTest, TemplateDatabasesHoldExactlyTheWhitelistedColumns) {
    for (const AndroidSchema::Table& table : AndroidSchema::tables()) {
        SCOPED_TRACE(table.table);
        const QString path = table.database == "amessage" ? messages() : contacts();
        // Every table carries one extra TEXT column for the cells the whitelist does not take.
        QSet<QString> expected{QStringLiteral("customized_data_json TEXT")};
        for (const AndroidSchema::Column& column : table.columns)
            expected.insert(qs(column.name) + u' ' + qs(AndroidSchema::sqlType(column.code)));
        QSet<QString> actual;
        // Each table_info row holds the column name at index 1 and its declared type at index 2.
        for (const QVariantList& row : query(path, QStringLiteral("PRAGMA table_info(\"%1\")").arg(qs(table.table))))
            actual.insert(row.at(1).toString() + u' ' + row.at(2).toString());
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(AndroidStorageTest, EveryWhitelistedColumnOfEveryTableIsStored) {
    // Types with an empty table name are skipped, since InsertDB refuses them.
    for (qint32 type = 1; type <= 20; ++type) {
        manager.setCurrentTableType(type);
        const QString tableName = manager.GetCurrentTableName();
        if (tableName.isEmpty()) continue;
        SCOPED_TRACE(tableName.toStdString());
        STableCellBridgeList cells;
        for (const AndroidSchema::Table& table : AndroidSchema::tables()) {
            if (qs(table.table) != tableName) continue;
            for (const AndroidSchema::Column& column : table.columns) {
                // One cell per whitelisted column, with a value of that column's type, so every
                // column gets bound.
                if (column.code == AndroidSchema::kInteger) cells.push_back(intCell(qs(column.name), 42));
                if (column.code == AndroidSchema::kText) cells.push_back(textCell(qs(column.name), QStringLiteral("t")));
                if (column.code == AndroidSchema::kBlob) cells.push_back(blobCell(qs(column.name), "b"));
            }
        }
        ASSERT_TRUE(manager.InsertDB(cells));
        const QString path = manager.GetCurrentDatabaseName() == QLatin1String("amessage") ? messages() : contacts();
        const auto rows = query(path, QStringLiteral("SELECT * FROM \"%1\"").arg(tableName));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_FALSE(rows[0].last().isValid());  // nothing extra: customized_data_json stays NULL
        EXPECT_EQ(rows[0].first(), qint64(42));  // every table starts with an integer column
    }
}

TEST_F(AndroidStorageTest, ExtraCellsGoToPrettyJson) {
    manager.setCurrentTableType(1);
    // sim_imsi is not whitelisted for sms, so it goes to the JSON column while _id, thread_id and
    // body fill their own columns. date is never given and stays NULL.
    ASSERT_TRUE(manager.InsertDB({intCell(QStringLiteral("_id"), 5), intCell(QStringLiteral("thread_id"), 9),
                                  textCell(QStringLiteral("body"), QStringLiteral("héllo")),
                                  textCell(QStringLiteral("sim_imsi"), QStringLiteral("\"310260\""))}));
    auto rows = query(messages(), QStringLiteral("SELECT _id, thread_id, body, customized_data_json, date FROM sms"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], qint64(5));
    EXPECT_EQ(rows[0][1], qint64(9));
    EXPECT_EQ(rows[0][2], QStringLiteral("héllo"));
    EXPECT_FALSE(rows[0][4].isValid());
    const QString json = rows[0][3].toString();
    // A newline shows that the JSON is written indented, not compact.
    EXPECT_TRUE(json.contains(u'\n'));
    EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).object(),
              QJsonObject({{QStringLiteral("sim_imsi"), QStringLiteral("\"310260\"")}}));

    // imchat: a whitelisted column of the wrong type, a real cell, an unknown blob, an absent
    // text and a repeated extra name.
    manager.setCurrentTableType(18);
    STableCellBridge absentText(0, 0, 3, QStringLiteral("absent"));
    // Expected: thread_id given as text moves to the JSON and its column stays NULL. The real
    // ratio and the integer big, which is above 2^53, keep their exact values. The blob thumb and
    // the absent text leave no key. For twice, the later cell wins.
    ASSERT_TRUE(manager.InsertDB({intCell(QStringLiteral("_id"), 1),
                                  textCell(QStringLiteral("thread_id"), QStringLiteral("7")),
                                  realCell(QStringLiteral("ratio"), 0.5), blobCell(QStringLiteral("thumb"), "xx"),
                                  absentText, intCell(QStringLiteral("big"), 9007199254740993LL),
                                  intCell(QStringLiteral("twice"), 1), textCell(QStringLiteral("twice"), QStringLiteral("2"))}));
    rows = query(messages(), QStringLiteral("SELECT thread_id, customized_data_json FROM imchat"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0][0].isValid());
    const QJsonObject extra = QJsonDocument::fromJson(rows[0][1].toString().toUtf8()).object();
    // QJsonObject returns its keys sorted, so the order here is alphabetical, not the order of
    // insertion.
    EXPECT_EQ(extra.keys(), QStringList({QStringLiteral("big"), QStringLiteral("ratio"), QStringLiteral("thread_id"),
                                         QStringLiteral("twice")}));
    EXPECT_EQ(extra.value(QStringLiteral("thread_id")).toString(), QStringLiteral("7"));
    EXPECT_EQ(extra.value(QStringLiteral("ratio")).toDouble(), 0.5);
    // toInteger reads the stored 64-bit value; a round trip through double would turn
    // 9007199254740993 into 9007199254740992.
    EXPECT_EQ(extra.value(QStringLiteral("big")).toInteger(), 9007199254740993LL);
    EXPECT_EQ(extra.value(QStringLiteral("twice")).toString(), QStringLiteral("2"));
}

TEST_F(AndroidStorageTest, BlobsAndNullsBindInTheirColumns) {
    manager.setCurrentTableType(7);
    // A zero byte and 0xff in the data check that the blob is bound by length and not as text.
    const QByteArray photo("\x00\x01\xff\x00", 4);
    // A text cell without a value must be bound as SQL NULL, which typeof reports.
    STableCellBridge noText(0, 0, 3, QStringLiteral("data1"));
    ASSERT_TRUE(manager.InsertDB({intCell(QStringLiteral("_id"), 1), blobCell(QStringLiteral("data15"), photo), noText}));
    manager.setCurrentTableType(13);
    ASSERT_TRUE(manager.InsertDB({blobCell(QStringLiteral("access_rules"), "rules")}));
    auto rows = query(contacts(), QStringLiteral("SELECT data15, data1, typeof(data1) FROM data"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toByteArray(), photo);
    EXPECT_EQ(rows[0][2], QStringLiteral("null"));
    rows = query(contacts(), QStringLiteral("SELECT access_rules FROM siminfo"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toByteArray(), QByteArray("rules"));
}

TEST_F(AndroidStorageTest, RowsThatCannotBeStoredAreReported) {
    for (qint32 type : {12, 16, 17}) {
        manager.setCurrentTableType(type);
        // These types have no table, so the row is refused.
        EXPECT_FALSE(manager.InsertDB({intCell(QStringLiteral("_id"), 1)})) << type;
    }
    manager.setCurrentTableType(21);
    EXPECT_TRUE(manager.InsertDB({intCell(QStringLiteral("_id"), 1)}));  // ignored by design
    manager.setCurrentTableType(1);
    EXPECT_FALSE(manager.InsertDB({}));  // a row without cells

    // A statement that fails when it runs, as a full disk would.
    sqlite3_exec(manager.databaseMessage(),
                 "CREATE TRIGGER full BEFORE INSERT ON sms BEGIN SELECT RAISE(ABORT, 'disk full'); END", nullptr,
                 nullptr, nullptr);
    // The trigger aborts every insert into sms, so the statement fails when it runs and InsertDB
    // must report it.
    EXPECT_FALSE(manager.InsertDB({intCell(QStringLiteral("_id"), 2)}));

    // Once the message database is closed no statement can run; the final query shows that none of
    // the attempted rows reached sms.
    manager.CloseDBMessage();
    EXPECT_FALSE(manager.InsertDB({intCell(QStringLiteral("_id"), 3)}));
    EXPECT_TRUE(query(messages(), QStringLiteral("SELECT * FROM sms")).isEmpty());
}

TEST_F(AndroidStorageTest, CheckpointLeavesEveryRowInTheDatabaseFile) {
    manager.setCurrentTableType(1);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(manager.InsertDB({intCell(QStringLiteral("_id"), i)}));
    // After the checkpoint no -wal file remains, so the main file alone holds every committed row.
    manager.checkpointDatabases();
    EXPECT_FALSE(QFile::exists(messages() + QStringLiteral("-wal")));
    // A copy of the file alone, as an archive takes it, holds every row.
    const QString copy = folder + QStringLiteral("copy.db");
    ASSERT_TRUE(QFile::copy(messages(), copy));
    // count(*) returns one row of one column, which value(0).value(0) reads.
    EXPECT_EQ(query(copy, QStringLiteral("SELECT count(*) FROM sms")).value(0).value(0), qint64(20));
    // The handle stays usable.
    EXPECT_TRUE(manager.InsertDB({intCell(QStringLiteral("_id"), 99)}));
}

}  // namespace
