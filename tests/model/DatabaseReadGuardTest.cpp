// Databases from outside read only from their real tables, and no query on them running on
// without bound: the check of the tables a reader names, the refusal of any statement that
// reads a view or a virtual table, and the stop at the program's quit and past the budget.
#include "model/DatabaseReadGuard.h"
#include "model/ReadOnlyDatabase.h"
#include "platform/Dispatch.h"
#include "support/HostileView.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

void exec(sqlite3* db, const char* sql) {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db);
}

// A database of the test's own making, written by `make` on a fresh file.
QString database(const QTemporaryDir& dir, const QString& name, const std::function<void(sqlite3*)>& make) {
    const QString path = dir.filePath(name);
    QFile::remove(path);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    make(db);
    sqlite3_close(db);
    return path;
}

// A table "t" of `rows` rows, numbered from 1.
void numbers(sqlite3* db, int rows) {
    exec(db, "CREATE TABLE t(x INTEGER PRIMARY KEY)");
    const std::string fill = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                             std::to_string(rows) + ") INSERT INTO t SELECT x FROM c";
    exec(db, fill.c_str());
}

// What preparing and stepping a statement to its end gives: SQLITE_DONE, or the failure.
int run(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    int status = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (status == SQLITE_OK)
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        }
    sqlite3_finalize(statement);
    return status;
}

// A plain read-only connection, for the guard alone.
sqlite3* openPlain(const QString& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    return db;
}

struct QuitMark {
    ~QuitMark() { Dispatch::resetQuitForTesting(); }
};

}  // namespace

