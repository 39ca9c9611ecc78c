#include "model/ProgressReceiver.h"
#include "model/ProgressRouter.h"
#include "model/SqliteRecordCarver.h"
#include "model/getSqliteRecords.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

// ---- Fixtures: databases written by SQLite, and images laid out byte by byte ----

class Database {
public:
    explicit Database(const QString& path) {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db_), SQLITE_OK);
    }
    ~Database() { sqlite3_close(db_); }
    sqlite3* handle() const { return db_; }
    void exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, QByteArray>;
    void run(const char* sql, const std::vector<Value>& values) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
        int index = 1;
        for (const Value& v : values) {
            if (std::holds_alternative<std::int64_t>(v)) {
                sqlite3_bind_int64(statement, index, std::get<std::int64_t>(v));
            } else if (std::holds_alternative<double>(v)) {
                sqlite3_bind_double(statement, index, std::get<double>(v));
            } else if (std::holds_alternative<std::string>(v)) {
                const auto& s = std::get<std::string>(v);
                sqlite3_bind_text(statement, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
            } else if (std::holds_alternative<QByteArray>(v)) {
                const auto& b = std::get<QByteArray>(v);
                sqlite3_bind_blob(statement, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, index);
            }
            ++index;
        }
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }

private:
    sqlite3* db_ = nullptr;
};

void putBe16(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
    image[at] = std::uint8_t(v >> 8);
    image[at + 1] = std::uint8_t(v);
}

void putBe32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

std::vector<std::uint8_t> varint(std::uint64_t v) {
    std::vector<std::uint8_t> groups;
    do {
        groups.insert(groups.begin(), std::uint8_t(v & 0x7f));
        v >>= 7;
    } while (v);
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
    return groups;
}

// A record of the given serial types, their data bytes supplied as one run.
std::vector<std::uint8_t> record(const std::vector<std::uint64_t>& types,
                                 const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> typeBytes;
    for (auto t : types) {
        const auto v = varint(t);
        typeBytes.insert(typeBytes.end(), v.begin(), v.end());
    }
    std::vector<std::uint8_t> out = varint(typeBytes.size() + 1);
    out.insert(out.end(), typeBytes.begin(), typeBytes.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<std::uint8_t> cell(std::int64_t rowId, const std::vector<std::uint8_t>& rec) {
    std::vector<std::uint8_t> out = varint(rec.size());
    const auto id = varint(std::uint64_t(rowId));
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), rec.begin(), rec.end());
    return out;
}

// A file image of `pages` pages with a database header and nothing else.
std::vector<std::uint8_t> emptyImage(std::uint32_t pageSize, std::uint32_t pages) {
    std::vector<std::uint8_t> image(std::size_t(pageSize) * pages, 0);
    const char magic[] = "SQLite format 3";
    std::copy(magic, magic + 16, image.begin());
    putBe16(image, 16, pageSize == 65536 ? 1 : pageSize);
    image[18] = image[19] = 1;
    image[21] = 64;
    image[22] = image[23] = 32;
    putBe32(image, 28, pages);
    return image;
}

void place(std::vector<std::uint8_t>& image, std::size_t at, const std::vector<std::uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + std::ptrdiff_t(at));
}

// ---- Running the scanner and reading what it posted ----

class RecordingReceiver : public ProgressReceiver {
public:
    std::vector<double> maxima;
    std::vector<double> positions;
    bool allOnMainThread = true;
    void setupProgressSection(quint64, quint64, double max, quint64, quint64) override {
        allOnMainThread = allOnMainThread && Dispatch::isMainThread();
        maxima.push_back(max);
    }
    void setProgressPos(quint64, double pos, quint64) override {
        allOnMainThread = allOnMainThread && Dispatch::isMainThread();
        positions.push_back(pos);
    }
    void setProgressInc(quint64, double, quint64) override {}
};

struct Scan {
    std::vector<Json::Value> rows;
    RecordingReceiver progress;
};

class SqliteCarver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &scan_.progress);
        ProgressRouter::sharedInstance().setCancelFlag(&stop_);
    }
    void TearDown() override {
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
        ProgressRouter::sharedInstance().setCancelFlag(nullptr);
    }

    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    QString writeImage(const std::vector<std::uint8_t>& image) {
        const QString p = path("image.db");
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
        return p;
    }

    // Runs the whole call, as the deleted-message task does, with `onRow` seeing each row.
    const std::vector<Json::Value>& carve(const QString& file,
                                          const std::function<void(const Json::Value&)>& onRow = {}) {
        auto& center = NotificationCenter::defaultCenter();
        const auto id = center.addObserver(
            QString::fromLatin1(kDeletedSqliteRecordsNotification), [&](const QVariant& payload) {
                Json::Value row;
                Json::Reader reader;
                EXPECT_TRUE(reader.parse(payload.toString().toStdString(), row));
                scan_.rows.push_back(row);
                if (onRow) onRow(row);
            });
        EXPECT_EQ(getSqliteRecords(file.toUtf8().constData(), 1, 100, 1), 0);
        center.removeObserver(id);
        return scan_.rows;
    }

    // The posted rows of one type, by row id.
    std::map<std::int64_t, Json::Value> rowsOfType(const char* type) const {
        std::map<std::int64_t, Json::Value> out;
        for (const auto& r : scan_.rows)
            if (r[0][0]["TYPE"].asString() == type) out[r[0][0]["ROWID"].asInt64()] = r;
        return out;
    }

    QTemporaryDir dir_;
    Scan scan_;
    std::atomic<int> stop_{0};
};

