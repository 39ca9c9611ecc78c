// Builds a message database of at least 100 MB (SMS-like rows, a fifth of them deleted with
// secure_delete off), then measures the deleted-row scanner twice:
//   bare scan:  every page walked and every candidate decoded, nothing encoded or posted;
//   whole call: getSqliteRecords, each row encoded as JSON and posted to a counting observer.
// The same is then measured on a VACUUMed copy, where no page has free blocks.
// Usage: bench-sqlite-carver [DATABASE]  (existing files are reused; default: in the temp folder)
#include "model/MappedFile.h"
#include "model/SqliteRecordCarver.h"
#include "model/getSqliteRecords.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr qint64 kTargetBytes = 110ll * 1024 * 1024;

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
    while (ok && bytes < kTargetBytes * 10 / 8) {
        ++id;
        std::string body;
        const int count = 3 + int(random() % 40);
        for (int w = 0; w < count; ++w) {
            if (w) body.push_back(' ');
            body += words[random() % (sizeof words / sizeof *words)];
        }
        const std::string address = "+4479" + std::to_string(10000000 + random() % 90000000);
        const std::int64_t date = 1500000000000 + id * 60000 + std::int64_t(random() % 60000);
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_int64(insert, 2, 1 + std::int64_t(random() % 400));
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
        bytes += std::int64_t(body.size() + address.size() + 40);
    }
    sqlite3_finalize(insert);
    // Deletions as a phone makes them: single messages here and there, and whole threads.
    ok = ok && exec(db, "COMMIT") && exec(db, "DELETE FROM sms WHERE _id % 7 = 3") &&
         exec(db, "DELETE FROM sms WHERE thread_id IN (17, 42, 99, 123, 256)");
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

void measure(const std::string& path) {
    const double megabytes = double(QFile(QString::fromStdString(path)).size()) / (1024.0 * 1024.0);
    std::printf("%s: %.1f MB\n", path.c_str(), megabytes);

    MappedFile file;
    if (!file.open(path.c_str())) return;
    double bestBare = 1e9;
    unsigned long long bareRows = 0;
    for (int run = 0; run < 3; ++run) {
        SqliteRecordCarver carver(file.data(), file.size());
        carver.setDiagnostics(nullptr);
        unsigned long long rows = 0;
        const auto start = std::chrono::steady_clock::now();
        carver.scan({}, [&](const CarvedRow& row) { rows += row.columnCount ? 1 : 0; });
        bestBare = std::min(bestBare, seconds(std::chrono::steady_clock::now() - start));
        bareRows = rows;
    }
    std::printf("  bare scan:  %7.1f MB/s  (%.3f s, %llu rows decoded)\n", megabytes / bestBare, bestBare,
                bareRows);

    double bestWhole = 1e9;
    unsigned long long posted = 0;
    auto& center = NotificationCenter::defaultCenter();
    for (int run = 0; run < 3; ++run) {
        unsigned long long rows = 0;
        const auto id = center.addObserver(
            QString::fromLatin1(kDeletedSqliteRecordsNotification),
            [&](const QVariant& payload) { rows += payload.toString().isEmpty() ? 0 : 1; });
        const auto start = std::chrono::steady_clock::now();
        getSqliteRecords(path.c_str(), 1, 100, 1);
        bestWhole = std::min(bestWhole, seconds(std::chrono::steady_clock::now() - start));
        center.removeObserver(id);
        posted = rows;
    }
    std::printf("  whole call: %7.1f MB/s  (%.3f s, %llu rows posted as JSON)\n", megabytes / bestWhole,
                bestWhole, posted);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the scan's progress calls run inline on this, the main thread
    const std::string path =
        argc > 1 ? argv[1] : QDir::temp().filePath(QStringLiteral("pavrondel-bench-sms.db")).toStdString();
    const std::string compacted = path + ".vacuumed";
    if (!QFile::exists(QString::fromStdString(path))) {
        std::printf("building %s ...\n", path.c_str());
        if (!buildDatabase(path)) return 1;
    }
    if (!QFile::exists(QString::fromStdString(compacted))) {
        // The same rows without free blocks: every page is walked in the costlier unallocated
        // mode, and every live row is found and posted.
        sqlite3* db = nullptr;
        sqlite3_stmt* vacuum = nullptr;
        const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                        sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &vacuum, nullptr) == SQLITE_OK &&
                        sqlite3_bind_text(vacuum, 1, compacted.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                        sqlite3_step(vacuum) == SQLITE_DONE;
        sqlite3_finalize(vacuum);
        sqlite3_close(db);
        if (!ok) return 1;
    }
    measure(path);
    measure(compacted);
    return 0;
}
