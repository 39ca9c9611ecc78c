// The program's end in the middle of work. The program's window runs as a process of its own
// (the window tool, which starts and ends it as the program does) on loopback test ports with a
// temporary data folder; the simulated phone, accepted ahead, finds it by its datagram and sends.
// The window is told to quit (its Quit command, as Ctrl+Q) at a chosen point: while a phone's
// rows arrive, while a WhatsApp backup arrives, while an archive is read. Every time the process
// ends by itself within seconds with status 0, every database in the data folder passes SQLite's
// integrity check, and a transfer cut short leaves nothing of itself.
#include "LinkControllerSupport.h"
#include "SimulatedPhone.h"
#include "WhatsappTestSupport.h"

#include "android/LinkPhoneAcceptance.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using namespace WhatsappTestSupport;

namespace {

using Step = std::function<void(const QString&)>;
using Answered = std::function<void(const QString& step, bool success)>;

// The bound of the program's end is five seconds; its tear-down and a loaded machine add some.
constexpr qint64 kEndLimitMs = 9000;
constexpr int kRows = 20000;
constexpr int kRowsPerCall = 250;

QJsonObject device() {
    return QJsonObject{{QStringLiteral("MANUFACTURER"), QStringLiteral("Simulated")},
                       {QStringLiteral("BRAND"), QStringLiteral("simbrand")},
                       {QStringLiteral("MODEL"), QStringLiteral("SIM-1")},
                       {QStringLiteral("DEVICENAME"), QStringLiteral("Busy phone")}};
}

// Two hundred conversations and kRows messages, sent as the app sends a large table, with a few
// attachments after them.
QJsonObject largeTransfer() {
    QJsonArray contacts, threads, sms, files;
    for (int i = 1; i <= 200; ++i) {
        const QString address = QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0'));
        contacts.append(QJsonObject{{QStringLiteral("_id"), i}, {QStringLiteral("address"), address}});
        threads.append(
            QJsonObject{{QStringLiteral("_id"), i}, {QStringLiteral("recipient_ids"), QString::number(i)}});
    }
    for (int i = 1; i <= kRows; ++i) {
        const int thread = 1 + i % 200;
        sms.append(QJsonObject{
            {QStringLiteral("_id"), i},
            {QStringLiteral("thread_id"), thread},
            {QStringLiteral("address"), QStringLiteral("+1555%1").arg(thread, 7, 10, QLatin1Char('0'))},
            {QStringLiteral("type"), 1 + i % 2},
            {QStringLiteral("date"), 1700000000000.0 + i * 60000.0},
            {QStringLiteral("body"), QStringLiteral("Message %1, a line of ordinary text").arg(i)}});
    }
    for (int i = 1; i <= 20; ++i)
        files.append(QJsonObject{{QStringLiteral("uri"), QStringLiteral("content://mms/part/%1").arg(i)},
                                 {QStringLiteral("text"), QString(20000, QLatin1Char('x'))}});
    return QJsonObject{
        {QStringLiteral("device"), device()},
        {QStringLiteral("rowsPerCall"), kRowsPerCall},
        {QStringLiteral("tables"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), 8}, {QStringLiteral("rows"), contacts}},
                    QJsonObject{{QStringLiteral("type"), 3}, {QStringLiteral("rows"), threads}},
                    QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("rows"), sms}}}},
        {QStringLiteral("files"), files}};
}

// SQLite's own word on a database file: "ok" when whole.
QString integrity(const QString& path) {
    sqlite3* database = nullptr;
    QString answer;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        answer = QStringLiteral("cannot open: ") + QString::fromUtf8(sqlite3_errmsg(database));
    } else {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
            answer = QString::fromUtf8(sqlite3_errmsg(database));
        } else {
            while (sqlite3_step(statement) == SQLITE_ROW)
                answer += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return answer;
}

