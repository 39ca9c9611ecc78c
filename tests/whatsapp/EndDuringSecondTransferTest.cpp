// The program's end in the middle of a phone's second transfer. The window runs as a process of
// its own (the window tool, which starts and ends it as the program does) on loopback test ports
// with a temporary data folder; the simulated phone, accepted ahead, sends a first transfer whole
// and then a second one, which waits at a chosen step (among its rows, among its files, before
// its finish) while the window is ended there: by its Quit command (Ctrl+Q), by SIGTERM, SIGINT
// or SIGHUP, or killed. Ended, the process exits with status 0 within the program's bound (the
// kill at once), every database in the data folder passes SQLite's check, and the first
// transfer's messages, contacts and files are there byte for byte; the next start leaves them
// so, and nothing of the cut transfer is left.
#include "LinkControllerSupport.h"
#include "PhoneDataSnapshot.h"
#include "SimulatedPhone.h"

#include "android/LinkPhoneAcceptance.h"
#include "android/TransferStaging.h"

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

#include <signal.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// The bound of the program's end is five seconds; its tear-down and a loaded machine add some.
constexpr qint64 kEndLimitMs = 9000;

QJsonObject device() {
    return QJsonObject{{QStringLiteral("MANUFACTURER"), QStringLiteral("Simulated")},
                       {QStringLiteral("BRAND"), QStringLiteral("simbrand")},
                       {QStringLiteral("MODEL"), QStringLiteral("SIM-2")},
                       {QStringLiteral("DEVICENAME"), QStringLiteral("Second-transfer phone")}};
}