std::string base64(const std::string& text) {
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// The single member of column element i (from 1) of a row, numbers compared by value (a
// parsed positive number comes back unsigned).
struct Member {
    std::string name;
    Json::Value value;
    bool operator==(const Member& o) const {
        if (name != o.name || value.isNumeric() != o.value.isNumeric()) return false;
        if (!value.isNumeric()) return value == o.value;
        if (value.isDouble() || o.value.isDouble()) return value.asDouble() == o.value.asDouble();
        return value.asInt64() == o.value.asInt64();
    }
    friend std::ostream& operator<<(std::ostream& os, const Member& m) {
        return os << m.name << ": " << m.value.toStyledString();
    }
};

Member column(const Json::Value& row, unsigned i) {
    const auto names = row[i].getMemberNames();
    EXPECT_EQ(names.size(), 1u);
    return {names.at(0), row[i][names.at(0)]};
}

// ---- Tests ----

TEST_F(SqliteCarver, DeletedMessageRowsComeBackWithTheirValues) {
    const QString file = path("sms.db");
    {
        Database db(file);
        db.exec("PRAGMA page_size=1024; PRAGMA secure_delete=OFF;");
        db.exec(
            "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, address TEXT, date INTEGER, body TEXT, i8, i16, "
            "i24, i32, i48, i64, f REAL, b BLOB, n, z, o, e TEXT)");
        db.exec("BEGIN");
        for (std::int64_t id = 1; id <= 40; ++id) {
            db.run("INSERT INTO message VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                   {id, std::string("+1555") + std::to_string(id), std::int64_t(1600000000000) + id,
                    "message " + std::to_string(id), std::int64_t(-5), std::int64_t(-300),
                    std::int64_t(-70000), std::int64_t(-100000000), std::int64_t(-(std::int64_t(1) << 40)),
                    std::int64_t(-(std::int64_t(1) << 60)) - id, 1.5, QByteArray("\x01\x02", 2), nullptr,
                    std::int64_t(0), std::int64_t(1), std::string()});
        }
        db.exec("COMMIT");
        db.exec("DELETE FROM message");
    }
    carve(file);
    const auto found = rowsOfType("UNALLOCATE");
    for (std::int64_t id = 1; id <= 40; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(found.count(id));
        const Json::Value& row = found.at(id);
        ASSERT_EQ(row.size(), 17u);
        const std::vector<Member> expected = {
            {"NULL", ""},  // the row id alias is stored as NULL
            {"STRING", base64("+1555" + std::to_string(id))},
            {"INT48", Json::Int64(1600000000000 + id)},
            {"STRING", base64("message " + std::to_string(id))},
            {"INT8", -5},
            {"INT16", -300},
            {"INT24", -70000},
            {"INT32", -100000000},
            {"INT48", Json::Int64(-(std::int64_t(1) << 40))},
            {"INT64", Json::Int64(-(std::int64_t(1) << 60) - id)},
            {"FLOAT", 1.5},
            {"BLOB", ""},
            {"NULL", ""},
            {"ZERO", 0},
            {"ONE", 1},
            {"STRING", ""},
        };
        for (unsigned i = 0; i < expected.size(); ++i)
            EXPECT_EQ(column(row, i + 1), expected[i]) << "column " << i;
    }
    // Progress: one section as long as the file, a report before each page at its offset.
    ASSERT_EQ(scan_.progress.maxima.size(), 1u);
    EXPECT_EQ(scan_.progress.maxima[0], double(QFile(file).size()));
    ASSERT_FALSE(scan_.progress.positions.empty());
    EXPECT_EQ(scan_.progress.positions.size(), std::size_t(QFile(file).size() / 1024));
    EXPECT_EQ(scan_.progress.positions.back(), double(QFile(file).size() - 1024));
}

TEST_F(SqliteCarver, LiveRowsInUnallocatedModeKeepTheirRowId) {
    const QString file = path("live.db");
    {
        Database db(file);
        db.exec("CREATE TABLE message(ROWID INTEGER PRIMARY KEY, address TEXT, body TEXT, date INTEGER)");
        for (std::int64_t id : {7, 300, 70000})
            db.run("INSERT INTO message VALUES(?,?,?,?)",
                   {id, std::string("+4410"), std::string("hi"), id * 2});
    }
    carve(file);
    const auto found = rowsOfType("UNALLOCATE");
    for (std::int64_t id : {7, 300, 70000}) {
        ASSERT_TRUE(found.count(id)) << id;
        EXPECT_EQ(column(found.at(id), 3).value.asString(), base64("hi"));
    }
}

