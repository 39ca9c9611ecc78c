// bench_ios_reader [folder] [--messages N] [--conversations N] [--dump FILE]
//
// Writes an iPhone Messages database of the current generation (by default 500,000 messages
// in 2,000 conversations: handles, one-to-one and group chats, attachments, reactions, one
// message in ten with only an attributedBody), then reads it in read mode 0 (the whole
// database) and in read mode 1 (the conversation list, then every conversation opened), and
// prints messages per second and resident bytes per message for each beside a bare baseline:
// a plain sqlite3_step walk over the same message query. Each measurement runs in a process
// of its own, so that one leaves the next no freed memory to reuse. An existing folder with an
// "sms.db" is read as it is. With --dump, writes a canonical text of everything both modes
// produced to FILE, to compare builds.

#include "IosReaderDump.h"
#include "LargeSmsDb.h"
#include "iosmessages/SMSMessageManager.h"
#include "platform/CommandLineCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Runs the step in a child process and waits for it; its printed lines are the result.
void isolated(const std::function<void()>& step) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        step();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
}

// The rows of the message table, which every figure is per.
qint64 g_messages = 0;

void report(const char* name, qint64 records, double seconds, long before, long after) {
    std::printf("%-34s %8lld records %7.3f s %9.0f messages/s %6.0f bytes/message\n", name,
                static_cast<long long>(records), seconds, seconds > 0 ? g_messages / seconds : 0.0,
                g_messages ? (after - before) * 1024.0 / double(g_messages) : 0.0);
}

// The bare baseline: every cell of the whole read's message query stepped over, kept nowhere.
void baseline(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    const long before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    sqlite3_prepare_v2(db, "SELECT * FROM message ORDER BY date ASC", -1, &statement, nullptr);
    qint64 rows = 0;
    quint64 sum = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_INTEGER)
                sum += quint64(sqlite3_column_int64(statement, c));
            else
                sum += quint64(sqlite3_column_bytes(statement, c));
        }
    }
    sqlite3_finalize(statement);
    const double seconds = timer.nsecsElapsed() / 1e9;
    report("baseline (sqlite3_step walk)", rows, seconds, before, residentKiB());
    sqlite3_close(db);
    if (sum == 42) std::printf("\n");  // keeps the walk from being optimised away
}

qint64 recordCount(SMSMessageManager& reader) {
    return reader.GetMessageRecordList(0).size() + reader.GetMessageRecordList(1).size();
}

void readWhole(const QString& path, const QString& dumpPath) {
    SMSMessageManager reader;
    reader.clear();
    reader.setFMessageDBPath(path);
    reader.setMessageReadModeVersion(0);
    const long before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    reader.readSMSDB_mrmv1(2, 100, 1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    report("mode 0 (whole database)", recordCount(reader), seconds, before, residentKiB());
    if (!dumpPath.isEmpty()) {
        QFile file(dumpPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write("mode 0\n");
            file.write(IosReaderDump::text(reader));
        }
    }
}

void readByConversation(const QString& path, const QString& dumpPath) {
    SMSMessageManager reader;
    reader.clear();
    reader.setFMessageDBPath(path);
    reader.setMessageReadModeVersion(1);
    const long before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    reader.readSMSDB_mrmv2_Index(2, 100, 1);
    const double listSeconds = timer.nsecsElapsed() / 1e9;
    const auto conversations = reader.GetMessageIndexList(0).values();
    std::printf("mode 1 conversation list: %lld conversations in %.3f s\n",
                static_cast<long long>(conversations.size()), listSeconds);
    for (const TMessageIndexRecordPtr& conversation : conversations)
        reader.readSMSDB_mrmv2_Message(conversation, 3, 100, 1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    report("mode 1 (list, every conversation)", recordCount(reader), seconds, before, residentKiB());
    if (!dumpPath.isEmpty()) {
        QFile file(dumpPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write("mode 1\n");
            file.write(IosReaderDump::text(reader));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: bench_ios_reader [--messages N] [--conversations N] [--dump FILE] [FOLDER]\n"
        "  writes an iPhone Messages database (sms.db) in FOLDER (default: a temporary folder) unless "
        "there,\n  then reads it in both read modes beside a bare SQLite walk; --dump writes what the "
        "reads made\n",
        {{"--messages", true}, {"--conversations", true}, {"--dump", true}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    int messages = 500000;
    int conversations = 2000;
    QString folder;
    QString dumpPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--messages") == 0 && i + 1 < argc)
            messages = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--conversations") == 0 && i + 1 < argc)
            conversations = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dumpPath = QString::fromLocal8Bit(argv[++i]);
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    if (messages < 1 || conversations < 1) {
        std::fprintf(stderr, "bench_ios_reader: --messages and --conversations must be positive\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    std::unique_ptr<QTemporaryDir> temporary;
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("sms.db"));
    if (!QFileInfo::exists(path)) {
        QElapsedTimer timer;
        timer.start();
        if (!LargeSmsDb::write(folder, messages, conversations)) {
            std::fprintf(stderr, "bench_ios_reader: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("wrote %d messages in %d conversations in %.1f s\n", messages, conversations,
                    timer.elapsed() / 1000.0);
    }
    {
        sqlite3* db = nullptr;
        sqlite3_stmt* count = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM message", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            g_messages = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        sqlite3_close(db);
    }
    std::printf("%lld messages in the message table\n", static_cast<long long>(g_messages));
    isolated([&] { baseline(path); });
    isolated([&] { readWhole(path, dumpPath); });
    isolated([&] { readByConversation(path, dumpPath); });
    return 0;
}