// `count` messages in twenty conversations with their contacts, sent 50 rows a call, and `parts`
// attachments; `tag` marks every text, so that two transfers differ in each file.
QJsonObject transfer(int count, int parts, const QString& tag) {
    QJsonArray contacts, threads, sms, files;
    for (int i = 1; i <= 20; ++i) {
        contacts.append(QJsonObject{{QStringLiteral("_id"), i},
                                    {QStringLiteral("address"), QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0'))}});
        threads.append(
            QJsonObject{{QStringLiteral("_id"), i}, {QStringLiteral("recipient_ids"), QString::number(i)}});
    }
    for (int i = 1; i <= count; ++i) {
        const int thread = 1 + i % 20;
        sms.append(QJsonObject{
            {QStringLiteral("_id"), i},
            {QStringLiteral("thread_id"), thread},
            {QStringLiteral("address"), QStringLiteral("+1555%1").arg(thread, 7, 10, QLatin1Char('0'))},
            {QStringLiteral("type"), 1 + i % 2},
            {QStringLiteral("date"), 1700000000000.0 + i * 60000.0},
            {QStringLiteral("body"), QStringLiteral("%1 message %2").arg(tag).arg(i)}});
    }
    for (int i = 1; i <= parts; ++i)
        files.append(QJsonObject{{QStringLiteral("uri"), QStringLiteral("content://mms/part/%1").arg(i)},
                                 {QStringLiteral("text"), QStringLiteral("%1 part %2 ").arg(tag).arg(i).repeated(500)}});
    const auto table = [](int type, const QJsonArray& rows) {
        return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("rows"), rows}};
    };
    return QJsonObject{{QStringLiteral("device"), device()},
                       {QStringLiteral("rowsPerCall"), 50},
                       {QStringLiteral("tables"), QJsonArray{table(8, contacts), table(3, threads), table(1, sms)}},
                       {QStringLiteral("files"), files}};
}

// SQLite's own word on a database file: "ok" when whole.
QString integrity(const QString& path) {
    sqlite3* database = nullptr;
    QString answer;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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

bool isDatabase(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

// How the window is ended: its Quit command, or a signal sent to its process.
struct Cut {
    const char* name;
    int signal;  // 0: Quit
    const char* step;  // the step of the second transfer the phone waits at
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class EndDuringSecondTransfer : public ::testing::TestWithParam<Cut> {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ports = LinkTest::freeLoopbackPorts();
        dataStore = temp.filePath(QStringLiteral("data/Pavrondel/"));
        // The phone was accepted before, and the privacy note seen.
        QDir().mkpath(temp.filePath(QStringLiteral("config/Pavrondel")));
        QFile settings(temp.filePath(QStringLiteral("config/Pavrondel/Pavrondel.conf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        const QString identity =
            LinkPhoneAcceptance::identityOf(SimulatedPhone::deviceInfo(QJsonObject{{QStringLiteral("device"), device()}}));
        settings.write(QStringLiteral("[General]\nCONST_AcceptedAndroidPhones=%1\nCONST_PrivacyNoteVersion=1\n")
                           .arg(identity)
                           .toUtf8());
    }

    void TearDown() override {
        secondMayGo = true;
        release = true;
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished(5000);
        }
        if (phoneThread.joinable()) phoneThread.join();
    }

    void startWindow() {
        window.setProcessEnvironment(LinkTest::windowToolEnvironment(temp.path(), ports));
        window.setProcessChannelMode(QProcess::MergedChannels);
        output.clear();
        window.start(QStringLiteral(PAVRONDEL_WINDOW_TOOL), {});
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

    // Asks the window for its state until it answers `wanted` ("free" or "busy").
    bool waitForState(const QByteArray& wanted, std::chrono::seconds limit = std::chrono::seconds(60)) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < std::chrono::milliseconds(limit).count() && window.state() == QProcess::Running) {
            window.write("state\n");
            QByteArray said;
            LinkTest::waitUntil(
                [&] {
                    said += window.readAll();
                    return said.contains("busy\n") || said.contains("free\n");
                },
                std::chrono::seconds(5));
            output += said;
            if (said.contains(QByteArray(wanted + '\n'))) return true;
        }
        return false;
    }

    // Ends the window as the case says; the milliseconds it took, -1 when it did not end.
    qint64 end(int signal) {
        QElapsedTimer clock;
        clock.start();
        if (signal == 0)
            window.write("quit\n");
        else
            ::kill(pid_t(window.processId()), signal);
        if (!window.waitForFinished(int(kEndLimitMs) + 20000)) return -1;
        output += window.readAll();
        return clock.elapsed();
    }

    // Every database in the data folder is whole.
    void expectDatabasesWhole() {
        int databases = 0;
        QDirIterator files(dataStore, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!isDatabase(path)) continue;
            ++databases;
            EXPECT_EQ(integrity(path), QStringLiteral("ok")) << path.toStdString();
        }
        EXPECT_GE(databases, 2);
    }

    void expectFirstTransferLeft(const PhoneDataSnapshot::Files& first) {
        const PhoneDataSnapshot::Files left = PhoneDataSnapshot::take(dataStore);
        EXPECT_EQ(left, first) << PhoneDataSnapshot::difference(first, left).toStdString();
    }

    QTemporaryDir temp;
    LinkPorts ports;
    QString dataStore;
    QProcess window;
    QByteArray output;  // what the window printed, as far as it was read
    std::thread phoneThread;
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondMayGo{false};
    std::atomic<bool> secondDone{false};
    std::atomic<bool> atCut{false};
    std::atomic<bool> release{false};
    QString firstError;
    QString secondError;
};

}  // namespace

TEST_P(EndDuringSecondTransfer, LeavesTheFirstTransferWholeAndEndsWell) {
    const Cut cut = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    phoneThread = std::thread([this, cut] {
        const int addon = findWindow();
        if (addon < 0) {
            firstError = QStringLiteral("no server-online datagram");
            firstDone = true;
            return;
        }
        firstError = phone().transfer(addon, transfer(200, 2, QStringLiteral("first")));
        firstDone = true;
        if (!firstError.isEmpty()) return;
        while (!secondMayGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The second transfer waits at its step until the window has ended; then it is cut.
        secondError = phone().transfer(addon, transfer(400, 3, QStringLiteral("second")), [this, cut](const QString& step) {
            if (step != QLatin1String(cut.step)) return;
            atCut = true;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            throw std::runtime_error("the window has ended");
        });
        secondDone = true;
    });
    // The phone looks for the window for a minute at most before its transfer: the wait leaves
    // it that and the transfer's own time.
    ASSERT_TRUE(LinkTest::waitUntil([&] { return firstDone.load(); }, std::chrono::seconds(180)));
    ASSERT_EQ(firstError, QString());
    // The second transfer begins once the window has read the first one; what the first left is
    // taken then, once the window's work on it has ended.
    ASSERT_TRUE(waitForState("free")) << output.toStdString();
    const PhoneDataSnapshot::Files first = PhoneDataSnapshot::take(dataStore);
    ASSERT_EQ(first.value(QStringLiteral("device/content$##mms#part#2")).left(12), QByteArray("first part 2"));
    ASSERT_FALSE(first.value(QStringLiteral("acontact.db")).isEmpty());
    secondMayGo = true;
    ASSERT_TRUE(LinkTest::waitUntil([&] { return atCut.load() || secondDone.load(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(atCut.load()) << secondError.toStdString() << output.toStdString();

    const qint64 elapsed = end(cut.signal);
    release = true;
    phoneThread.join();
    ASSERT_GE(elapsed, 0) << "the window did not end\n" << output.toStdString();
    if (cut.signal == SIGKILL) {
        EXPECT_EQ(window.exitStatus(), QProcess::CrashExit);
        // What the cut transfer gathered is left to the next start.
        EXPECT_TRUE(QFileInfo::exists(dataStore + TransferStaging::folderName()));
    } else {
        EXPECT_LT(elapsed, kEndLimitMs) << output.toStdString();
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(window.exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dataStore + TransferStaging::folderName()));
    }
    expectFirstTransferLeft(first);
    expectDatabasesWhole();
    std::printf("[ ended ] in %lld ms\n", static_cast<long long>(elapsed));

    // The next start: the first transfer stays as it is, and what the cut one gathered goes.
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_TRUE(waitForState("free")) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dataStore + TransferStaging::folderName()));
    ASSERT_GE(end(0), 0);
    EXPECT_EQ(window.exitCode(), 0) << output.toStdString();
    expectFirstTransferLeft(first);
    expectDatabasesWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndDuringSecondTransfer,
    ::testing::Values(Cut{"QuitAmongRows", 0, "SendTableRows 200"}, Cut{"SigtermAmongRows", SIGTERM, "SendTableRows 200"},
                      Cut{"SigintAmongRows", SIGINT, "SendTableRows 200"}, Cut{"SighupAmongRows", SIGHUP, "SendTableRows 200"},
                      Cut{"SigtermAmongFiles", SIGTERM, "SendFile content://mms/part/2"},
                      Cut{"QuitBeforeFinish", 0, "BackupFinish"}, Cut{"SigtermBeforeFinish", SIGTERM, "BackupFinish"},
                      Cut{"KillAmongFiles", SIGKILL, "SendFile content://mms/part/2"}),
    [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });
