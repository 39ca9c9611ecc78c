// bench_fast_backup [--files N] [--megabytes M]
// The fast backup engine receiving N files of mixed sizes (M MB in all, default 20,000 files
// and 500 MB) from a scripted device in 32 KiB blocks into a temporary folder, beside a bare
// loop that writes the same files in the same blocks into the same kind of folder. Prints
// both rates in MB/s and the time the engine took to write its index at the end. Then the
// index read back: the walk that measures a property list before it is parsed, beside
// libplist's own parse of the same bytes, and what the index unfolds to against its budget.
#include "iphone/fastBackupEngine.h"
#include "iphone/iDeviceBackupSessionFake.h"
#include "model/PropertyList.h"
#include "model/PropertyListCheck.h"

#include <plist/plist.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Fake = iDeviceBackupSessionFake;

const char* const kUsage =
    "usage: bench_fast_backup [--files N] [--megabytes M]\n"
    "  --files N       number of files the device sends (default 20000)\n"
    "  --megabytes M   their total size in MB (default 500)\n"
    "  -h, --help      show this help\n";

const QByteArray kUdid = "00008030-0000BE0C0000BE0C";
// Each data block in the scripted upload stream and in the bare loop carries at most this many
// bytes. The pattern buffer has this size, so every block is a prefix of it.
constexpr int kBlock = 32768;
// Each upload message carries up to 100 files. The default 20,000 files therefore make 200 upload
// steps in the script.
constexpr int kFilesPerMessage = 100;

// One file both writers produce: shard is the folder it goes into (the first two characters of
// name), and size is its length in bytes.
struct File {
    QByteArray shard;
    QByteArray name;
    qint64 size;
};

// Sizes like a phone's: mostly small files, some medium, a few large, scaled to the total.
std::vector<File> makeFiles(int count, qint64 totalBytes) {
    // The fixed seed gives every run the same sizes and names, so the engine and the bare loop
    // always write identical files.
    QRandomGenerator random(42);
    std::vector<File> files(static_cast<size_t>(count));
    std::vector<double> weights(static_cast<size_t>(count));
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        // kind splits the files by chance: 0–69 take a weight in [1, 9), 70–94 one in [8, 64), and
        // 95–99 one in [64, 2064).
        const int kind = random.bounded(100);
        const double w = kind < 70   ? 1 + random.bounded(8.0)
                         : kind < 95 ? 8 + random.bounded(56.0)
                                     : 64 + random.bounded(2000.0);
        weights[size_t(i)] = w;
        sum += w;
    }
    qint64 assigned = 0;
    for (int i = 0; i < count; ++i) {
        File& file = files[size_t(i)];
        // Eight hex digits come from the index times 2654435761 modulo 0xffffffff, followed by the
        // index padded to 32 decimal digits. The decimal tail keeps names unique, and the hex head
        // spreads the shards. For example, i = 0 gives shard "00".
        const QByteArray id =
            QByteArray::number(quint64(i) * 2654435761u % 0xffffffffu, 16).rightJustified(8, '0') +
            QByteArray::number(i).rightJustified(32, '0');
        file.shard = id.left(2);
        file.name = id;
        // Each file gets its weight's share of the total, truncated, and the last file takes the
        // remainder, so the sizes sum exactly to totalBytes. For example, 10 bytes over three
        // equal weights gives 3, 3 and 4.
        file.size =
            i + 1 == count ? totalBytes - assigned : qint64(double(totalBytes) * weights[size_t(i)] / sum);
        assigned += file.size;
    }
    return files;
}

// Byte i is the low 8 bits of i*31+7, so the blocks are varied rather than zero.
QByteArray pattern() {
    QByteArray bytes(kBlock, '\0');
    for (int i = 0; i < kBlock; ++i) bytes[i] = char(i * 31 + 7);
    return bytes;
}

// The raw stream of one upload message, made when the device sends it.
QByteArray uploadStream(const std::vector<File>& files, size_t first, size_t last, const QByteArray& block) {
    QByteArray raw;
    qint64 size = 0;
    // Estimates the stream length for reserve: each file's bytes, 5 header bytes per full block,
    // and 120 bytes for its names and closing marker. The extra 8 covers the end marker.
    for (size_t i = first; i < last; ++i) size += files[i].size + files[i].size / kBlock * 5 + 120;
    raw.reserve(size + 8);
    for (size_t i = first; i < last; ++i) {
        const File& file = files[i];
        const QByteArray devicePath = "var/mobile/Library/Data/" + file.name;
        const QByteArray backupName = kUdid + "/Snapshot/" + file.shard + "/" + file.name;
        // Per file: a Fake::be32 length, the device path, then a length and the backup name below
        // udid/Snapshot/shard/.
        raw += Fake::be32(quint32(devicePath.size())) + devicePath + Fake::be32(quint32(backupName.size())) +
               backupName;
        for (qint64 offset = 0; offset < file.size; offset += kBlock) {
            const int n = int(qMin<qint64>(kBlock, file.size - offset));
            // The length counts the code byte 12 that follows plus the n data bytes. For example,
            // a 40,000-byte file gives blocks of 32768 and 7232 bytes, with prefixes 32769 and
            // 7233.
            raw += Fake::be32(quint32(n + 1));
            raw += char(12);
            raw.append(block.constData(), n);
        }
        // A length of 1 followed by code byte 0 closes the file.
        raw += Fake::be32(1);
        raw += char(0);
    }
    // A zero length ends the message's stream after its last file.
    raw += Fake::be32(0);
    return raw;
}

