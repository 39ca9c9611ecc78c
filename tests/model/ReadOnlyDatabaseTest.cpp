#include "model/ReadOnlyDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <string>

namespace {

using Way = ReadOnlyDatabase::Way;

// Every file of a folder with the hash of its bytes.
QMap<QString, QByteArray> folderState(const QString& folder) {
    QMap<QString, QByteArray> state;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        state.insert(name, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return state;
}

void exec(sqlite3* db, const char* sql) {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

std::int64_t count(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::int64_t n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        n = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return n;
}

// A database in write-ahead-log mode: 10 rows checkpointed into the file, 20 more committed
// in the log only. The folder's three files are copied into `copy` while the writer is open,
// as a phone's files are taken, and `keep` says which of the companions the copy keeps.
void makeCopiedWalDatabase(const QString& source, const QString& copy, bool keepLog, bool keepIndex) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(source + "/sms.db").constData(), &db), SQLITE_OK);
    exec(db,
         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE m(id INTEGER PRIMARY KEY, t "
         "TEXT)");
    for (int i = 0; i < 10; ++i) exec(db, "INSERT INTO m(t) VALUES('in the file')");
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    for (int i = 0; i < 20; ++i) exec(db, "INSERT INTO m(t) VALUES('in the log')");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if ((QString::fromLatin1(suffix) == "-wal" && !keepLog) ||
            (QString::fromLatin1(suffix) == "-shm" && !keepIndex))
            continue;
        ASSERT_TRUE(QFile::copy(source + "/sms.db" + suffix, copy + "/sms.db" + suffix)) << suffix;
    }
    sqlite3_close(db);
}

TEST(ReadOnlyDatabase, TheWayFollowsTheFilesBesideTheDatabase) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        bool log;
        bool index;
        std::vector<Way> plan;
    };
    const std::vector<Case> cases = {
        {"log and index", true, true, {Way::ReadOnlyIndex, Way::Immutable}},
        {"log only", true, false, {Way::IndexInMemory, Way::Immutable}},
        {"no companions", false, false, {Way::Immutable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.filePath(QStringLiteral("source-") + c.name);
        const QString copy = dir.filePath(QStringLiteral("copy-") + c.name);
        QDir().mkpath(source);
        QDir().mkpath(copy);
        makeCopiedWalDatabase(source, copy, c.log, c.index);
        EXPECT_EQ(ReadOnlyDatabase::plan(copy + "/sms.db"), c.plan);
    }
    // A database in rollback-journal mode.
    const QString plain = dir.filePath("plain.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(plain).constData(), &db), SQLITE_OK);
    exec(db, "CREATE TABLE m(x)");
    sqlite3_close(db);
    EXPECT_EQ(ReadOnlyDatabase::plan(plain), (std::vector<Way>{Way::ReadOnly, Way::Immutable}));
    // Characters that would end the path part of the URI are encoded.
    EXPECT_EQ(ReadOnlyDatabase::uri("/a b/x?y#z%.db", Way::Immutable),
              "file:/a%20b/x%3Fy%23z%25.db?mode=ro&immutable=1");
}

TEST(ReadOnlyDatabase, ReadingReadsTheLogAndChangesNoFile) {
    for (const bool keepIndex : {true, false}) {
        SCOPED_TRACE(keepIndex ? "log and index" : "log without index");
        QTemporaryDir dir;
        const QString source = dir.filePath("source"), copy = dir.filePath("copy");
        QDir().mkpath(source);
        QDir().mkpath(copy);
        makeCopiedWalDatabase(source, copy, true, keepIndex);
        const auto before = folderState(copy);
        sqlite3* db = ReadOnlyDatabase::open(copy + "/sms.db");
        ASSERT_TRUE(db);
        EXPECT_EQ(count(db, "SELECT count(*) FROM m"), 30);
        EXPECT_NE(sqlite3_exec(db, "INSERT INTO m(t) VALUES('no')", nullptr, nullptr, nullptr), SQLITE_OK);
        // A second connection at the same time, as a read split over threads opens.
        sqlite3* second = ReadOnlyDatabase::open(copy + "/sms.db");
        ASSERT_TRUE(second);
        EXPECT_EQ(count(second, "SELECT count(*) FROM m WHERE t = 'in the log'"), 20);
        sqlite3_close(second);
        EXPECT_EQ(count(db, "SELECT max(id) FROM m"), 30);
        sqlite3_close(db);
        // Also without an index: it is kept in memory, none is written beside the log.
        EXPECT_EQ(folderState(copy), before);
    }
}

TEST(ReadOnlyDatabase, ADatabaseWithoutItsLogIsReadAsItStandsAndGetsNoCompanion) {
    QTemporaryDir dir;
    const QString source = dir.filePath("source"), copy = dir.filePath("copy");
    QDir().mkpath(source);
    QDir().mkpath(copy);
    makeCopiedWalDatabase(source, copy, false, false);
    const auto before = folderState(copy);
    sqlite3* db = ReadOnlyDatabase::open(copy + "/sms.db");
    ASSERT_TRUE(db);
    EXPECT_EQ(count(db, "SELECT count(*) FROM m"), 10);
    sqlite3_close(db);
    EXPECT_EQ(folderState(copy), before);
    // A missing file is not made.
    EXPECT_EQ(ReadOnlyDatabase::open(dir.filePath("missing.db")), nullptr);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.db")));
}

TEST(ReadOnlyDatabase, AWayThatCannotReadFallsBackToImmutable) {
    // A way that cannot read the database (an index in memory that SQLite refuses) falls back
    // to the database file as it stands; the opener refuses that way as SQLite would.
    QTemporaryDir dir;
    const QString source = dir.filePath("source"), copy = dir.filePath("copy");
    QDir().mkpath(source);
    QDir().mkpath(copy);
    makeCopiedWalDatabase(source, copy, true, false);
    const auto before = folderState(copy);
    std::vector<Way> tried;
    sqlite3* db = ReadOnlyDatabase::open(copy + "/sms.db", 0, [&](const QByteArray& uri, Way way, int flags) {
        tried.push_back(way);
        return way == Way::IndexInMemory ? nullptr : ReadOnlyDatabase::openAndProbe(uri, way, flags);
    });
    ASSERT_TRUE(db);
    EXPECT_EQ(tried, (std::vector<Way>{Way::IndexInMemory, Way::Immutable}));
    // The database file as it stands, without what the log holds.
    EXPECT_EQ(count(db, "SELECT count(*) FROM m"), 10);
    sqlite3_close(db);
    EXPECT_EQ(folderState(copy), before);

    // A file that is no database opens no way.
    QFile junk(dir.filePath("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_EQ(ReadOnlyDatabase::open(junk.fileName()), nullptr);
}

}  // namespace