// A table leaf page whose first free block holds a deleted row, laid out as SQLite leaves
// it: the free block's 4-byte header over the cell's length and row id varints.
std::vector<std::uint8_t> freeBlockPage(std::vector<std::uint8_t> image, std::size_t pageStart,
                                        const std::vector<std::uint8_t>& rec) {
    // 0x0a7f also keeps the page header from looking like a row: read from byte 0 its bytes
    // give serial type 10, or a text longer than the free block.
    const std::uint32_t blockOffset = 0x0a7f;
    image[pageStart] = 13;
    putBe16(image, pageStart + 1, blockOffset);
    putBe16(image, pageStart + blockOffset + 2, std::uint32_t(rec.size() + 4));
    place(image, pageStart + blockOffset + 4, rec);
    return image;
}

TEST_F(SqliteCarver, FreeBlockRowsAreNumberedFromZeroInScanOrder) {
    const std::uint32_t ps = 4096;
    auto image = emptyImage(ps, 4);
    // 4 columns: an INT16, a text, ZERO and a FLOAT.
    const std::vector<std::uint8_t> data = {0xff, 0xfe, 'h', 'e', 'y', 0x3f, 0xf8, 0, 0, 0, 0, 0, 0};
    image = freeBlockPage(image, ps, record({2, 19, 8, 7}, data));
    image = freeBlockPage(image, 3 * ps,
                          record({1, 13, 8, 33}, {42, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}));
    carve(writeImage(image));
    const auto found = rowsOfType("FREESPACE");
    ASSERT_EQ(found.size(), 2u);
    ASSERT_EQ(scan_.rows.size(), 2u);
    EXPECT_EQ(scan_.rows[0][0][0]["ROWID"].asInt64(), 0);
    EXPECT_EQ(column(scan_.rows[0], 1), (Member{"INT16", Json::Value(-2)}));
    EXPECT_EQ(column(scan_.rows[0], 2), (Member{"STRING", Json::Value(base64("hey"))}));
    EXPECT_EQ(column(scan_.rows[0], 3), (Member{"ZERO", Json::Value(0)}));
    EXPECT_EQ(column(scan_.rows[0], 4), (Member{"FLOAT", Json::Value(1.5)}));
    EXPECT_EQ(scan_.rows[1][0][0]["ROWID"].asInt64(), 1);
    EXPECT_EQ(column(scan_.rows[1], 1), (Member{"INT8", Json::Value(42)}));
    EXPECT_EQ(column(scan_.rows[1], 2), (Member{"STRING", Json::Value("")}));
}

// A message table as the phones have it: a guid, a text, a date, a handle and 25 integers. Row ids
// start at 1001: a freed cell whose length and row id take fewer than 4 bytes (row ids below
// 128) has lost the start of its record header to the free block's header, a known limit.
constexpr int kWideIntegers = 25;

struct WideMessage {
    std::string guid;
    std::string text;
    std::int64_t date;
    std::int64_t handle;
    std::vector<std::int64_t> integers;
};

WideMessage wideMessage(std::int64_t id) {
    WideMessage m{
        "GUID-" + std::to_string(100000 + id) + "-4C1E-4D2B-9A3F-00000000BEEF",
        "message " + std::to_string(id) + ": see you at the station" + std::string(std::size_t(id % 23), '!'),
        600000000000000000 + id,
        1 + id % 7,
        {}};
    for (int k = 0; k < kWideIntegers; ++k)
        m.integers.push_back(k % 4 == 0 ? (id * (k + 1)) % 200 : (id + k) % 3);
    return m;
}

void writeWideTable(const QString& file, bool secureDelete, int rows) {
    Database db(file);
    db.exec(secureDelete ? "PRAGMA secure_delete=ON" : "PRAGMA secure_delete=OFF");
    std::string create =
        "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, date INTEGER, handle_id";
    std::string insert = "INSERT INTO message VALUES(?,?,?,?,?";
    for (int k = 0; k < kWideIntegers; ++k) {
        create += ", i" + std::to_string(k);
        insert += ",?";
    }
    db.exec((create + ")").c_str());
    db.exec("BEGIN");
    for (std::int64_t id = 1001; id <= 1000 + rows; ++id) {
        const WideMessage m = wideMessage(id);
        std::vector<Database::Value> values;
        values.emplace_back(id);
        values.emplace_back(m.guid);
        values.emplace_back(m.text);
        values.emplace_back(m.date);
        values.emplace_back(m.handle);
        for (auto v : m.integers) values.emplace_back(v);
        db.run((insert + ")").c_str(), values);
    }
    db.exec("COMMIT");
    // Single messages, deleted one by one.
    for (std::int64_t id = 1010; id <= 1000 + rows; id += 10)
        db.run("DELETE FROM message WHERE ROWID = ?", {id});
}

// The message a posted row gives back whole (every column as written), or 0.
std::int64_t wholeMessage(const Json::Value& row, int rows) {
    if (row.size() != 6 + kWideIntegers) return 0;
    const auto text =
        QByteArray::fromBase64(QByteArray::fromStdString(row[3]["STRING"].asString())).toStdString();
    for (std::int64_t id = 1001; id <= 1000 + rows; ++id) {
        const WideMessage m = wideMessage(id);
        if (m.text != text) continue;
        bool whole = row[2]["STRING"].asString() == base64(m.guid) && row[4].begin()->asInt64() == m.date &&
                     row[5].begin()->asInt64() == m.handle;
        for (int k = 0; k < kWideIntegers; ++k)
            whole = whole && row[6 + k].begin()->asInt64() == m.integers[k];
        return whole ? id : 0;
    }
    return 0;
}

