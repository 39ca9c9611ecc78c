// bench_messenger_import [--messages N]
//
// Writes a plain Messenger download of N messages (250,000 by default) in 500 conversations,
// one of which holds 48 % of them in files of 10,000 listed newest first ("message_10.json"
// sorts before "message_2.json"); most texts carry escaped bytes, 5 % of the messages have a
// photo whose file exists, 10 % a reaction. Then it imports the download with the Messenger
// reader into a fresh "fbm.db" (repair, parse, rows, records, linking) and prints the rate,
// beside a bare baseline on the same files: repair, parse and one insert per message inside
// one transaction, no records.
//
// Then it reads that "fbm.db" back as an opened archive's "fbmt.db" into a fresh reader on a
// worker, progress hopping to the main thread's loop as in the window, and prints that rate
// beside a bare read of the same rows into Qt strings (no records, progress or linking).

#include "messenger/JsonStringHelpers.h"
#include "messenger/MessengerMessageManager.h"
#include "model/ProgressReceiver.h"
#include "model/ProgressRouter.h"
#include "model/TemplateZip.h"
#include "output/ArchiveReader.h"
#include "platform/CommandLineCheck.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

const char* const kUsage = "usage: bench_messenger_import [--messages N]\n";

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// The plain download's form: every non-ASCII byte as "\u00XX".
const QByteArray kOwner = "Zo\\u00c3\\u00ab Owner";
const QByteArray kHeart = "\\u00e2\\u009d\\u00a4";

QByteArray messageJson(qint64 index, qint64 timeMs, const QString& photoUri) {
    QByteArray m = "{\"sender_name\":\"";
    m += index % 2 ? kOwner : QByteArray("Alice Caf\\u00c3\\u00a9");
    m += "\",\"timestamp_ms\":" + QByteArray::number(timeMs) + ",\"content\":\"";
    if (index % 10 != 0)
        m += "Tr\\u00c3\\u00a8s bien \\u00e2\\u0080\\u0099 message " + QByteArray::number(index) +
             " \\u00f0\\u009f\\u0098\\u0086 \\\"quoted\\\"\\nsecond line";
    else
        m += "plain message " + QByteArray::number(index);
    m += "\"";
    if (!photoUri.isEmpty())
        m += ",\"photos\":[{\"uri\":\"" + photoUri.toUtf8() + "\",\"creation_timestamp\":1}]";
    if (index % 10 == 3)
        m += ",\"reactions\":[{\"reaction\":\"" + kHeart + "\",\"actor\":\"" + kOwner + "\"}]";
    m += "}";
    return m;
}

// One conversation of `count` messages in files of at most `perFile`, newest first.
void writeConversation(const QString& root, const QString& name, qint64 count, qint64 perFile, qint64& next,
                       qint64& photos) {
    const QString folder = QStringLiteral("your_facebook_activity/messages/inbox/") + name + QLatin1Char('/');
    const qint64 first = next;
    next += count;
    const qint64 files = (count + perFile - 1) / perFile;
    for (qint64 f = 0; f < files; ++f) {
        QByteArray json = "{\"participants\":[{\"name\":\"Alice Caf\\u00c3\\u00a9\"},{\"name\":\"" + kOwner +
                          "\"}],\"title\":\"" + name.toUtf8() +
                          "\",\"is_still_participant\":true,\"thread_path\":\"inbox/" + name.toUtf8() +
                          "\",\"messages\":[";
        const qint64 newest = count - 1 - f * perFile;
        const qint64 oldest = std::max<qint64>(0, newest - perFile + 1);
        for (qint64 k = newest; k >= oldest; --k) {
            const qint64 index = first + k;
            QString photo;
            if (index % 20 == 7) {
                photo = folder + QStringLiteral("photos/p%1.jpg").arg(index);
                writeFile(root + photo, "jpeg");
                ++photos;
            }
            if (k != newest) json += ',';
            json += messageJson(index, 1600000000000 + index * 60000, photo);
        }
        json += "]}";
        writeFile(root + folder + QStringLiteral("message_%1.json").arg(f + 1), json);
    }
}

// Read, repair, parse and one insert per message in one transaction: the floor under the import.
qint64 baseline(const QString& root, const QString& databasePath) {
    sqlite3* db = nullptr;
    sqlite3_open(databasePath.toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE m (id INTEGER PRIMARY KEY, ts INTEGER, content TEXT); BEGIN", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO m (ts, content) VALUES (?, ?)", -1, &insert, nullptr);
    qint64 count = 0;
    QDirIterator it(root, {QStringLiteral("message_*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const std::optional<QByteArray> repaired = JsonStringHelpers::repairUtf8(file.readAll());
        if (!repaired) continue;
        const QJsonArray messages =
            QJsonDocument::fromJson(*repaired).object().value(QLatin1String("messages")).toArray();
        for (const QJsonValue& value : messages) {
            const QJsonObject message = value.toObject();
            const QByteArray content = message.value(QLatin1String("content")).toString().toUtf8();
            sqlite3_bind_int64(insert, 1, qint64(message.value(QLatin1String("timestamp_ms")).toDouble()));
            sqlite3_bind_text(insert, 2, content.constData(), int(content.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            ++count;
        }
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return count;
}

// The messages of a working database read into Qt strings: the floor under the read-back.
qint64 bareReadBack(const QString& databasePath) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM messages", -1, &select, nullptr);
    qint64 count = 0;
    qint64 checksum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(select); ++i)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, i)));
        checksum += row.value(6).size();
        ++count;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return checksum >= 0 ? count : 0;
}