qint64 rowCount(const QString& path, const char* table) {
    sqlite3* database = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
        if (sqlite3_prepare_v2(database, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return count;
}

bool isDatabase(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

class QuitDuringWork : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ports = LinkTest::freeLoopbackPorts();
        dataStore = temp.filePath(QStringLiteral("data/Pavrondel/"));
        // The phone was accepted before, and the privacy note seen.
        QDir().mkpath(temp.filePath(QStringLiteral("config/Pavrondel")));
        QFile settings(temp.filePath(QStringLiteral("config/Pavrondel/Pavrondel.conf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        const QString identity = LinkPhoneAcceptance::identityOf(SimulatedPhone::deviceInfo(largeTransfer()));
        settings.write(
            QStringLiteral("[General]\nCONST_AcceptedAndroidPhones=%1\nCONST_PrivacyNoteVersion=1\n")
                .arg(identity)
                .toUtf8());
    }

    void TearDown() override {
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished(5000);
        }
        if (phoneThread.joinable()) phoneThread.join();
    }

    void startWindow(const QStringList& archives = {}) {
        window.setProcessEnvironment(LinkTest::windowToolEnvironment(temp.path(), ports));
        window.setProcessChannelMode(QProcess::MergedChannels);
        output.clear();
        quitPoint = false;
        phoneDone = false;
        {
            std::lock_guard lock(answersMutex);
            answers.clear();
        }
        window.start(QStringLiteral(PAVRONDEL_WINDOW_TOOL), archives);
        ASSERT_TRUE(window.waitForStarted(10000));
    }

    SimulatedPhone phone() const {
        SimulatedPhone::Ports phonePorts;
        phonePorts.tcpBase = ports.tcpBase;
        phonePorts.programUdpPort = ports.udpListenPort;
        phonePorts.phoneUdpPort = ports.udpSendPort;
        return SimulatedPhone(phonePorts);
    }

    // The window's port offset as the phone finds it; -1 when the window does not answer.
    int findWindow() const { return phone().findServer(); }

    // The phone does its part on a thread of its own; the window is to quit at the first step
    // `quitAt` answers true for.
    void runPhone(const std::function<QString(const SimulatedPhone&, int addon, const Step&, const Answered&)>& part,
                  const std::function<bool(const QString& step)>& quitAt) {
        phoneThread = std::thread([this, part, quitAt] {
            const int addon = findWindow();
            if (addon < 0) {
                phoneError = QStringLiteral("no server-online datagram");
                phoneDone = true;
                return;
            }
            phoneError = part(
                phone(), addon,
                [&](const QString& step) {
                    if (!quitPoint && quitAt(step)) quitPoint = true;
                },
                [&](const QString& step, bool success) {
                    std::lock_guard lock(answersMutex);
                    answers << Answer{step, success};
                });
            phoneDone = true;
        });
    }

    // Quits the window once the phone has reached its point; the milliseconds the window then
    // took to end, -1 when it did not.
    qint64 quitWhenReached() {
        EXPECT_TRUE(LinkTest::waitUntil([&] { return quitPoint.load() || phoneDone.load(); },
                                        std::chrono::seconds(120)));
        EXPECT_TRUE(quitPoint.load()) << "the phone ended before its point: " << phoneError.toStdString();
        return quit();
    }

    // The window's Quit command (Ctrl+Q); the milliseconds to its end, -1 when it did not end.
    qint64 quit() {
        QElapsedTimer clock;
        clock.start();
        window.write("quit\n");
        if (!window.waitForFinished(int(kEndLimitMs) + 20000)) return -1;
        return clock.elapsed();
    }

    // The window ended by itself, in time and well, and left every database whole (there are
    // some, unless `databasesExpected` is false).
    void expectWholeEnd(qint64 elapsed, bool databasesExpected = true) {
        output += window.readAll();
        EXPECT_GE(elapsed, 0) << "the window did not end\n" << output.toStdString();
        EXPECT_LT(elapsed, kEndLimitMs) << output.toStdString();
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(window.exitCode(), 0) << output.toStdString();
        if (phoneThread.joinable()) phoneThread.join();
        int databases = 0;
        QDirIterator files(dataStore, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!isDatabase(path)) continue;
            ++databases;
            EXPECT_EQ(integrity(path), QStringLiteral("ok")) << path.toStdString();
        }
        if (databasesExpected) {
            EXPECT_GT(databases, 0);
        }
        std::printf("[ ended ] in %lld ms\n", static_cast<long long>(elapsed));
    }

    // Asks the window for its state until a task holds it; false when none did in time.
    bool waitUntilBusy(std::chrono::milliseconds limit) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < limit.count() && window.state() == QProcess::Running) {
            window.write("state\n");
            QByteArray said;
            LinkTest::waitUntil(
                [&] {
                    said += window.readAll();
                    return said.contains("busy\n") || said.contains("free\n");
                },
                std::chrono::seconds(5));
            output += said;
            if (said.contains("busy\n")) return true;
        }
        return false;
    }

    // Whether the phone's finish was answered with success.
    bool finishAnswered() {
        std::lock_guard lock(answersMutex);
        return std::any_of(answers.cbegin(), answers.cend(), [](const Answer& answer) {
            return answer.success && answer.step == QLatin1String("BackupFinish");
        });
    }

    // The program's answers as the phone got them, for a failure's message.
    QString answersTold() {
        std::lock_guard lock(answersMutex);
        QStringList said;
        for (const Answer& answer : answers)
            said << answer.step + (answer.success ? QStringLiteral(": ok") : QStringLiteral(": error"));
        return said.join(QStringLiteral(", "));
    }

    QTemporaryDir temp;
    LinkPorts ports;
    QString dataStore;
    QProcess window;
    // What the window printed, as far as it was read.
    QByteArray output;
    std::thread phoneThread;
    std::atomic<bool> quitPoint{false};
    std::atomic<bool> phoneDone{false};
    QString phoneError;
    struct Answer {
        QString step;
        bool success;
    };
    std::mutex answersMutex;
    QList<Answer> answers;
};

