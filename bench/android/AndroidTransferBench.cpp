// Rows per second of a phone transfer end to end (a simulated phone sends SMS rows in
// SendTableRows batches over loopback; the program stores each row with its own insert and
// commit) beside a bare loop that inserts the same rows into the same schema the same way
// (prepare, bind, step and finalize per row, each its own commit, same journal settings).
//
//   bench_android_transfer [rows] [rows per batch]
#include "TransferTestRig.h"

#include "android/ThriftBackupMessages.h"
#include "model/TemplateZip.h"
#include "output/ArchiveReader.h"
#include "platform/CommandLineCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One SMS row as both loops insert it, through the wire and straight into SQLite.
struct Sms {
    int64_t id;
    int64_t thread;
    int64_t date;
    int64_t type;
    std::string address;
    std::string body;
    std::string simImsi;  // not whitelisted: goes to customized_data_json
};

// Rows depend only on their index. For i = 5: id 6, thread 5, type 2, date 5 s after the first,
// address "+15550101005". Threads and addresses repeat every 300 rows, and types alternate between
// 1 and 2.
std::vector<Sms> makeRows(int count) {
    std::vector<Sms> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({i + 1, i % 300, 1700000000000LL + i * 1000LL, 1 + i % 2,
                        "+1555010" + std::to_string(1000 + i % 300),
                        "Message number " + std::to_string(i) + ", see you at the usual place around " +
                            std::to_string(i % 24) + " o'clock.",
                        "310260000000001"});
    return rows;
}

// Columns 0 to 6 are keyed by their own index. Integer fields use cell type 1 and text fields type
// 3, and each value goes into DataInt or DataString to match.
TableRow wireRow(const Sms& sms) {
    auto cell = [](int32_t col, int32_t type, const char* name) { return STableCell(col, 0, type, name); };
    TableRow row;
    row[0] = cell(0, 1, "_id");
    row[0].DataInt = sms.id;
    row[1] = cell(1, 1, "thread_id");
    row[1].DataInt = sms.thread;
    row[2] = cell(2, 1, "date");
    row[2].DataInt = sms.date;
    row[3] = cell(3, 1, "type");
    row[3].DataInt = sms.type;
    row[4] = cell(4, 3, "address");
    row[4].DataString = sms.address;
    row[5] = cell(5, 3, "body");
    row[5].DataString = sms.body;
    row[6] = cell(6, 3, "sim_imsi");
    row[6].DataString = sms.simImsi;
    return row;
}

// Unpacks the Android template databases into folder, so the bare loop starts from the same schema
// as the program.
bool unpackTemplates(const QString& folder) {
    return ArchiveReader::decompressZIP(TemplateZip::resourcePath(QStringLiteral("android")), folder, 0, 0,
                                        TemplateZip::password(), 0);
}