TEST_F(SqliteCarver, SingleDeletedRowsOfAWideTableComeBackFromTheirFreeBlocks) {
    const QString file = path("wide.db");
    const int rows = 600;
    writeWideTable(file, false, rows);
    carve(file);
    std::set<std::int64_t> recovered;
    std::size_t fromFreeBlocks = 0;
    for (const auto& row : scan_.rows) {
        const bool freeSpace = row[0][0]["TYPE"].asString() == "FREESPACE";
        const std::int64_t id = wholeMessage(row, rows);
        if (id % 10 == 0 && id) {
            recovered.insert(id);
            fromFreeBlocks += freeSpace ? 1 : 0;
        }
        // Free-block mode reads no live cell as a row.
        if (freeSpace) {
            EXPECT_TRUE(id % 10 == 0) << id;
        }
    }
    EXPECT_GE(recovered.size() * 5, std::size_t(rows / 10) * 4) << recovered.size() << " of " << rows / 10;
    // Most come from the free blocks; the newest cell of a page, deleted, joins the page's
    // unused gap whole and comes back from there with its row id.
    EXPECT_GE(fromFreeBlocks * 2, recovered.size());
}

TEST_F(SqliteCarver, FreeBlocksWithoutRowsPostNothing) {
    // secure_delete overwrites the freed cells: the free blocks hold zeros, beside the page
    // header and the live cells of the same pages.
    const QString file = path("secure.db");
    writeWideTable(file, true, 300);
    carve(file);
    EXPECT_TRUE(rowsOfType("FREESPACE").empty());
}

TEST_F(SqliteCarver, ASingleDeletedRowComesBackWhereverSqliteLeftIt) {
    // The free block's 4-byte header covers the cell's length and row id, and its record's
    // header-size byte too when those took three bytes (a row id below 128). The newest cell of
    // a page goes back to the page's gap, on a page that may have no free-block chain at all.
    struct Case {
        const char* name;
        std::int64_t first;  // ten rows from this id
        std::int64_t gone;
        std::size_t textLength;
    };
    const Case cases[] = {
        {"a middle row, two-byte length and row id", 200, 204, 150},
        {"a middle row, one-byte row id", 1, 4, 150},
        {"the newest row, two-byte length and row id", 200, 209, 150},
        {"the newest row, one-byte row id", 1, 10, 150},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan_.rows.clear();
        const QString file = path(("single" + std::to_string(n++) + ".db").c_str());
        const auto text = [&](std::int64_t id) {
            std::string t = "row " + std::to_string(id) + " ";
            return t + std::string(c.textLength - t.size(), char('a' + id % 26));
        };
        {
            Database db(file);
            db.exec("PRAGMA secure_delete=OFF; PRAGMA journal_mode=DELETE;");
            db.exec(
                "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, text TEXT, date INTEGER, handle INTEGER)");
            for (std::int64_t id = c.first; id < c.first + 10; ++id)
                db.run("INSERT INTO message VALUES(?,?,?,?)",
                       {id, text(id), std::int64_t(700000000) + id, std::int64_t(3)});
            db.run("DELETE FROM message WHERE ROWID = ?", {c.gone});
        }
        carve(file);
        std::vector<Json::Value> found;
        for (const auto& row : scan_.rows)
            if (row.size() == 5 && row[2]["STRING"].asString() == base64(text(c.gone))) found.push_back(row);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0][0][0]["TYPE"].asString(), "FREESPACE");
        EXPECT_EQ(column(found[0], 1), (Member{"NULL", ""}));
        EXPECT_EQ(column(found[0], 3), (Member{"INT32", Json::Int64(700000000 + c.gone)}));
        EXPECT_EQ(column(found[0], 4), (Member{"INT8", 3}));
        // No live row is read out of a free block.
        EXPECT_EQ(rowsOfType("FREESPACE").size(), 1u);
    }
}

// A table leaf page whose free-block chain is laid out block by block: {offset, next, size,
// record}, the record written right after the block's 4-byte header.
struct Block {
    std::uint32_t offset;
    std::uint32_t next;
    std::uint32_t size;
    std::vector<std::uint8_t> rec;
};

void chainPage(std::vector<std::uint8_t>& image, std::size_t pageStart, const std::vector<Block>& blocks) {
    image[pageStart] = 13;
    putBe16(image, pageStart + 1, blocks.front().offset);
    for (const Block& b : blocks) {
        putBe16(image, pageStart + b.offset, b.next);
        putBe16(image, pageStart + b.offset + 2, b.size ? b.size : std::uint32_t(b.rec.size() + 4));
        place(image, pageStart + b.offset + 4, b.rec);
    }
}