QString sendMessages(const SimulatedPhone& phone, int addon, const Step& step, const Answered& answered) {
    return phone.transfer(addon, largeTransfer(), step, answered);
}

bool rowsSent(const QString& step, int rows) {
    return step.startsWith(QLatin1String("SendTableRows ")) && step.mid(14).toInt() >= rows &&
           step.mid(14).toInt() < kRows;
}

struct Stage {
    const char* name;
    bool (*reached)(const QString& step);
};

void PrintTo(const Stage& stage, std::ostream* out) { *out << stage.name; }

class QuitWhileRowsArrive : public QuitDuringWork, public ::testing::WithParamInterface<Stage> {};

}  // namespace

// The messages transfer cut at each of its stages: the start of the messages table, early and
// late among its rows, the attachments, and its finish (the window then reads what came).
TEST_P(QuitWhileRowsArrive, TheWindowEndsWellAndKeepsNoHalfTransfer) {
    ASSERT_NO_FATAL_FAILURE(startWindow());
    runPhone(sendMessages, GetParam().reached);
    // The phone had sent nothing before: cut short, its transfer leaves no database.
    expectWholeEnd(quitWhenReached(), false);
    // Its messages are there whole, when it finished before the end, or not at all.
    const QString messages = dataStore + QStringLiteral("amessage.db");
    // The phone heard its finish taken: then they are there, all of them.
    if (finishAnswered()) {
        EXPECT_TRUE(QFile::exists(messages)) << answersTold().right(400).toStdString();
    }
    if (QFile::exists(messages)) {
        EXPECT_EQ(rowCount(messages, "sms"), kRows) << answersTold().right(400).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dataStore + QStringLiteral("device-transfer")));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, QuitWhileRowsArrive,
    ::testing::Values(
        Stage{"TableStart", [](const QString& step) { return step == QLatin1String("SendTableStart2 1"); }},
        Stage{"EarlyRows", [](const QString& step) { return rowsSent(step, 1000); }},
        Stage{"LateRows", [](const QString& step) { return rowsSent(step, kRows / 2); }},
        Stage{"Files",
              [](const QString& step) { return step == QLatin1String("SendFile content://mms/part/3"); }},
        Stage{"Finish", [](const QString& step) { return step == QLatin1String("BackupFinish"); }}),
    [](const ::testing::TestParamInfo<Stage>& info) { return std::string(info.param.name); });