// Returns rows per second, or 0 if the templates cannot be unpacked. The timer covers only the
// insert loop, not the unpacking or opening. With no BEGIN, each step commits on its own.
double bareLoop(const QString& folder, const std::vector<Sms>& rows) {
    if (!unpackTemplates(folder)) return 0;
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder + QStringLiteral("amessage.db")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // The named parameters are bound by position 1 to 7, since SQLite numbers them in order of
    // first appearance.
    const char* sql =
        "INSERT INTO sms (_id,thread_id,date,type,address,body,customized_data_json) "
        "VALUES (:i1,:i2,:i3,:i4,:s5,:s6,:s7)";
    QElapsedTimer timer;
    timer.start();
    for (const Sms& sms : rows) {
        // The same JSON text the storage writes, made per row as it does.
        const QByteArray json =
            QJsonDocument(QJsonObject{{QStringLiteral("sim_imsi"), QString::fromStdString(sms.simImsi)}})
                .toJson(QJsonDocument::Indented);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        sqlite3_bind_int64(statement, 1, sms.id);
        sqlite3_bind_int64(statement, 2, sms.thread);
        sqlite3_bind_int64(statement, 3, sms.date);
        sqlite3_bind_int64(statement, 4, sms.type);
        sqlite3_bind_text(statement, 5, sms.address.data(), int(sms.address.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 6, sms.body.data(), int(sms.body.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 7, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        // A failed row is reported but still counted in the rate.
        if (sqlite3_step(statement) != SQLITE_DONE) std::fprintf(stderr, "bare insert failed\n");
        sqlite3_finalize(statement);
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return double(rows.size()) / seconds;
}

// Returns rows per second over the phone's BackupStart through BackupFinish. ok turns false on any
// unsuccessful answer, an error from the phone thread, or a stored count different from the rows
// sent.
double endToEnd(const QString& dataStore, const std::vector<Sms>& rows, int batch, bool& ok) {
    TransferTestRig::Link link(dataStore);
    // The bench's phone was accepted before (in the bench's own options file, see main).
    LinkTest::acceptAhead(*link.controller);
    TransferTestRig::GuideBar guide;
    const int port = link.phonePort();
    double seconds = 0;
    // runPhone returns an error text; an empty one means the phone's code ran without one.
    const std::string error = TransferTestRig::runPhone([&] {
        auto phone = TransferTestRig::connectPhone(port);
        phone->SendADeviceInfo({{"Version", "2"}, {"CLIENTVERSION", "2800"}}, false);
        QElapsedTimer timer;
        // The timer starts after the device handshake, so only the backup itself is measured.
        timer.start();
        ok = phone->BackupStart(int32_t(rows.size())).ResultType == EResultType::astsuccess;
        ok = ok && phone->SendTableStart2(ETableType::ett_m_sms, false).ResultType == EResultType::astsuccess;
        // With 1200 rows and batches of 500, batches start at 0, 500 and 1000 and hold 500, 500
        // and 200 rows. The loop stops after the first failed batch.
        for (size_t start = 0; ok && start < rows.size(); start += size_t(batch)) {
            // The phone builds each batch as it reads its own database.
            TableRows batchRows;
            for (size_t i = start; i < std::min(rows.size(), start + size_t(batch)); ++i)
                batchRows[int32_t(i - start)] = wireRow(rows[i]);
            ok = phone->SendTableRows(batchRows).ResultType == EResultType::astsuccess;
        }
        ok = ok && phone->BackupFinish(true).ResultType == EResultType::astsuccess;
        seconds = double(timer.nsecsElapsed()) / 1e9;
    });
    if (!error.empty()) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        ok = false;
    }
    // Counts the rows that reached amessage.db after the phone has finished, or gives -1 if the
    // count query yields no row.
    const auto stored = [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2((dataStore + QStringLiteral("amessage.db")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sms", -1, &statement, nullptr);
        const int64_t count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }();
    if (stored != int64_t(rows.size())) {
        std::fprintf(stderr, "stored %lld of %zu rows\n", static_cast<long long>(stored), rows.size());
        ok = false;
    }
    // A zero time, as when the phone never ran, gives a rate of 0 rather than a division by zero.
    return seconds > 0 ? double(rows.size()) / seconds : 0;
}

}  // namespace

// Exits with 2 for bad arguments or no temporary folder, 1 when the transfer failed or lost rows,
// and 0 otherwise.
int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: bench_android_transfer [ROWS [BATCH]]\n"
        "  rows per second of the transfer (default 100000 rows, 500 a batch)\n");
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int batch = argc > 2 ? std::atoi(argv[2]) : 500;
    QTemporaryDir temp;
    // atoi gives 0 for text that is not a number, so such input also ends with 2.
    if (!temp.isValid() || count <= 0 || batch <= 0) return 2;
    // Options of its own: accepting the bench's phone must not touch the user's.
    qputenv("XDG_CONFIG_HOME", temp.filePath(QStringLiteral("config")).toUtf8());
    const std::vector<Sms> rows = makeRows(count);

    // The bare loop and the transfer use separate folders, so neither sees the other's rows.
    const double bare = bareLoop(temp.filePath(QStringLiteral("bare/")), rows);
    bool ok = true;
    const QString dataStore = temp.filePath(QStringLiteral("transfer/"));
    // The transfer's data folder needs its device subfolder before the link is built.
    QDir().mkpath(dataStore + QStringLiteral("device"));
    const double transfer = endToEnd(dataStore, rows, batch, ok);

    std::printf("rows: %d, batch: %d\n", count, batch);
    std::printf("bare insert loop:   %10.0f rows/s\n", bare);
    // The percentage is guarded against a bare rate of 0.
    std::printf("transfer end to end: %9.0f rows/s  (%.0f%% of the bare rate; target at least 25%%)\n",
                transfer, bare > 0 ? transfer * 100 / bare : 0.0);
    return ok ? 0 : 1;
}