TEST_F(SqliteCarver, TheFreeBlockChainIsWalkedBlockByBlockAndEndsAtABadLink) {
    const auto text = [](char c) {
        const auto b = std::uint8_t(c);
        return record({1, 33, 8}, {b, b, b, b, b, b, b, b, b, b, b});  // INT8, 10-byte text, ZERO
    };
    const std::uint32_t ps = 4096;
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::string expected;  // the INT8 column of the rows posted from the page, in order
    };
    const std::vector<Case> cases = {
        {"three blocks",
         {{200, 900, 0, text('a')}, {900, 2000, 0, text('b')}, {2000, 0, 0, text('c')}},
         "abc"},
        {"a block holding two cells", {{300, 0, 0, {}}}, "de"},
        {"a loop back to the first block", {{200, 900, 0, text('a')}, {900, 200, 0, text('b')}}, "ab"},
        {"a link to itself", {{200, 200, 0, text('a')}}, "a"},
        {"a link outside the page", {{200, 4093, 0, text('a')}}, "a"},
        // The block's size makes the payload too long for the page: no row, and no read past it.
        {"a size past the page's end", {{4000, 0, 60000, text('a')}}, ""},
        {"a first block outside the page", {{4094, 0, 0, {}}}, ""},
        // Then a cell freed at the start of the content area, whose block the gap took.
        {"a block freed at the content area's start", {{3500, 0, 0, text('a')}}, "ag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan_.rows.clear();
        auto image = emptyImage(ps, 3);
        chainPage(image, ps, c.blocks);
        if (std::string(c.name) == "a block holding two cells") {
            // Two adjacent cells freed together: one block, the second cell whole after the first.
            std::vector<std::uint8_t> both = text('d');
            const auto second = cell(20000, text('e'));  // 4 bytes of length and row id
            both.insert(both.end(), second.begin(), second.end());
            place(image, ps + 304, both);
            putBe16(image, ps + 302, std::uint32_t(both.size() + 4));
        }
        if (std::string(c.name) == "a block freed at the content area's start") {
            putBe16(image, ps + 5, 3000);
            putBe16(image, ps + 2900, 0);
            putBe16(image, ps + 2902, 100);
            place(image, ps + 2904, text('g'));
        }
        // A row on the next page shows that the scan went on.
        place(image, 2 * ps + 100, cell(9, text('z')));
        carve(writeImage(image));
        std::string posted;
        for (const auto& row : scan_.rows)
            if (row[0][0]["TYPE"].asString() == "FREESPACE") posted.push_back(char(row[1]["INT8"].asInt()));
        EXPECT_EQ(posted, c.expected);
        for (std::size_t i = 0; i < posted.size(); ++i)
            EXPECT_EQ(scan_.rows[i][0][0]["ROWID"].asInt64(), std::int64_t(i));
        EXPECT_TRUE(std::any_of(scan_.rows.begin(), scan_.rows.end(), [](const Json::Value& row) {
            return row[0][0]["TYPE"].asString() == "UNALLOCATE" && row[0][0]["ROWID"].asInt64() == 9;
        }));
    }
}

TEST_F(SqliteCarver, IntegersAreSignExtendedFromTheirStoredWidth) {
    auto image = emptyImage(512, 2);
    const std::vector<std::uint8_t> data = {0xff, 0xff, 0xfe,                    // INT24 -2
                                            0,    0,    0,    1,    0, 0, 0, 0,  // INT64 2^32
                                            0x80, 0,    0,    0,    0, 0,        // INT48 -2^47
                                            0x7f, 0xff, 0xff, 0xff,              // INT32 max
                                            0x80};                               // INT8 -128
    place(image, 512 + 40, cell(5, record({3, 6, 5, 4, 1}, data)));
    carve(writeImage(image));
    ASSERT_EQ(scan_.rows.size(), 1u);
    const Json::Value& row = scan_.rows[0];
    EXPECT_EQ(row[0][0]["ROWID"].asInt64(), 5);
    EXPECT_EQ(column(row, 1).value.asInt64(), -2);
    EXPECT_EQ(column(row, 2).value.asInt64(), 4294967296);
    EXPECT_EQ(column(row, 3).value.asInt64(), -(std::int64_t(1) << 47));
    EXPECT_EQ(column(row, 4).value.asInt64(), 2147483647);
    EXPECT_EQ(column(row, 5).value.asInt64(), -128);
}

TEST_F(SqliteCarver, RowsNeedThreeColumnsAndAConsistentHeader) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool posted;
    };
    const std::vector<std::uint8_t> payload10 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<Case> cases = {
        {"two columns", cell(9, record({1, 35}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'})),
         false},
        {"three columns", cell(9, record({1, 33, 0}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})),
         true},
        {"reserved serial type",
         cell(9, record({1, 10, 33}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})), false},
        {"row id 0", cell(0, record({1, 33, 0}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})),
         false},
        {"payload under 10 bytes", cell(9, record({1, 1, 1}, {1, 2, 3})), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan_.rows.clear();
        auto image = emptyImage(512, 2);
        place(image, 512 + 100, c.bytes);
        carve(writeImage(image));
        EXPECT_EQ(scan_.rows.size(), c.posted ? 1u : 0u);
    }
}