namespace {

// A WhatsApp backup of a store of some thousands of messages, sent in many chunks.
QJsonObject largeWhatsAppBackup(const QString& folder) {
    const QString store = folder + QStringLiteral("/msgstore.db");
    if (!QFile::exists(store)) writeBenchStore(store, 40000, 40);
    return whatsAppBackup(device(), testKey(), readFile(store));
}

class QuitWhileWhatsAppArrives : public QuitDuringWork, public ::testing::WithParamInterface<Stage> {};

}  // namespace

// A backup cut among its chunks is given up as when the phone goes (its half is not kept); one
// cut at its finish is decrypted whole or not at all.
TEST_P(QuitWhileWhatsAppArrives, TheWindowEndsWellAndKeepsNoHalfBackup) {
    const QJsonObject backup = largeWhatsAppBackup(temp.path());
    ASSERT_GT(backup.value(QStringLiteral("files"))
                  .toArray()
                  .first()
                  .toObject()
                  .value(QStringLiteral("base64"))
                  .toString()
                  .size(),
              8 * 64 * 1024 * 4 / 3);
    ASSERT_NO_FATAL_FAILURE(startWindow());
    runPhone([&backup](const SimulatedPhone& phone, int addon, const Step& step,
                       const Answered&) { return phone.transferWhatsApp(addon, backup, nullptr, step); },
             GetParam().reached);
    // A backup is the phone's only transfer here: cut short, it leaves no database.
    expectWholeEnd(quitWhenReached(), false);
    EXPECT_FALSE(QFileInfo::exists(dataStore + QStringLiteral("device-incoming")));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, QuitWhileWhatsAppArrives,
    ::testing::Values(
        Stage{"Chunks",
              [](const QString& step) {
                  return step.startsWith(QLatin1String("SendFileChunk2 ")) &&
                         step.section(u' ', 2).section(u'/', 0, 0).toInt() == 4;
              }},
        Stage{"Finish", [](const QString& step) { return step == QLatin1String("BackupFinishWhatsapp"); }}),
    [](const ::testing::TestParamInfo<Stage>& info) { return std::string(info.param.name); });

// An archive of the phone's messages, quit while the window unpacks it and while it reads it.
TEST_F(QuitDuringWork, QuitWhileAnArchiveIsReadEndsWell) {
    // The phone's messages come whole, and the window ends after them as it does at any time.
    ASSERT_NO_FATAL_FAILURE(startWindow());
    runPhone(sendMessages, [](const QString&) { return false; });
    ASSERT_TRUE(LinkTest::waitUntil([&] { return phoneDone.load(); }, std::chrono::seconds(120)));
    ASSERT_EQ(phoneError, QString());
    expectWholeEnd(quit());
    EXPECT_EQ(rowCount(dataStore + QStringLiteral("amessage.db"), "sms"), kRows);

    const QString archive = temp.filePath(QStringLiteral("phone.pkra"));
    QProcess save;
    save.start(
        QStringLiteral(PAVRONDEL_SAVE_TOOL),
        {dataStore, QStringLiteral("--type"), QStringLiteral("archive"), QStringLiteral("--out"), archive});
    ASSERT_TRUE(save.waitForFinished(120000));
    ASSERT_EQ(save.exitCode(), 0) << save.readAll().toStdString();
    ASSERT_TRUE(QFile::exists(archive));

    // Quit at once when the window has begun reading (unpacking the archive), and a little
    // later among the reading; the window answers its state before it quits.
    for (const int afterMs : {0, 100, 200}) {
        SCOPED_TRACE(afterMs);
        ASSERT_NO_FATAL_FAILURE(startWindow({archive}));
        ASSERT_TRUE(waitUntilBusy(std::chrono::seconds(30)));
        LinkTest::waitUntil([] { return false; }, std::chrono::milliseconds(afterMs));
        window.write("state\n");
        const qint64 elapsed = quit();
        const QByteArray said = output + window.readAll();
        // The last answer before the quit.
        const bool busyAtQuit = said.lastIndexOf("busy\n") > said.lastIndexOf("free\n");
        if (afterMs == 0) {
            EXPECT_TRUE(busyAtQuit) << said.right(300).toStdString();
        }
        std::printf("[ quit %d ms into the reading ] %s\n", afterMs, busyAtQuit ? "still reading" : "read");
        output = said;
        expectWholeEnd(elapsed);
    }
}
