// Builds a message database of at least 100 MB (SMS-like rows, a fifth of them deleted with
// secure_delete off), then measures the deleted-row scanner twice:
//   bare scan:  every page walked and every candidate decoded, nothing encoded or posted;
//   whole call: getSqliteRecords, each row encoded as JSON and posted to a counting observer.
// The same is then measured on a VACUUMed copy, where no page has free blocks.
// Last, the recovered share of single deleted messages: a wide message table (a guid, a text,
// a date, a handle and 25 integers; 2,000 rows, every tenth deleted one by one) scanned with
// the free-block chain walk and with the earlier walk of the page from its first byte.
// Usage: bench-sqlite-carver [DATABASE]  (existing files are reused; default: in the temp folder)
#include "model/MappedFile.h"
#include "model/SqliteRecordCarver.h"
#include "model/getSqliteRecords.h"
#include "platform/CommandLineCheck.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds a large SMS-like database with deleted rows, then times the deleted-row scanner on it and
// on a VACUUMed copy, once bare and once through getSqliteRecords with rows posted to a counting
// observer, each figure the fastest of three runs. Last, it builds a small wide table, deletes
// every tenth row, and counts how many deleted rows each free-block walk brings back with their
// text, and how many with every column. The database and its copy are reused when present; the
// wide one is rebuilt each run.
constexpr qint64 kTargetBytes = 110ll * 1024 * 1024;

// Runs one or more statements. On failure it prints the SQL with SQLite's message, or "?" when
// there is none, and returns false, so callers chain steps with && and stop at the first failure.
bool exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