// A reader names the tables it reads; a file holding anything but a table of rows under one of
// those names does not open, whatever the case of the name. A view the reader does not read,
// and a table the file lacks, leave it opening.
TEST(DatabaseReadGuard, ATableNamedByTheReaderMustBeARealTable) {
    QTemporaryDir dir;
    const struct Case {
        const char* name;
        std::function<void(sqlite3*)> make;
        bool opens;
        bool holdsTheTable = false;
    } cases[] = {
        {"a real table", [](sqlite3* db) { exec(db, "CREATE TABLE sms(_id INTEGER PRIMARY KEY)"); }, true,
         true},
        {"no such table", [](sqlite3* db) { exec(db, "CREATE TABLE other(_id)"); }, true},
        {"a view elsewhere",
         [](sqlite3* db) {
             exec(db, "CREATE TABLE sms(_id)");
             exec(db, HostileView::sql("other", HostileView::Kind::Endless, {QStringLiteral("_id")}).c_str());
         },
         true, true},
        {"an endless view",
         [](sqlite3* db) {
             exec(db, HostileView::sql("sms", HostileView::Kind::Endless, {QStringLiteral("_id")}).c_str());
         },
         false},
        {"a view of 10^10 rows",
         [](sqlite3* db) {
             exec(
                 db,
                 HostileView::sql("sms", HostileView::Kind::TenBillionRows, {QStringLiteral("_id")}).c_str());
         },
         false},
        {"a view named in capitals",
         [](sqlite3* db) {
             exec(db, HostileView::sql("SMS", HostileView::Kind::Endless, {QStringLiteral("_id")}).c_str());
         },
         false},
        {"a view over a real table",
         [](sqlite3* db) { exec(db, "CREATE TABLE t(_id); CREATE VIEW sms AS SELECT a._id FROM t a, t b"); },
         false},
        {"a virtual table", [](sqlite3* db) { exec(db, "CREATE VIRTUAL TABLE sms USING fts4(body)"); },
         false},
        {"a trigger of that name",
         [](sqlite3* db) {
             exec(db, "CREATE TABLE t(_id); CREATE TRIGGER sms AFTER INSERT ON t BEGIN SELECT 1; END");
         },
         false},
        {"an index of that name",
         [](sqlite3* db) { exec(db, "CREATE TABLE t(_id); CREATE INDEX sms ON t(_id)"); }, false},
        {"a table with a column computed at each read",
         [](sqlite3* db) {
             exec(db, "CREATE TABLE sms(_id INTEGER PRIMARY KEY, b, body AS (b || '') VIRTUAL)");
         },
         false},
        {"a table with a column computed once and stored",
         [](sqlite3* db) {
             exec(db, "CREATE TABLE sms(_id INTEGER PRIMARY KEY, b, body AS (b || '') STORED)");
         },
         true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = database(dir, QStringLiteral("case%1.db").arg(++n), c.make);
        sqlite3* db = ReadOnlyDatabase::open(path, {"sms", "pdu"});
        EXPECT_EQ(db != nullptr, c.opens);
        sqlite3_close(db);
        // Without names, every one of them opens: the schema itself is sound.
        db = ReadOnlyDatabase::open(path);
        EXPECT_NE(db, nullptr);
        EXPECT_EQ(ReadOnlyDatabase::hasPlainTable(db, "sms"), c.holdsTheTable);
        sqlite3_close(db);
    }
}

// A statement that reads a view, a virtual table or a table with a column computed at each
// read, of any name and in any place of the statement, is refused when it is prepared, instead
// of running the file's own query or expression; the connection is then cut short, and refuses
// what comes after too. Statements on real tables (a column computed once and stored among
// them) and on the schema run as ever.
TEST(DatabaseReadGuard, AStatementReadingAViewAVirtualTableOrComputedColumnsIsRefusedAndCutsTheReadingShort) {
    QTemporaryDir dir;
    const QString path = database(dir, QStringLiteral("mixed.db"), [](sqlite3* db) {
        numbers(db, 100);
        exec(db, HostileView::sql("endless", HostileView::Kind::Endless, {QStringLiteral("_id")}).c_str());
        exec(db,
             HostileView::sql("huge", HostileView::Kind::TenBillionRows, {QStringLiteral("_id")}).c_str());
        exec(db, "CREATE VIEW crossed AS SELECT a.x FROM t a, t b, t c, t d, t e");
        exec(db, "CREATE VIRTUAL TABLE words USING fts4(body)");
        exec(db,
             "CREATE TABLE computed(x INTEGER PRIMARY KEY, y, z AS (y || '') VIRTUAL); INSERT INTO "
             "computed(y) "
             "VALUES (1)");
        exec(db,
             "CREATE TABLE stored(x INTEGER PRIMARY KEY, y, z AS (y || '') STORED); INSERT INTO stored(y) "
             "VALUES (1)");
    });
    for (const char* plain :
         {"SELECT count(*) FROM t", "SELECT name FROM sqlite_master", "PRAGMA table_info(endless)",
          "SELECT * FROM words_content", "SELECT * FROM stored"}) {
        SCOPED_TRACE(plain);
        sqlite3* db = ReadOnlyDatabase::open(path);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(run(db, plain), SQLITE_DONE) << sqlite3_errmsg(db);
        EXPECT_FALSE(ReadOnlyDatabase::cutShort(db));
        sqlite3_close(db);
    }
    for (const char* refused :
         {"SELECT count(*) FROM endless", "SELECT 1 FROM endless", "SELECT * FROM huge ORDER BY _id",
          "SELECT count(*) FROM crossed", "SELECT x FROM t WHERE x IN (SELECT x FROM crossed)",
          "SELECT * FROM words", "SELECT count(*) FROM \"ENDLESS\"", "SELECT z FROM computed",
          "SELECT x, y FROM computed", "SELECT * FROM t WHERE x IN (SELECT z FROM Computed)"}) {
        SCOPED_TRACE(refused);
        sqlite3* db = ReadOnlyDatabase::open(path);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(run(db, refused), SQLITE_AUTH);
        EXPECT_TRUE(ReadOnlyDatabase::cutShort(db));
        EXPECT_EQ(run(db, "SELECT count(*) FROM t"), SQLITE_AUTH);
        sqlite3_close(db);
    }
}

// A query on real tables that does more work than its budget is stopped, and cuts the reading
// short; the same query without the guard runs to its end.
TEST(DatabaseReadGuard, AQueryPastItsBudgetIsStopped) {
    QTemporaryDir dir;
    const QString path = database(dir, QStringLiteral("numbers.db"), [](sqlite3* db) { numbers(db, 2000); });
    const char* crossed = "SELECT count(*) FROM t a, t b";  // four million rows, some 12 million steps

    sqlite3* unguarded = openPlain(path);
    EXPECT_EQ(run(unguarded, crossed), SQLITE_DONE);
    sqlite3_close(unguarded);

    sqlite3* db = openPlain(path);
    ASSERT_TRUE(DatabaseReadGuard::installWithBudget(db, 1'000'000));
    EXPECT_EQ(run(db, "SELECT count(*) FROM t"), SQLITE_DONE);
    EXPECT_FALSE(DatabaseReadGuard::cutShort(db));
    EXPECT_EQ(run(db, crossed), SQLITE_INTERRUPT);
    EXPECT_TRUE(DatabaseReadGuard::cutShort(db));
    sqlite3_close(db);
}

// The steps of a scan count on while the reader runs other statements between its rows: a
// look-up per row does not start the scan's count again.
TEST(DatabaseReadGuard, AScanKeepsItsCountWhileOtherStatementsRunBetweenItsRows) {
    QTemporaryDir dir;
    const QString path = database(dir, QStringLiteral("numbers.db"), [](sqlite3* db) { numbers(db, 2000); });
    sqlite3* db = openPlain(path);
    ASSERT_TRUE(DatabaseReadGuard::installWithBudget(db, 1'000'000));
    sqlite3_stmt* scan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT a.x FROM t a, t b", -1, &scan, nullptr), SQLITE_OK);
    qint64 rows = 0;
    int status;
    while ((status = sqlite3_step(scan)) == SQLITE_ROW) {
        ++rows;
        ASSERT_EQ(run(db, "SELECT 1"), SQLITE_DONE);
    }
    sqlite3_finalize(scan);
    EXPECT_EQ(status, SQLITE_INTERRUPT);
    EXPECT_LT(rows, 4'000'000);
    EXPECT_TRUE(DatabaseReadGuard::cutShort(db));
    sqlite3_close(db);
}

// At the program's quit a running query stops at its next check, and no statement is prepared
// after it.
TEST(DatabaseReadGuard, TheQuitStopsARunningQueryAndRefusesTheNext) {
    QTemporaryDir dir;
    const QString path = database(dir, QStringLiteral("numbers.db"), [](sqlite3* db) { numbers(db, 2000); });
    QuitMark quitMark;
    sqlite3* db = ReadOnlyDatabase::open(path);
    ASSERT_NE(db, nullptr);
    sqlite3_stmt* scan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT a.x FROM t a, t b", -1, &scan, nullptr), SQLITE_OK);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(sqlite3_step(scan), SQLITE_ROW);
    Dispatch::beginQuit();
    qint64 rows = 0;
    int status;
    while ((status = sqlite3_step(scan)) == SQLITE_ROW) ++rows;
    sqlite3_finalize(scan);
    EXPECT_EQ(status, SQLITE_INTERRUPT);
    EXPECT_LE(rows, DatabaseReadGuard::kStepsPerCheck);
    EXPECT_TRUE(ReadOnlyDatabase::cutShort(db));
    sqlite3_close(db);

    db = ReadOnlyDatabase::open(path);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(run(db, "SELECT count(*) FROM t"), SQLITE_AUTH);
    EXPECT_TRUE(ReadOnlyDatabase::cutShort(db));
    sqlite3_close(db);
}

// The quit stops a statement at its very next step, not at the progress handler's next turn
// some thousands of instructions on: each row of this one costs a long computation in a
// handful of instructions.
TEST(DatabaseReadGuard, TheQuitInterruptsAStatementAtItsNextStep) {
    QTemporaryDir dir;
    const QString path = database(dir, QStringLiteral("numbers.db"), [](sqlite3* db) { numbers(db, 2000); });
    QuitMark quitMark;
    sqlite3* db = ReadOnlyDatabase::open(path);
    ASSERT_NE(db, nullptr);
    sqlite3_stmt* costly = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT length(hex(zeroblob(100000))) FROM t", -1, &costly, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(costly), SQLITE_ROW);
    Dispatch::beginQuit();
    int rows = 0;
    int status;
    while ((status = sqlite3_step(costly)) == SQLITE_ROW) ++rows;
    sqlite3_finalize(costly);
    EXPECT_EQ(status, SQLITE_INTERRUPT);
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(ReadOnlyDatabase::cutShort(db));
    sqlite3_close(db);
}