// Counts the steps that reach the main loader.
class StepCounter : public ProgressReceiver {
public:
    void setupProgressSection(quint64, quint64, double max, quint64, quint64) override { this->max = max; }
    void setProgressPos(quint64, double pos, quint64) override { this->pos = pos; }
    void setProgressInc(quint64, double inc, quint64) override {
        pos += inc;
        ++reports;
    }
    double max = 0;
    double pos = 0;
    qint64 reports = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck command(kUsage, {{"--messages", true}});
    if (const int code = command.check(argc, argv); code >= 0) return code;
    QCoreApplication app(argc, argv);
    qint64 total = 250000;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--messages" && i + 1 < argc && QByteArray(argv[i + 1]).toLongLong() >= 1000) {
            total = QByteArray(argv[++i]).toLongLong();
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    QTemporaryDir dir;
    const QString data = dir.path() + QLatin1Char('/');
    const QString root = data + QStringLiteral("download/");
    QElapsedTimer timer;
    timer.start();
    qint64 next = 0;
    qint64 photos = 0;
    const qint64 big = total * 12 / 25;  // 120,000 of 250,000
    writeConversation(root, QStringLiteral("big_0"), big, big / 12, next, photos);
    const qint64 others = 499;
    for (qint64 c = 0; c < others; ++c) {
        const qint64 count = (total - big) / others + (c < (total - big) % others ? 1 : 0);
        writeConversation(root, QStringLiteral("friend_%1").arg(c + 1), count, 10000, next, photos);
    }
    writeFile(root + QStringLiteral("your_facebook_activity/messages/autofill_information.json"),
              "{\"autofill_information_v2\":{\"FULL_NAME\":[\"" + kOwner + "\"]}}");
    std::printf("download: %lld messages, %lld photos, written in %.1f s\n", static_cast<long long>(next),
                static_cast<long long>(photos), timer.elapsed() / 1000.0);

    // Both measured on warm files: the baseline first reads them all once.
    timer.restart();
    const qint64 baseCount = baseline(root, data + QStringLiteral("baseline.db"));
    const double baseSeconds = timer.nsecsElapsed() / 1e9;

    if (!ArchiveReader::decompressZIP(TemplateZip::resourcePath(QStringLiteral("fbm")), data, 0, 0,
                                      TemplateZip::password(), 0)) {
        std::fputs("cannot unpack the fbm template\n", stderr);
        return 1;
    }
    MessengerMessageManager reader;
    reader.setFMessageDBPath(data + QStringLiteral("fbm.db"));
    reader.setFMessageBackupFolder(root);
    timer.restart();
    const bool ok = reader.ReadFacebookBackup(1, 50, 3);
    const double seconds = timer.nsecsElapsed() / 1e9;

    std::printf("import: %lld messages in %.2f s = %.0f messages/s (%lld records, %lld attachments%s)\n",
                static_cast<long long>(next), seconds, next / seconds,
                static_cast<long long>(reader.GetMessageRecordList(0).size()),
                static_cast<long long>(reader.AttachmentDictionary().size()), ok ? "" : ", READ FAILED");
    std::printf(
        "baseline (repair, parse, one insert per message, one transaction): %lld messages in %.2f s = "
        "%.0f messages/s\n",
        static_cast<long long>(baseCount), baseSeconds, baseCount / baseSeconds);
    if (!ok) return 1;

    const QString archived = data + QStringLiteral("fbmt.db");
    QFile::copy(data + QStringLiteral("fbm.db"), archived);
    timer.restart();
    const qint64 bareCount = bareReadBack(archived);
    const double bareSeconds = timer.nsecsElapsed() / 1e9;

    StepCounter counter;
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &counter);
    MessengerMessageManager back;
    back.setFMessageDBPath(archived);
    back.setFMessageBackupFolder(root);
    std::atomic<bool> backOk{false};
    QEventLoop loop;
    timer.restart();
    double cpuSeconds = 0;
    Dispatch::global([&] {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        backOk = back.ReadMorvaxBackup(2, 50);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        cpuSeconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
        Dispatch::mainAsync([&loop] { loop.quit(); });
    });
    loop.exec();
    // The task is done with what it was given; it is waited for before any of that goes.
    QThreadPool::globalInstance()->waitForDone();
    const double backSeconds = timer.nsecsElapsed() / 1e9;
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
    const qint64 backMessages = bareCount;
    std::printf(
        "read-back: %lld messages in %.2f s = %.0f messages/s (worker CPU %.2f s; %lld records, %lld "
        "conversations, bar %.0f of %.0f in %lld reports%s)\n",
        static_cast<long long>(backMessages), backSeconds, backMessages / backSeconds, cpuSeconds,
        static_cast<long long>(back.GetMessageRecordList(0).size()),
        static_cast<long long>(back.GetMessageIndexList(0).size()), counter.pos, counter.max,
        static_cast<long long>(counter.reports), backOk ? "" : ", READ FAILED");
    std::printf(
        "baseline (the messages table into Qt strings, no records): %lld messages in %.2f s = %.0f "
        "messages/s\n",
        static_cast<long long>(bareCount), bareSeconds, bareCount / bareSeconds);
    return backOk ? 0 : 1;
}