TEST_F(SqliteCarver, PagesOfEveryAllowedSizeAreWalkedToTheLastOne) {
    for (std::uint32_t ps : {512u, 32768u, 65536u}) {
        SCOPED_TRACE(ps);
        scan_ = Scan{};
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &scan_.progress);
        const QString file = path(("size" + std::to_string(ps) + ".db").c_str());
        {
            Database db(file);
            db.exec(("PRAGMA page_size=" + std::to_string(ps)).c_str());
            db.exec("CREATE TABLE message(ROWID INTEGER PRIMARY KEY, body TEXT, date INTEGER)");
            db.exec("BEGIN");
            // Enough rows for several pages; the newest lie on the last page.
            const int rows = int(3 * ps / 40);
            for (std::int64_t id = 1; id <= rows; ++id)
                db.run("INSERT INTO message VALUES(?,?,?)", {id, "text " + std::to_string(id), id});
            db.exec("COMMIT");
        }
        const auto size = QFile(file).size();
        ASSERT_GE(size, 3 * qint64(ps));
        carve(file);
        ASSERT_EQ(scan_.progress.positions.size(), std::size_t(size / ps));
        for (std::size_t i = 0; i < scan_.progress.positions.size(); ++i)
            EXPECT_EQ(scan_.progress.positions[i], double(i * ps));
        // The newest row lies at the start of the content area of the last leaf page.
        const auto found = rowsOfType("UNALLOCATE");
        const std::int64_t newest = std::int64_t(3 * ps / 40);
        EXPECT_TRUE(found.count(newest));
    }
}

TEST_F(SqliteCarver, DisallowedPageSizesAreNotScanned) {
    for (std::uint32_t headerValue : {0u, 256u, 1000u, 4095u, 0xffffu}) {
        SCOPED_TRACE(headerValue);
        scan_ = Scan{};
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &scan_.progress);
        auto image = emptyImage(4096, 2);
        putBe16(image, 16, headerValue);
        place(image, 4096 + 100,
              cell(9, record({1, 33, 0}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})));
        carve(writeImage(image));
        EXPECT_TRUE(scan_.rows.empty());
        EXPECT_TRUE(scan_.progress.maxima.empty());
        EXPECT_TRUE(scan_.progress.positions.empty());
    }
    // Missing and too short files are not scanned either.
    carve(path("missing.db"));
    carve(writeImage(std::vector<std::uint8_t>(99, 0)));
    EXPECT_TRUE(scan_.progress.maxima.empty());
}

TEST_F(SqliteCarver, StopFlagEndsTheScanBeforeTheNextPage) {
    auto image = emptyImage(512, 4);
    const auto row = [](std::int64_t id) {
        return cell(id, record({1, 33, 0}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}));
    };
    for (std::uint32_t page = 1; page < 4; ++page) {
        place(image, page * 512 + 100, row(page * 10 + 1));
        place(image, page * 512 + 300, row(page * 10 + 2));
    }
    carve(writeImage(image), [&](const Json::Value&) { stop_ = 1; });
    // Both rows of the page being scanned are posted and kept; the next page is not scanned.
    ASSERT_EQ(scan_.rows.size(), 2u);
    EXPECT_EQ(scan_.rows[0][0][0]["ROWID"].asInt64(), 11);
    EXPECT_EQ(scan_.rows[1][0][0]["ROWID"].asInt64(), 12);
    EXPECT_EQ(scan_.progress.positions, (std::vector<double>{0, 512, 1024}));
}

TEST_F(SqliteCarver, ACellClaimingMoreThanTheFileHoldsIsSkippedAndTheScanGoesOn) {
    const auto good = [](std::int64_t id) {
        return cell(id, record({1, 33, 0}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}));
    };
    // 2000 bytes of payload from offset 1034 of a 2048-byte file, no overflow page named (the
    // bytes where its number would lie are zeros); the file holds only the cell's first bytes.
    // Its text bytes (1) start no row of their own.
    std::vector<std::uint8_t> text(1994, 1);
    std::vector<std::uint8_t> data = {5};
    data.insert(data.end(), text.begin(), text.end());
    const auto hostile = cell(31, record({1, 1994 * 2 + 13, 0}, data));
    for (const std::size_t kept : {std::size_t(40), std::size_t(10)}) {
        SCOPED_TRACE(kept);
        scan_.rows.clear();
        scan_.progress.positions.clear();
        auto image = emptyImage(512, 4);
        place(image, 512 + 10, good(21));
        place(image, 1024 + 10, std::vector<std::uint8_t>(hostile.begin(), hostile.begin() + kept));
        place(image, 1024 + 200, good(35));  // inside the bytes the cell claims, on its page
        place(image, 1536 + 100, good(41));
        carve(writeImage(image));
        std::vector<std::int64_t> ids;
        for (const auto& row : scan_.rows) ids.push_back(row[0][0]["ROWID"].asInt64());
        EXPECT_EQ(ids, (std::vector<std::int64_t>{21, 35, 41}));
        EXPECT_EQ(scan_.progress.positions, (std::vector<double>{0, 512, 1024, 1536}));
    }
}