bool buildDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    bool ok =
        exec(db,
             "PRAGMA page_size=4096; PRAGMA secure_delete=OFF; PRAGMA journal_mode=OFF; "
             "PRAGMA synchronous=OFF;") &&
        exec(db,
             "CREATE TABLE sms(_id INTEGER PRIMARY KEY, thread_id INTEGER, address TEXT, person INTEGER, "
             "date INTEGER, date_sent INTEGER, read INTEGER, status INTEGER, type INTEGER, body TEXT, "
             "service_center TEXT, locked INTEGER, seen INTEGER)") &&
        exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO sms VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                                  nullptr) == SQLITE_OK;
    std::mt19937_64 random(14);
    static const char* const words[] = {"ok",      "see",     "you",    "tomorrow", "at",      "the",
                                        "station", "call",    "me",     "when",     "you",     "arrive",
                                        "thanks",  "love",    "dinner", "tonight?", "running", "late",
                                        "sorry",   "meeting", "moved",  "to",       "3pm",     "👍"};
    std::int64_t id = 0;
    std::int64_t bytes = 0;
    // The loop stops on an estimate of row bytes, not the file's size: 110 MiB × 10 / 8 =
    // 144,179,200 estimated bytes.
    while (ok && bytes < kTargetBytes * 10 / 8) {
        ++id;
        std::string body;
        // Between 3 and 42 words a body.
        const int count = 3 + int(random() % 40);
        for (int w = 0; w < count; ++w) {
            if (w) body.push_back(' ');
            body += words[random() % (sizeof words / sizeof *words)];
        }
        // 10000000 plus a value below 90000000 always gives eight digits.
        const std::string address = "+4479" + std::to_string(10000000 + random() % 90000000);
        // One minute per id plus less than a minute of jitter, so dates rise strictly with id.
        const std::int64_t date = 1500000000000 + id * 60000 + std::int64_t(random() % 60000);
        // Reset before rebinding, since each step runs the statement once.
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_int64(insert, 2, 1 + std::int64_t(random() % 400));
        // SQLITE_TRANSIENT makes SQLite copy the text, because address and body are loop locals.
        sqlite3_bind_text(insert, 3, address.data(), int(address.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, 0);
        sqlite3_bind_int64(insert, 5, date);
        sqlite3_bind_int64(insert, 6, date - 2000);
        sqlite3_bind_int64(insert, 7, 1);
        sqlite3_bind_int64(insert, 8, -1);
        sqlite3_bind_int64(insert, 9, 1 + std::int64_t(random() % 2));
        sqlite3_bind_text(insert, 10, body.data(), int(body.size()), SQLITE_TRANSIENT);
        sqlite3_bind_null(insert, 11);
        sqlite3_bind_int64(insert, 12, 0);
        sqlite3_bind_int64(insert, 13, 1);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        // A fixed 40 is added for the other columns, so this tracks the file's growth only
        // roughly.
        bytes += std::int64_t(body.size() + address.size() + 40);
    }
    sqlite3_finalize(insert);
    // Deletions as a phone makes them: single messages here and there, and whole threads.
    ok = ok && exec(db, "COMMIT") && exec(db, "DELETE FROM sms WHERE _id % 7 = 3") &&
         exec(db, "DELETE FROM sms WHERE thread_id IN (17, 42, 99, 123, 256)");
    // The lambda runs in place and counts the rows left; it gives 0 if the query fails.
    std::printf("database: %lld rows inserted, %d rows remain\n", static_cast<long long>(id), [&] {
        int remaining = 0;
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sms", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            remaining = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        return remaining;
    }());
    sqlite3_close(db);
    return ok;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Prints the file's size in MiB, then the bare and whole figures; it returns quietly if the file
// cannot be mapped.
void measure(const std::string& path) {
    const double megabytes = double(QFile(QString::fromStdString(path)).size()) / (1024.0 * 1024.0);
    std::printf("%s: %.1f MB\n", path.c_str(), megabytes);

    MappedFile file;
    if (!file.open(path.c_str())) return;
    double bestBare = 1e9;
    unsigned long long bareRows = 0;
    for (int run = 0; run < 3; ++run) {
        // A fresh carver each run, so nothing from the last run carries over.
        SqliteRecordCarver carver(file.data(), file.size());
        carver.setDiagnostics(nullptr);
        unsigned long long rows = 0;
        const auto start = std::chrono::steady_clock::now();
        // Only rows with at least one column are counted; nothing is encoded, so this is the scan
        // alone.
        carver.scan({}, [&](const CarvedRow& row) { rows += row.columnCount ? 1 : 0; });
        bestBare = std::min(bestBare, seconds(std::chrono::steady_clock::now() - start));
        // The count kept is the last run's; every run scans the same bytes.
        bareRows = rows;
    }
    std::printf("  bare scan:  %7.1f MB/s  (%.3f s, %llu rows decoded)\n", megabytes / bestBare, bestBare,
                bareRows);

    double bestWhole = 1e9;
    unsigned long long posted = 0;
    auto& center = NotificationCenter::defaultCenter();
    for (int run = 0; run < 3; ++run) {
        unsigned long long rows = 0;
        // The observer is added for each run and removed after it, so no run's posts are counted
        // in another's.
        const auto id = center.addObserver(
            QString::fromLatin1(kDeletedSqliteRecordsNotification),
            [&](const QVariant& payload) { rows += payload.toString().isEmpty() ? 0 : 1; });
        const auto start = std::chrono::steady_clock::now();
        // The timing covers getSqliteRecords' whole call on the path, including its own opening of
        // the file.
        getSqliteRecords(path.c_str(), 1, 100, 1);
        bestWhole = std::min(bestWhole, seconds(std::chrono::steady_clock::now() - start));
        center.removeObserver(id);
        posted = rows;
    }
    std::printf("  whole call: %7.1f MB/s  (%.3f s, %llu rows posted as JSON)\n", megabytes / bestWhole,
                bestWhole, posted);
}

// ---- Recovered share on a wide message table ----

constexpr int kWideRows = 2000;
// With ROWID, guid, text, date and handle_id, a row has 5 + 25 = 30 columns, the count
// deletedMessageOf demands.
constexpr int kWideIntegers = 25;

// The values a row of a given id holds, recomputed later to check what the scanner carved.
struct WideRow {
    std::string guid;
    std::string text;
    std::int64_t date = 0;
    std::int64_t handle = 0;
    std::vector<std::int64_t> integers;
};

// Gives the same values for the same id. The text begins "message <id>:", so every text is
// distinct and can map back to its id: id 10 gets 2 + 1 = 3 words at indices 70, 73 and 76 modulo
// 11, that is 4, 7 and 10: "message 10: call me dinner tonight? meeting moved".
WideRow wideRow(int id) {
    WideRow row;
    char guid[40];
    std::snprintf(guid, sizeof guid, "%08X-4C1E-4D2B-9A3F-%012X", 0x5A000000u + unsigned(id),
                  0xBEEF00u + unsigned(id));
    row.guid = guid;
    static const char* const words[] = {"ok",           "see you",         "tomorrow",     "at the station",
                                        "call me",      "when you arrive", "thanks",       "dinner tonight?",
                                        "running late", "sorry",           "meeting moved"};
    row.text = "message " + std::to_string(id) + ":";
    for (int w = 0; w < 2 + id % 9; ++w) row.text += std::string(" ") + words[(id * 7 + w * 3) % 11];
    row.date = 600000000000000000 + std::int64_t(id) * 61000000000;
    row.handle = 1 + id % 40;
    for (int k = 0; k < kWideIntegers; ++k)
        row.integers.push_back(k % 5 == 0 ? (id * (k + 3)) % 300 : (id + k) % 3);
    return row;
}

bool buildWideRowDatabase(const std::string& path) {
    // Removing the file first means each run deletes from the same fresh rows.
    QFile::remove(QString::fromStdString(path));
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    std::string create =
        "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, date INTEGER, "
        "handle_id INTEGER";
    std::string insertSql = "INSERT INTO message VALUES(?,?,?,?,?";
    for (int k = 0; k < kWideIntegers; ++k) {
        create += ", i" + std::to_string(k) + " INTEGER";
        insertSql += ",?";
    }
    create += ")";
    insertSql += ")";
    bool ok = exec(db, "PRAGMA page_size=4096; PRAGMA secure_delete=OFF;") && exec(db, create.c_str()) &&
              exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, insertSql.c_str(), -1, &insert, nullptr) == SQLITE_OK;
    for (int id = 1; ok && id <= kWideRows; ++id) {
        const WideRow row = wideRow(id);
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, row.guid.data(), int(row.guid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, row.text.data(), int(row.text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, row.date);
        sqlite3_bind_int64(insert, 5, row.handle);
        for (int k = 0; k < kWideIntegers; ++k)
            sqlite3_bind_int64(insert, 6 + k, row.integers[std::size_t(k)]);
        ok = sqlite3_step(insert) == SQLITE_DONE;
    }
    sqlite3_finalize(insert);
    ok = ok && exec(db, "COMMIT");
    // Single messages deleted one by one, as a person deletes them on the phone.
    sqlite3_stmt* remove = nullptr;
    ok = ok &&
         sqlite3_prepare_v2(db, "DELETE FROM message WHERE ROWID = ?", -1, &remove, nullptr) == SQLITE_OK;
    // Ids 10, 20, ... 2000: 200 rows, each removed by its own statement outside any explicit
    // transaction.
    for (int id = 10; ok && id <= kWideRows; id += 10) {
        sqlite3_reset(remove);
        sqlite3_bind_int64(remove, 1, id);
        ok = sqlite3_step(remove) == SQLITE_DONE;
    }
    sqlite3_finalize(remove);
    sqlite3_close(db);
    return ok;
}

// The deleted message whose text a carved row holds (0 for none), and whether every other column
// holds that message's value too.
int deletedMessageOf(const CarvedRow& row, const std::map<std::string, int>& deletedTexts, bool& whole) {
    // Starts false so every early return leaves it false.
    whole = false;
    if (row.columnCount != std::size_t(5 + kWideIntegers)) return 0;
    const CarvedColumn* c = row.columns;
    if (c[2].kind != 13) return 0;
    // A match needs the text's bytes to equal a deleted message's text exactly; any cut or altered
    // text is not counted.
    const auto found = deletedTexts.find(std::string(reinterpret_cast<const char*>(c[2].bytes), c[2].length));
    if (found == deletedTexts.end()) return 0;
    const WideRow expected = wideRow(found->second);
    // Kinds 1 to 9 other than 7 give the integer, any other kind gives -1. Every expected date,
    // handle and integer is zero or more, so -1 never matches.
    const auto integer = [](const CarvedColumn& column) {
        return column.kind >= 1 && column.kind <= 9 && column.kind != 7 ? column.integer : -1;
    };
    // Whole only when the guid, date, handle and all 25 integers match the recomputed row.
    whole = c[1].kind == 13 &&
            std::string(reinterpret_cast<const char*>(c[1].bytes), c[1].length) == expected.guid &&
            integer(c[3]) == expected.date && integer(c[4]) == expected.handle;
    for (int k = 0; k < kWideIntegers; ++k)
        whole = whole && integer(c[5 + k]) == expected.integers[std::size_t(k)];
    // The id is returned even when not whole, so a caller can count texts found apart from rows
    // found whole.
    return found->second;
}

// Both walks scan the same mapped file; sets make a message found twice count once.
void measureRecoveredShare(const std::string& path) {
    if (!buildWideRowDatabase(path)) {
        std::fprintf(stderr, "cannot build %s\n", path.c_str());
        return;
    }
    std::map<std::string, int> deletedTexts;
    // 200 texts, one for each id deleted in buildWideRowDatabase.
    for (int id = 10; id <= kWideRows; id += 10) deletedTexts[wideRow(id).text] = id;
    MappedFile file;
    if (!file.open(path.c_str())) return;
    std::printf("%s: %d rows of %d columns, %zu deleted one by one (secure_delete off)\n", path.c_str(),
                kWideRows, 4 + kWideIntegers, deletedTexts.size());
    const struct {
        SqliteRecordCarver::FreeBlockWalk walk;
        const char* name;
    } walks[] = {{SqliteRecordCarver::FreeBlockWalk::WholePage, "earlier walk (page from byte 0)"},
                 {SqliteRecordCarver::FreeBlockWalk::Chain, "free-block chain walk"}};
    for (const auto& w : walks) {
        SqliteRecordCarver carver(file.data(), file.size());
        carver.setDiagnostics(nullptr);
        // The walk must be set before scan; only this setting differs between the two lines
        // printed.
        carver.setFreeBlockWalk(w.walk);
        std::set<int> texts, recovered;
        unsigned long long freeSpaceRows = 0;
        carver.scan({}, [&](const CarvedRow& row) {
            // Counts every row flagged as coming from a free block, whether or not it matches a
            // deleted message.
            freeSpaceRows += row.freeBlock ? 1 : 0;
            bool whole = false;
            if (const int id = deletedMessageOf(row, deletedTexts, whole)) {
                texts.insert(id);
                if (whole) recovered.insert(id);
            }
        });
        std::printf(
            "  %-32s %4zu of %zu deleted messages back whole (%5.1f%%; %zu texts), %llu FREESPACE rows\n",
            w.name, recovered.size(), deletedTexts.size(),
            100.0 * double(recovered.size()) / double(deletedTexts.size()), texts.size(), freeSpaceRows);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: bench-sqlite-carver [DATABASE]\n"
        "  builds DATABASE (default: in the temporary folder) unless it exists, with DATABASE.vacuumed and\n"
        "  DATABASE.wide beside it, and prints the scanner's speed and its recovered share of deleted "
        "rows\n");
    // A non-negative code means the check has handled the arguments itself (usage or error), and
    // main exits with it.
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    // Must exist before getSqliteRecords runs, since the scan's progress calls run on this thread.
    QCoreApplication app(argc, argv);  // the scan's progress calls run inline on this, the main thread
    const std::string path =
        argc > 1 ? argv[1] : QDir::temp().filePath(QStringLiteral("pavrondel-bench-sms.db")).toStdString();
    const std::string compacted = path + ".vacuumed";
    // An existing file is measured as it stands, whatever its contents.
    if (!QFile::exists(QString::fromStdString(path))) {
        std::printf("building %s ...\n", path.c_str());
        if (!buildDatabase(path)) return 1;
    }
    if (!QFile::exists(QString::fromStdString(compacted))) {
        // The same rows without free blocks: every page is walked in the costlier unallocated
        // mode, and every live row is found and posted.
        sqlite3* db = nullptr;
        sqlite3_stmt* vacuum = nullptr;
        // VACUUM INTO writes a compacted copy and leaves the source as it is; each step runs only
        // if the one before succeeded.
        const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                        sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &vacuum, nullptr) == SQLITE_OK &&
                        sqlite3_bind_text(vacuum, 1, compacted.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                        sqlite3_step(vacuum) == SQLITE_DONE;
        // Finalize and close run on failure too, so the handles opened so far are released.
        sqlite3_finalize(vacuum);
        sqlite3_close(db);
        if (!ok) return 1;
    }
    // The original first, then the compacted copy, so the two lines show what free blocks and
    // deleted rows add.
    measure(path);
    measure(compacted);
    // The wide database gets its own file beside the main one, built afresh.
    measureRecoveredShare(path + ".wide");
    return 0;
}
