// The link's end at the program's end: a batch of rows being stored stops at its next row, the
// phone's connections are ended and their threads joined within the bound, and a call that does
// not end is left to the bound rather than waited for.
#include "TransferTestRig.h"

#include "AndroidStorageSupport.h"
#include "PhoneDataSnapshot.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace TransferTestRig;

namespace {

constexpr AndroidThriftController::Server kServers[] = {
    AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
    AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact};

TableRows manySmsRows(int count) {
    TableRows rows;
    for (int i = 0; i < count; ++i) {
        STableCell id(0, 0, 1, "_id");
        id.DataInt = i + 1;
        STableCell body(1, 0, 3, "body");
        body.DataString = "row " + std::to_string(i + 1) + " of a batch the program is still storing";
        rows[i] = TableRow{{0, id}, {1, body}};
    }
    return rows;
}

void handshake(ThriftBackupClient& client) {
    EXPECT_EQ(
        client.SendADeviceInfo({{"Version", "2"}, {"CLIENTVERSION", "2800"}, {"DEVICENAME", "Pixel"}}, false)
            .ResultType,
        EResultType::astsuccess);
}

qint64 storedRows(const QString& database) {
    const QList<QVariantList> rows =
        AndroidStorageSupport::query(database, QStringLiteral("SELECT count(*) FROM sms"));
    return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
}

QString integrity(const QString& path) {
    const QList<QVariantList> rows =
        AndroidStorageSupport::query(path, QStringLiteral("PRAGMA integrity_check"));
    return rows.isEmpty() ? QString() : rows.first().value(0).toString();
}

class LinkEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        dataStore = temp.filePath(QStringLiteral("Pavrondel/"));
        QDir().mkpath(dataStore + QStringLiteral("device/"));
        link = std::make_unique<Link>(dataStore);
        LinkTest::acceptAhead(*link->controller, {{"DEVICENAME", "Pixel"}});
        ASSERT_NE(link->phonePort(), 0);
    }
    void TearDown() override {
        if (phoneThread.joinable()) phoneThread.join();
        link.reset();
    }
    int openConnections() {
        int open = 0;
        for (const auto server : kServers)
            open += link->controller->androidThriftController().openConnections(server);
        return open;
    }

    QTemporaryDir temp;
    QString dataStore;
    GuideBar guide;
    std::unique_ptr<Link> link;
    std::thread phoneThread;
};

// A transfer whose row step does not return until it is let go: a call that outlasts the bound.
struct StuckTransfer : LinkTest::RecordingTransfer {
    explicit StuckTransfer(androidController& link) : link(link) {}
    QString backupStartResult(qint32, qint32& r) override {
        link.myADeviceCommon()->setFConnectionStatus(aDeviceCommon::kTransferRunning);
        return note("backupStartResult", r);
    }
    QString SendTableRowResult(const STableCellBridgeList&, qint32& r) override {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        r = 1;
        return {};
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // The handshake hands a step to the main thread: its events are served meanwhile.
    bool waitEntered() {
        return LinkTest::waitUntil([this] {
            std::lock_guard lock(mutex);
            return entered;
        });
    }
    androidController& link;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

}  // namespace

TEST_F(LinkEnd, ABatchBeingStoredStopsAtItsNextRowAndTheEarlierMessagesStay) {
    constexpr int kBatch = 60000;
    // What an earlier transfer of the phone left: one message.
    {
        AndroidMessageManager earlier;
        ASSERT_TRUE(AndroidStorageSupport::openFreshDatabases(earlier, dataStore));
        earlier.setCurrentTableType(int(ETableType::ett_m_sms));
        ASSERT_TRUE(earlier.InsertDB({AndroidStorageSupport::intCell(QStringLiteral("_id"), 1),
                                      AndroidStorageSupport::textCell(QStringLiteral("body"), QStringLiteral("earlier"))}));
        earlier.checkpointDatabases();
    }
    const PhoneDataSnapshot::Files earlier = PhoneDataSnapshot::take(dataStore);
    std::atomic<bool> callEnded{false};
    std::atomic<bool> answered{false};
    phoneThread = std::thread([&] {
        try {
            auto client = connectPhone(link->phonePort());
            handshake(*client);
            if (client->BackupStart(kBatch) != kSuccess) return;
            if (client->SendTableStart2(ETableType::ett_m_sms, false) != kSuccess) return;
            client->SendTableRows(manySmsRows(kBatch));
            answered = true;
        } catch (const std::exception&) {
        }
        callEnded = true;
    });
    // The guide's bar counts the rows as they are stored (the database is not read meanwhile:
    // a reader would hold the writer up).
    ASSERT_TRUE(LinkTest::waitUntil([&] { return guide.increments > 100; }, std::chrono::seconds(60)));

    // The end within its bound, with the batch's rows not all stored: it stopped at its next
    // row rather than waiting for the batch (which the stored rows below tell).
    EXPECT_TRUE(link->controller->endLink(std::chrono::seconds(5)));
    EXPECT_EQ(openConnections(), 0);
    // The phone heard nothing more: its connection went without an answer.
    ASSERT_TRUE(LinkTest::waitUntil([&] { return callEnded.load(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(answered.load());
    // Cut short, the transfer is given up as when the phone goes.
    EXPECT_TRUE(link->host->finishes.contains({false, androidTransfer::kPhoneGone}));

    // The rows it stored went with it; the earlier messages are as they were.
    const PhoneDataSnapshot::Files left = PhoneDataSnapshot::take(dataStore);
    EXPECT_EQ(left, earlier) << PhoneDataSnapshot::difference(earlier, left).toStdString();
    const QString messages = dataStore + QStringLiteral("amessage.db");
    EXPECT_EQ(storedRows(messages), 1);
    EXPECT_EQ(integrity(messages), QStringLiteral("ok"));
    EXPECT_FALSE(QFileInfo::exists(TransferStaging(dataStore).folder()));
}

TEST_F(LinkEnd, ACallThatDoesNotEndIsLeftToTheBound) {
    auto stuck = std::make_shared<StuckTransfer>(*link->controller);
    link->controller->setTransfer(stuck);
    phoneThread = std::thread([&] {
        try {
            auto client = connectPhone(link->phonePort());
            handshake(*client);
            if (client->BackupStart(1).ResultType != EResultType::astsuccess) return;
            client->SendTableRow(oneSmsRow().at(0));
        } catch (const std::exception&) {
        }
    });
    ASSERT_TRUE(stuck->waitEntered());

    // The call never ends by itself: the end gives up at its bound, not much later (the upper
    // bound leaves a loaded machine room, and is still far below a bound of its own).
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link->controller->endLink(std::chrono::milliseconds(300)));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 3000);
    // Once the call returns, its connection's thread ends with it.
    stuck->release();
    link->controller->stopServers();
    EXPECT_EQ(openConnections(), 0);
}