// Free space laid out so that every 48th byte starts a cell whose payload claims nearly the
// whole file, kept on its page up to an overflow page the file holds (page 2, whose link ends
// the chain): each such candidate's buffer is as large as the file.
std::vector<std::uint8_t> craftedFreeSpace(std::uint32_t pages) {
    constexpr std::uint32_t ps = 512;
    auto image = emptyImage(ps, pages);
    const auto padded = [](std::uint64_t v, std::size_t width) {
        std::vector<std::uint8_t> out(width);
        for (std::size_t i = 0; i < width; ++i) {
            out[width - 1 - i] = std::uint8_t((v >> (7 * i)) & 0x7f) | (i ? 0x80 : 0);
        }
        return out;
    };
    // With 512-byte pages a payload whose remainder past 39 modulo 508 exceeds 438 keeps 39
    // bytes on its page, and the overflow page's number follows them.
    std::uint64_t payload = image.size() - 1000;
    while ((payload - 39) % 508 <= 438) --payload;
    std::vector<std::uint8_t> slot = padded(payload, 4);
    slot.push_back(1);  // row id
    slot.push_back(8);  // header size: itself, two NULLs, a blob
    slot.push_back(0);
    slot.push_back(0);
    const auto blob = padded(2 * (payload - 8) + 12, 5);
    slot.insert(slot.end(), blob.begin(), blob.end());
    slot.resize(44, 0);
    slot.insert(slot.end(), {0, 0, 0, 2});
    for (std::uint32_t page = 1; page < pages; ++page)
        for (std::size_t at = 16; at + slot.size() <= ps; at += 48)
            place(image, std::size_t(page) * ps + at, slot);
    return image;
}

// The last 512-byte page of a crafted image emptied, with one plain row (id 77) on it: the
// scan must still reach it after the hostile cells.
void endWithAPlainRow(std::vector<std::uint8_t>& image) {
    const std::size_t lastPage = image.size() - 512;
    std::fill(image.begin() + std::ptrdiff_t(lastPage), image.end(), 0);
    place(image, lastPage + 100,
          cell(77, record({1, 33, 0}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})));
}

TEST_F(SqliteCarver, CraftedFreeSpaceCostsWorkInProportionToTheFile) {
    auto image = craftedFreeSpace(2048);  // 1 MiB, 20,470 candidates of about 1 MiB each
    endWithAPlainRow(image);
    SqliteRecordCarver carver(image.data(), image.size());
    carver.setDiagnostics(nullptr);
    std::size_t overflowing = 0;
    bool lastRow = false;
    const std::uint64_t pages = carver.scan({}, [&](const CarvedRow& row) {
        if (row.columnCount == 3 && row.columns[2].kind == 12) ++overflowing;
        lastRow = lastRow || row.rowId == 77;
    });
    EXPECT_EQ(pages, 2048u);
    EXPECT_TRUE(lastRow);
    // Some of the crafted rows are assembled, the "X" filling what no page supplies, until the
    // scan's share of buffers is spent; the rest are passed over without a copy.
    EXPECT_GT(overflowing, 0u);
    EXPECT_LT(overflowing, 100u);
    EXPECT_LE(carver.assembledBytes(),
              SqliteRecordCarver::kAssemblyFactor * image.size() + SqliteRecordCarver::kAssemblyAllowance);
}

// Free space where every 48th byte starts a cell whose text claims the rest of the file, past
// the local limit, its overflow page number zero (`chained`: page 2, every page linking to the
// next, and cells only where the chain is given up, at 1,000 links, long before it holds the
// payload).
std::vector<std::uint8_t> cellsToTheEnd(std::uint32_t pages, bool chained) {
    constexpr std::uint32_t ps = 512;
    auto image = emptyImage(ps, pages);
    const auto padded = [](std::uint64_t v, std::size_t width) {
        std::vector<std::uint8_t> out(width);
        for (std::size_t i = 0; i < width; ++i)
            out[width - 1 - i] = std::uint8_t((v >> (7 * i)) & 0x7f) | (i ? 0x80 : 0);
        return out;
    };
    for (std::uint32_t page = 1; page < pages; ++page) {
        if (chained) putBe32(image, std::size_t(page) * ps, page + 2);
        for (std::size_t at = 16; at + 48 <= ps; at += 48) {
            const std::size_t pos = std::size_t(page) * ps + at;
            // The longest payload from here to the end whose part on the page is 39 bytes, the
            // overflow page's number right after it.
            std::uint64_t payload = image.size() - pos - 5;
            if (chained && payload < (SqliteRecordCarver::kMaxOverflowLinks + 10) * 508) continue;
            while ((payload - 39) % 508 <= 438) --payload;
            std::vector<std::uint8_t> slot = padded(payload, 4);
            slot.insert(slot.end(), {1, 8, 0, 0});  // row id; header size; two NULLs
            const auto text = padded(2 * (payload - 8) + 13, 5);
            slot.insert(slot.end(), text.begin(), text.end());
            slot.resize(44, 'a');
            const std::uint32_t overflow = chained ? 2 : 0;
            slot.insert(slot.end(), {std::uint8_t(overflow >> 24), std::uint8_t(overflow >> 16),
                                     std::uint8_t(overflow >> 8), std::uint8_t(overflow)});
            place(image, pos, slot);
        }
    }
    return image;
}

