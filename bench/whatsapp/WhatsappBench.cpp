// bench_whatsapp [folder] [--messages N] [--chats N] [--read-only] [--dump FILE]
//
// Writes an Android WhatsApp message store (by default 1,000,000 messages in 5,000 chats, over
// 200 MB), compresses it with zlib level 1 and encrypts it as a crypt15 backup with the MD5
// trailer; also one of half its size. Then, in one run:
//   - a bare inflate of the same compressed bytes into a file, and the reader's decryption of
//     the backup: MB of output per second for each, their ratio, and the decryption's peak
//     memory (resident, of a process that only decrypts) for the store and for the half;
//   - the reader's read of the store against a bare scan of its message table: messages per
//     second.
// --read-only stops after the read; --dump writes a canonical text of everything the read
// produced, to compare two builds of the reader.

#include "WhatsappReadDump.h"
#include "WhatsappTestSupport.h"

#include "model/MessageRecordListProvider.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

const char* const kUsage =
    "usage: bench_whatsapp [folder] [--messages N] [--chats N] [--read-only] [--dump FILE]\n"
    "       bench_whatsapp --decrypt-one FILE   (the measured decryption, run by the bench in a process of "
    "its own)\n";

long statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

class Provider : public MessageRecordListProvider {
public:
    explicit Provider(WhatsappMessageManager& reader) : reader_(reader) {}
    const TMessageRecordDictionary* GetMessageRecordList(quint64, quint64 dbTypeMain) override {
        return &reader_.GetMessageRecordList(dbTypeMain);
    }

private:
    WhatsappMessageManager& reader_;
};

// Inflates the zlib file into another in 1 MiB blocks; the bytes written.
qint64 bareInflate(const QString& from, const QString& to) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return -1;
    z_stream stream{};
    inflateInit(&stream);
    std::vector<char> input(1 << 20);
    std::vector<char> output(256 * 1024);
    qint64 total = 0;
    bool ended = false;
    while (!ended) {
        const qint64 got = in.read(input.data(), qint64(input.size()));
        if (got <= 0) break;
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(got);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = uInt(output.size());
            const int ret = inflate(&stream, Z_NO_FLUSH);
            const qint64 produced = qint64(output.size()) - stream.avail_out;
            out.write(output.data(), produced);
            total += produced;
            if (ret == Z_STREAM_END) ended = true;
            if (ret != Z_OK && ret != Z_BUF_ERROR) break;
        } while (stream.avail_out == 0);
    }
    inflateEnd(&stream);
    return total;
}

struct Decryption {
    double seconds = 0;
    qint64 output = 0;
    long peakKiB = 0;
    QString error;
};

// The decryption of one backup in a fresh process of this program, so that its peak resident
// memory is the decryption's own and not what the writing of the store left behind.
Decryption decrypt(const QString& path, const QString& output) {
    Decryption result;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--decrypt-one"), path});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        result.error = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
        if (result.error.isEmpty()) result.error = QStringLiteral("the decrypting process failed");
        return result;
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    result.seconds = figures.value(0).toDouble();
    result.peakKiB = figures.value(1).toLong();
    result.output = QFileInfo(output).size();
    return result;
}

// The child's side: seconds and peak resident KiB on standard output.
int decryptOne(const QString& path) {
    WhatsappMessageManager reader;
    reader.setDecryptKey64Digit(WhatsappTestSupport::testKey());
    reader.WhatsAppKey_Load_Crypt15();
    QElapsedTimer timer;
    timer.start();
    qint32 code = 0;
    const QString error = reader.DecryptAndroidFile15(path, code);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%.6f %ld\n", seconds, statusKiB("VmHWM:"));
    return 0;
}

// Compresses, encrypts and writes one backup of the given bytes; the compressed bytes too.
bool writeBackup(const QByteArray& plain, const QString& backupPath, const QString& compressedPath) {
    const QByteArray compressed = WhatsappTestSupport::zlibLevel1(plain);
    return !compressed.isEmpty() && WhatsappTestSupport::writeFile(compressedPath, compressed) &&
           WhatsappTestSupport::writeFile(
               backupPath, WhatsappTestSupport::encryptCrypt15(compressed, WhatsappTestSupport::testKey()));
}