// Writes the same files in the same blocks, with nothing else around.
double bareLoop(const std::vector<File>& files, const QString& folder, const QByteArray& block) {
    // Builds the same udid/Snapshot/shard/name tree the engine writes. The two folders above the
    // shards are made before the timer starts. The shard mkdir inside the loop is timed and
    // repeats for every file; its failure once the folder exists is ignored.
    const QByteArray root = folder.toUtf8() + "/" + kUdid + "/Snapshot";
    ::mkdir(QByteArray(folder.toUtf8() + "/" + kUdid).constData(), 0755);
    ::mkdir(root.constData(), 0755);
    QElapsedTimer timer;
    timer.start();
    for (const File& file : files) {
        const QByteArray shard = root + "/" + file.shard;
        ::mkdir(shard.constData(), 0755);
        const QByteArray path = shard + "/" + file.name;
        // A file that cannot be opened is skipped, and a short write stops that file's remaining
        // blocks.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        for (qint64 offset = 0; offset < file.size; offset += kBlock) {
            const int n = int(qMin<qint64>(kBlock, file.size - offset));
            if (::write(fd, block.constData(), size_t(n)) != n) break;
        }
        ::close(fd);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Returns 2, the exit status main uses for any bad argument.
int usageError(const char* message) {
    std::fprintf(stderr, "bench_fast_backup: %s\n", message);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int count = 20000;
    qint64 megabytes = 500;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        bool ok = false;
        if (argument == QLatin1String("--files")) {
            // A missing value leaves ok false, so it fails like a non-number; zero or negative
            // counts are rejected too.
            count = i + 1 < arguments.size() ? arguments.at(++i).toInt(&ok) : 0;
            if (!ok || count <= 0) return usageError("--files needs a positive number");
        } else if (argument == QLatin1String("--megabytes")) {
            megabytes = i + 1 < arguments.size() ? arguments.at(++i).toLongLong(&ok) : 0;
            if (!ok || megabytes <= 0) return usageError("--megabytes needs a positive number");
        } else {
            return usageError("unknown argument");
        }
    }
    // Megabytes are decimal: 500 gives 500,000,000 bytes.
    const qint64 total = megabytes * 1000 * 1000;
    const std::vector<File> files = makeFiles(count, total);
    const QByteArray block = pattern();

    // Adds up the time spent building upload streams during the engine's run. That time is
    // subtracted from the engine's figure.
    qint64 deviceNanos = 0;
    // The device's script: its shard folders, the files in messages of 100, its status.
    auto script = std::make_shared<Fake::Script>();
    const QString u = QString::fromLatin1(kUdid);
    auto add = [&script](const QVariantList& items) {
        Fake::Step step;
        step.message = items;
        script->steps.push_back(step);
    };
    add({"DLMessageCreateDirectory", QString(u + "/Snapshot")});
    // Folders 00 to ff cover every two-hex-digit shard makeFiles can give.
    for (int shard = 0; shard < 256; ++shard)
        add({"DLMessageCreateDirectory",
             QString(u + "/Snapshot/" + QString::number(shard, 16).rightJustified(2, '0'))});
    for (size_t first = 0; first < files.size(); first += kFilesPerMessage) {
        const size_t last = qMin(files.size(), first + kFilesPerMessage);
        quint64 bytes = 0;
        for (size_t i = first; i < last; ++i) bytes += quint64(files[i].size);
        Fake::Step step;
        // The progress figure is the share of files sent so far. With 20,000 files, the first
        // message reports 0.5 and the last reports 100. bytes is the sum of that message's file
        // sizes.
        step.message = {"DLMessageUploadFiles", QVariantMap(), 100.0 * double(last) / double(files.size()),
                        QVariant::fromValue<quint64>(bytes)};
        // The device's side of the link: its time is measured apart and not counted as the engine's.
        step.makeRaw = [&files, first, last, &block, &deviceNanos] {
            QElapsedTimer made;
            made.start();
            QByteArray raw = uploadStream(files, first, last, block);
            deviceNanos += made.nsecsElapsed();
            return raw;
        };
        script->steps.push_back(std::move(step));
    }
    Fake::Step status;
    // The final upload carries Status.plist with SnapshotState "finished", followed by a zero
    // length closing its stream. The disconnect step follows it.
    status.raw = Fake::uploadFile("Status.plist", kUdid + "/Status.plist",
                                  PropertyList::toXml(QVariantMap{{"SnapshotState", "finished"}})) +
                 Fake::be32(0);
    status.message = {"DLMessageUploadFiles", QVariantMap(), 100.0, QVariant::fromValue<quint64>(1)};
    script->steps.push_back(status);
    add({"DLMessageDisconnect", "___EmptyParameterString___"});

    QTemporaryDir engineFolder;
    QTemporaryDir bareFolder;
    if (!engineFolder.isValid() || !bareFolder.isValid()) {
        std::fprintf(stderr, "bench_fast_backup: no temporary folder\n");
        return 1;
    }

    // The baseline once before and once after the engine's run; the faster one counts.
    const double bareBefore = bareLoop(files, bareFolder.path(), block);

    // Every session the engine asks for is a new fake reading the same shared script. The UDID
    // passed in is ignored.
    fastBackupEngine engine([script](const QByteArray&) { return std::make_unique<Fake>(script); });
    QElapsedTimer timer;
    qint64 receivedAt = 0;
    // The moment a "Received " line arrives marks the end of the transfer. Time after it, up to
    // the return of fastBackupRun, is counted as writing the index.
    engine.setDiagnostics([&](bool, const QString& line) {
        if (line.startsWith(QLatin1String("Received "))) receivedAt = timer.nsecsElapsed();
    });
    timer.start();
    engine.fastBackupRun(kUdid, engineFolder.path().toUtf8(), false);
    const qint64 endedAt = timer.nsecsElapsed();
    const fastBackupEngineProtocol::Status result = engine.fastBackupGetStatus();
    if (result.success != 1) {
        std::fprintf(stderr, "bench_fast_backup: the backup failed with code %d\n", result.errorCode);
        return 1;
    }
    // Engine time runs from start to "Received ", minus the device side's stream building.
    const double engineSeconds = double(receivedAt - deviceNanos) / 1e9;
    const double indexSeconds = double(endedAt - receivedAt) / 1e9;
    QTemporaryDir secondBareFolder;
    // The second bare run writes into a fresh folder, so it creates files rather than truncating
    // the first run's. The lower of the two runs counts.
    const double bareSeconds = qMin(bareBefore, bareLoop(files, secondBareFolder.path(), block));

    const double mb = double(total) / 1e6;
    std::printf("files: %d, %.0f MB in %d-byte blocks\n", count, mb, kBlock);
    std::printf("bare loop:   %8.1f MB/s  (%.3f s)\n", mb / bareSeconds, bareSeconds);
    // The percentage is 100 * bare / engine. For example, bare at 2 s and engine at 2.5 s gives
    // 80%.
    std::printf("fast backup: %8.1f MB/s  (%.3f s, %.0f%% of the bare rate)\n", mb / engineSeconds,
                engineSeconds, 100.0 * bareSeconds / engineSeconds);
    std::printf("index written at the end: %.3f s\n", indexSeconds);
    std::printf("(the scripted device's own work, %.3f s, is not counted)\n", double(deviceNanos) / 1e9);

    // The index read back, as the next backup reads it: the walk first, then the parser.
    QFile indexFile(engineFolder.path() + QLatin1Char('/') + QString::fromLatin1(kUdid) +
                    QStringLiteral("/BackupFilesInfo.plist"));
    if (!indexFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_fast_backup: the index was not written\n");
        return 1;
    }
    const QByteArray index = indexFile.readAll();
    QElapsedTimer walk;
    walk.start();
    PropertyListCheck::Unfolded unfolded;
    // Walks the index bytes without building a tree, and records in unfolded how many bytes and
    // nodes a parse would produce.
    const PropertyListCheck::Problem problem = PropertyListCheck::check(index, &unfolded);
    const double walkSeconds = double(walk.nsecsElapsed()) / 1e9;
    QElapsedTimer parse;
    parse.start();
    plist_t parsed = nullptr;
    // The parse is timed alone. Its result is only tested for null and freed.
    plist_from_memory(index.constData(), uint32_t(index.size()), &parsed);
    const double parseSeconds = double(parse.nsecsElapsed()) / 1e9;
    if (parsed) plist_free(parsed);
    if (problem != PropertyListCheck::Problem::None || !parsed) {
        std::fprintf(stderr, "bench_fast_backup: the index does not read back\n");
        return 1;
    }
    // The limits allowed for an index of this size. The percentages printed below compare unfolded
    // against them.
    const PropertyListCheck::Unfolded budget = PropertyListCheck::budgetFor(quint64(index.size()));
    std::printf("index read back, %.1f MB: libplist's parse %.3f s, the walk before it %.3f s (%.0f%%)\n",
                double(index.size()) / 1e6, parseSeconds, walkSeconds, 100.0 * walkSeconds / parseSeconds);
    std::printf(
        "it unfolds to %.2f times its size in texts, keys and data (%.0f%% of the budget) and %.2f "
        "nodes a byte (%.0f%% of the budget)\n",
        double(unfolded.bytes) / double(index.size()), 100.0 * double(unfolded.bytes) / double(budget.bytes),
        double(unfolded.nodes) / double(index.size()), 100.0 * double(unfolded.nodes) / double(budget.nodes));
    return 0;
}