TEST_F(SqliteCarver, CellsPastTheLocalLimitWithoutAChainPostNothingFromThePagesAfterThem) {
    // Once each such cell posted a text as long as the rest of the file: 1 MB of them made
    // gigabytes of rows. Now a cell takes only what its page and a followed chain hold.
    for (const bool chained : {false, true}) {
        for (const std::uint32_t pages : {2048u, 4096u}) {  // 1 and 2 MB
            SCOPED_TRACE(testing::Message() << (chained ? "chain given up, " : "no chain, ") << pages);
            auto image = cellsToTheEnd(pages, chained);
            endWithAPlainRow(image);
            SqliteRecordCarver carver(image.data(), image.size());
            carver.setDiagnostics(nullptr);
            std::uint64_t posted = 0;
            bool lastRow = false;
            const std::uint64_t scanned = carver.scan({}, [&](const CarvedRow& row) {
                for (std::size_t i = 0; i < row.columnCount; ++i) posted += row.columns[i].length;
                lastRow = lastRow || row.rowId == 77;
            });
            EXPECT_EQ(scanned, pages);
            EXPECT_TRUE(lastRow);
            EXPECT_LE(posted, image.size());
            EXPECT_EQ(carver.assembledBytes(), 0u);
        }
    }
}

TEST_F(SqliteCarver, RowsArePostedOnTheScanningThreadAndProgressGoesToTheMainThread) {
    auto image = emptyImage(512, 3);
    place(image, 512 + 100,
          cell(8, record({1, 33, 0}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})));
    place(image, 1024 + 100,
          cell(9, record({1, 33, 0}, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})));
    const QString file = writeImage(image);
    std::vector<std::thread::id> postedOn;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        carve(file, [&](const Json::Value&) { postedOn.push_back(std::this_thread::get_id()); });
        done = true;
    });
    const auto workerId = worker.get_id();
    // The worker waits for each progress call to run here.
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(postedOn, (std::vector<std::thread::id>{workerId, workerId}));
    EXPECT_EQ(scan_.progress.positions, (std::vector<double>{0, 512, 1024}));
    EXPECT_TRUE(scan_.progress.allOnMainThread);
}

struct OverflowCase {
    int pageSize;
    int textLength;
    int reservedBytes;  // at the end of every page, shortening what overflow pages carry
};

class SqliteCarverOverflow : public SqliteCarver, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(SqliteCarverOverflow, DeletedOverflowingTextIsReassembled) {
    const auto [pageSize, textLength, reservedBytes] = GetParam();
    const QString file = path("overflow.db");
    std::string text;
    for (int i = 0; i < textLength; ++i) text.push_back(char('a' + (i * 7 + i / 26) % 26));
    {
        Database db(file);
        db.exec(("PRAGMA page_size=" + std::to_string(pageSize) + "; PRAGMA secure_delete=OFF;").c_str());
        int reserve = reservedBytes;
        ASSERT_EQ(sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve), SQLITE_OK);
        // A freelist trunk page exists before the row goes, so its overflow pages become
        // untouched freelist leaves, as in a database that has seen deletions before.
        db.exec(("CREATE TABLE filler(x); INSERT INTO filler VALUES(zeroblob(" +
                 std::to_string(2 * textLength) + ")); DROP TABLE filler;")
                    .c_str());
        db.exec("CREATE TABLE message(ROWID INTEGER PRIMARY KEY, body TEXT, date INTEGER, type INTEGER)");
        // A short row first, so that the long one's cell does not end at the end of its page.
        db.run("INSERT INTO message VALUES(?,?,?,?)",
               {std::int64_t(76), std::string("short one"), std::int64_t(1), std::int64_t(2)});
        db.run("INSERT INTO message VALUES(?,?,?,?)",
               {std::int64_t(77), text, std::int64_t(1600000000000), std::int64_t(2)});
        // Deleting the whole table leaves its cells as they were; a single row's deletion
        // writes a free-block header over the cell's first bytes.
        db.exec("DELETE FROM message");
    }
    carve(file);
    const auto found = rowsOfType("UNALLOCATE");
    ASSERT_TRUE(found.count(77));
    const Json::Value& row = found.at(77);
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(column(row, 2).value.asString(), base64(text));
    EXPECT_EQ(column(row, 3).value.asInt64(), 1600000000000);
    EXPECT_EQ(column(row, 4).value.asInt64(), 2);
}

// With 4096-byte pages a payload of 10014 bytes keeps K = 1830 bytes on the page, one of 8381
// gives K = 4289 > U-35 so that only M = 489 stay; 512-byte pages make a long chain.
INSTANTIATE_TEST_SUITE_P(LocalSizes, SqliteCarverOverflow,
                         ::testing::Values(OverflowCase{4096, 10000, 0}, OverflowCase{4096, 8368, 0},
                                           OverflowCase{512, 20000, 0}, OverflowCase{65536, 200000, 0},
                                           OverflowCase{1024, 5000, 32}));

TEST(SqliteCarverVarint, ReadsOneToNineBytesAndStopsAtTheEnd) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        unsigned taken;
        std::uint64_t value;
    };
    const std::vector<Case> cases = {
        {{0x05}, 1, 5},
        {{0x81, 0x00}, 2, 128},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 9, ~std::uint64_t(0)},
        {{0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01}, 9, 0x0204081020408101ull},
        {{0x81}, 0, 0},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t value = 0;
        EXPECT_EQ(SqliteRecordCarver::carver_read_varint(c.bytes.data(), c.bytes.size(), 0, &value), c.taken);
        if (c.taken) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