double mb(qint64 bytes) { return double(bytes) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString folder;
    int messages = 1000000;
    int chats = 5000;
    bool readOnly = false;
    QString dumpPath;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--decrypt-one") && i + 1 < args.size()) return decryptOne(args.at(i + 1));
        if (arg == QLatin1String("--read-only")) {
            readOnly = true;
            continue;
        }
        if (arg == QLatin1String("--dump") && i + 1 < args.size()) {
            dumpPath = args.at(++i);
            continue;
        }
        if ((arg == QLatin1String("--messages") || arg == QLatin1String("--chats")) && i + 1 < args.size()) {
            (arg == QLatin1String("--messages") ? messages : chats) = std::max(1, args.at(++i).toInt());
        } else if (arg.startsWith(QLatin1Char('-')) || !folder.isEmpty()) {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            folder = arg;
        }
    }
    QTemporaryDir temporary;
    if (folder.isEmpty()) folder = temporary.path();
    QDir().mkpath(folder);
    const QString store = folder + QStringLiteral("/msgstore.db");

    std::printf("writing a store of %d messages in %d chats...\n", messages, chats);
    std::fflush(stdout);
    if (!QFileInfo::exists(store) && !WhatsappTestSupport::writeBenchStore(store, messages, chats)) return 1;
    // The bare scan: every row of the message table, its columns read.
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM message order by _id", -1, &scan, nullptr);
    QElapsedTimer timer;
    timer.start();
    qint64 rows = 0;
    qint64 sum = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(scan); ++c) sum += sqlite3_column_bytes(scan, c);
        ++rows;
    }
    const double scanSeconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_finalize(scan);
    sqlite3_close(db);

    WhatsappMessageManager reader;
    reader.setMessageSource(5);
    Provider provider(reader);
    MessageRecordListProvider::setCurrent(&provider);
    reader.setFMessageDBPath(store);
    const long residentBefore = statusKiB("VmRSS:");
    timer.restart();
    reader.readSMSDBAndroid(2, 100, 1, {}, {}, {});
    const double readSeconds = double(timer.nsecsElapsed()) / 1e9;
    const qsizetype read = reader.GetMessageRecordList(0).size();
    const long residentAfter = statusKiB("VmRSS:");
    std::printf("bare scan:        %10.0f messages/s (%lld rows, %.2f s, %lld bytes)\n",
                double(rows) / scanSeconds, static_cast<long long>(rows), scanSeconds,
                static_cast<long long>(sum));
    std::printf("store read:       %10.0f messages/s (%lld messages in %lld chats, %.2f s)\n",
                double(read) / readSeconds, static_cast<long long>(read),
                static_cast<long long>(reader.GetMessageIndexList(0).size()), readSeconds);
    std::printf("resident memory of the records: %.0f bytes per message\n",
                read ? double(residentAfter - residentBefore) * 1024.0 / double(read) : 0.0);
    if (!dumpPath.isEmpty()) {
        QFile file(dumpPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(WhatsappTestSupport::readDump(reader).toUtf8()) < 0)
            return 1;
    }
    MessageRecordListProvider::setCurrent(nullptr);
    reader.clear();
    if (readOnly) return 0;

    {
        QByteArray plain = WhatsappTestSupport::readFile(store);
        std::printf("store: %.1f MB\n", mb(plain.size()));
        QDir().mkpath(folder + QStringLiteral("/full"));
        if (!writeBackup(plain, folder + QStringLiteral("/full/msgstore.db.krypt15"),
                         folder + QStringLiteral("/full.z")))
            return 1;
        QDir().mkpath(folder + QStringLiteral("/half"));
        if (!writeBackup(plain.left(plain.size() / 2), folder + QStringLiteral("/half/msgstore.db.krypt15"),
                         folder + QStringLiteral("/half.z")))
            return 1;
    }

    timer.restart();
    const qint64 inflated =
        bareInflate(folder + QStringLiteral("/full.z"), folder + QStringLiteral("/inflated.db"));
    const double inflateSeconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(folder + QStringLiteral("/inflated.db"));

    const Decryption full = decrypt(folder + QStringLiteral("/full/msgstore.db.krypt15"),
                                    folder + QStringLiteral("/full/msgstore.db"));
    const Decryption half = decrypt(folder + QStringLiteral("/half/msgstore.db.krypt15"),
                                    folder + QStringLiteral("/half/msgstore.db"));
    if (!full.error.isEmpty() || !half.error.isEmpty()) {
        std::fprintf(stderr, "decryption failed: %s %s\n", qPrintable(full.error), qPrintable(half.error));
        return 1;
    }
    const double inflateRate = mb(inflated) / inflateSeconds;
    const double decryptRate = mb(full.output) / full.seconds;
    std::printf("bare inflate:     %8.1f MB/s (%.1f MB in %.2f s)\n", inflateRate, mb(inflated),
                inflateSeconds);
    std::printf("crypt15 decrypt:  %8.1f MB/s (%.1f MB in %.2f s), %.2f of the inflate rate\n", decryptRate,
                mb(full.output), full.seconds, decryptRate / inflateRate);
    std::printf(
        "decryption peak memory (resident, whole process): %.1f MB for the store, %.1f MB for half of it\n",
        full.peakKiB / 1024.0, half.peakKiB / 1024.0);
    QFile::remove(folder + QStringLiteral("/half/msgstore.db"));

    return 0;
}
