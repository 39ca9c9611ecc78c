// The USB device watcher over the scripted device layer: the connection loop's reports and
// retries, the devices it ignores, removals, and the device values it answers.
#include "iDeviceTestDoubles.h"

#include "iphone/iDeviceLayerFake.h"
#include "iphone/method1Controller.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <atomic>
#include <thread>

namespace {

const QByteArray kUdid = "00008030-001A2B3C4D5E6F70";
const QString kTrust = QStringLiteral(
    "report: Please respond on your iPhone | Please click Trust on your iPhone (you may need to enter your "
    "passcode)");
const QString kUnlock = QStringLiteral("report: Please respond on your iPhone | Please unlock your iPhone.");

// An invalid version leaves ProductVersion out of the map, which
// ProductVersionChoosesBackupOrFileRelay uses for a device that reports no version.
QVariantMap phoneValues(const QVariant& version = QStringLiteral("17.1")) {
    QVariantMap values{{QStringLiteral("DeviceName"), QStringLiteral("Ann's iPhone")},
                       {QStringLiteral("ProductType"), QStringLiteral("iPhone14,2")},
                       {QStringLiteral("BuildVersion"), QStringLiteral("21B74")}};
    if (version.isValid()) values.insert(QStringLiteral("ProductVersion"), version);
    return values;
}

class Watcher : public ::testing::Test {
protected:
    // The host is set before startMethod1 so the loop's first reports already have somewhere to
    // go.
    void SetUp() override {
        watcher.setHost(&host);
        watcher.startMethod1();
    }
    // Settling here keeps a pending event of one test from running into the next.
    void TearDown() override { ASSERT_TRUE(settle()); }
    // The events so far handled, the main thread having served every report.
    bool settle() {
        // plug and unplug assert on this result, so a test stops at once if the layer never
        // becomes idle.
        return pumpUntil([this] { return layer.isIdle(); });
    }
    void plug(const iDeviceLayerFake::Device& device, const QByteArray& udid = kUdid) {
        // The device script goes in before the Added event, so the handler finds it when the event
        // is served.
        layer.setDevice(udid, device);
        layer.postEvent(iDeviceEvent::Added, udid);
        ASSERT_TRUE(settle());
    }
    void unplug(const QByteArray& udid = kUdid) {
        layer.postEvent(iDeviceEvent::Removed, udid);
        ASSERT_TRUE(settle());
    }

    iDeviceLayerFake layer;
    FakeClock clock;
    RecordingWatcherHost host;
    // Members are built in declaration order, so layer and clock already exist when the watcher is
    // given them, and they are destroyed after it.
    method1Controller watcher{layer, &clock};
};

QStringList repeated(const QString& line, int times) {
    QStringList lines;
    // Zero or negative times gives an empty list.
    for (int i = 0; i < times; ++i) lines << line;
    return lines;
}

}  // namespace

TEST_F(Watcher, TrustPromptThreeTimesThenPairedConnectsOnce) {
    // The device fields are, in order: the handshake results in turn, the device values, whether
    // it can be opened, -1 here and 2 where the device is pulled during its retries, and whether a
    // reopen after a mux error fails.
    plug({{-19, -19, -19, 0}, phoneValues(), true, -1, false});
    EXPECT_EQ(host.log, (repeated(kTrust, 3) + QStringList{"connected", "backup"}));
    // Each of the three -19 results is followed by one sleep of 4; the fourth handshake succeeds
    // and needs none.
    EXPECT_EQ(clock.sleeps(), (QList<double>{4, 4, 4}));
    EXPECT_EQ(layer.handshakes(kUdid), 4);
    EXPECT_EQ(layer.labels().first(), QStringLiteral("AppleMobileBackupTool"));
    for (int lookup : layer.lookups()) EXPECT_EQ(lookup, iDeviceLayer::LookupUsbmux);
    EXPECT_TRUE(host.attached);
    // The handle stays open after a connection.
    EXPECT_EQ(layer.openConnections(), 1);

    // A paired event of the kept device, and a further success report, start nothing more.
    layer.postEvent(iDeviceEvent::Paired, kUdid);
    ASSERT_TRUE(settle());
    // A second success report with empty strings must not start another backup, so the backup
    // count stays at 1.
    watcher.deviceConnected(QString(), QString());
    EXPECT_EQ(host.log.count(QStringLiteral("backup")), 1);
}

// The connection loop's endings, by the handshake results the device gives.
TEST_F(Watcher, LoopEndingsByHandshakeResults) {
    // handshakes is counted per UDID, and sleeps is counted against the clock's running total.
    struct Case {
        const char* name;
        iDeviceLayerFake::Device device;
        QStringList log;
        int handshakes;
        int sleeps;
    };
    const QString respond = QStringLiteral("report: Please respond on your iPhone | ");
    // "never answers" and "stays locked" both stop after 29 handshakes with 29 sleeps and a final
    // report asking for a replug. A single -18 or -5 stops after one handshake with no sleep. A -8
    // followed by a successful reopen costs one sleep and a second handshake. A device that cannot
    // be opened is never handshaken, and unreadable values end the loop silently.
    const QList<Case> cases = {
        {"never answers",
         {{-19}, phoneValues(), true, -1, false},
         repeated(kTrust, 29) +
             QStringList{respond + "Please click Trust on your iPhone (you may need to enter your "
                                   "passcode), then unplug and reconnect iPhone again."},
         29,
         29},
        {"stays locked",
         {{-17}, phoneValues(), true, -1, false},
         repeated(kUnlock, 29) +
             QStringList{respond + "Please unlock your iPhone, then unplug and reconnect iPhone again."},
         29,
         29},
        {"refused",
         {{-18}, phoneValues(), true, -1, false},
         {"report: Connection is not Trusted | Please unplug and reconnect your iPhone, then click 'Trust' "
          "on your "
          "iPhone."},
         1,
         0},
        {"other failure",
         {{-5}, phoneValues(), true, -1, false},
         {respond + "Please unlock your iPhone, then click 'Trust' on your iPhone."},
         1,
         0},
        {"mux error, reopened", {{-8, 0}, phoneValues(), true, -1, false}, {"connected", "backup"}, 2, 1},
        {"mux error, reopen fails",
         {{-8}, phoneValues(), true, -1, true},
         {respond + "Please unlock your iPhone, then click 'Trust' on your iPhone."},
         1,
         0},
        {"cannot be opened",
         {{0}, phoneValues(), false, -1, false},
         {"report: iDevice Connect Error 1 | Please unplug your iPhone and reconnect it again."},
         0,
         0},
        {"values unreadable", {{0}, QVariant(), true, -1, false}, {}, 1, 0},
    };
    // The clock is shared by every case, so each case's sleeps are the growth since the previous
    // case.
    int sleepsBefore = 0;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh UDID for each round ("…0", "…1", …) keeps the per-UDID handshake counts of the
        // cases apart.
        const QByteArray udid = kUdid + QByteArray::number(round++);
        host.log.clear();
        host.attached = false;
        plug(c.device, udid);
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(layer.handshakes(udid), c.handshakes);
        EXPECT_EQ(clock.sleeps().size() - sleepsBefore, c.sleeps);
        sleepsBefore = clock.sleeps().size();
        // A failed device stays kept (others are ignored) until it is removed.
        unplug(udid);
        // These eight disconnection reports are not in the hide count checked after the loop: 30 +
        // 30 + 1 + 1 + 1 + 1 failure reports make 64.
        EXPECT_EQ(host.log.last(), QStringLiteral("report: iDevice Disconnected | "));
    }
    // A failure report also hides the reload button; a success does not.
    EXPECT_EQ(host.hides, 64);
}

TEST_F(Watcher, OtherDevicesAndStrayRemovalsAreIgnored) {
    // A removal while nothing is kept, a device over the network.
    unplug("stranger");
    layer.setDevice("wifi", {{0}, phoneValues(), true, -1, false});
    // A device that arrives over the network is neither opened nor reported.
    layer.postEvent(iDeviceEvent::Added, "wifi", iDeviceEvent::Network);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_EQ(layer.opens("wifi"), 0);

    plug({{0}, phoneValues(), true, -1, false});
    // While kUdid is kept, "second" is ignored entirely: it is never opened and its removal
    // reports nothing.
    plug({{0}, phoneValues(), true, -1, false}, "second");
    unplug("second");
    EXPECT_EQ(layer.opens("second"), 0);
    EXPECT_EQ(host.log, (QStringList{"connected", "backup"}));
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("UDID")), QString::fromLatin1(kUdid));

    unplug();
    EXPECT_EQ(host.log.last(), QStringLiteral("report: iDevice Disconnected | "));
    // Removal clears the answered UDID and closes the handle that a connection leaves open.
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("UDID")), QString());
    EXPECT_EQ(layer.openConnections(), 0);
    // The next device is kept again.
    plug({{0}, phoneValues(), true, -1, false}, "second");
    // Once nothing is kept, the first device to arrive is taken again, whatever its UDID.
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("UDID")), QStringLiteral("second"));
}

TEST_F(Watcher, UnplugInTheMiddleOfTheRetries) {
    // With the fourth field at 2, the device goes after two -19 prompts, giving a connect error,
    // then a disconnection, then an empty UDID.
    plug({{-19}, phoneValues(), true, 2, false});
    EXPECT_EQ(
        host.log,
        (QStringList{kTrust, kTrust,
                     "report: iDevice Connect Error 1 | Please unplug your iPhone and reconnect it again.",
                     "report: iDevice Disconnected | "}));
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("UDID")), QString());
}

TEST_F(Watcher, ProductVersionChoosesBackupOrFileRelay) {
    // In these cases, 7.1.2 or a missing version leads to file relay, and 8.0 or later leads to
    // backup.
    const QList<std::pair<QVariant, QString>> cases = {{QStringLiteral("7.1.2"), "file relay"},
                                                       {QVariant(), "file relay"},
                                                       {QStringLiteral("8.0"), "backup"},
                                                       {QStringLiteral("16.4.1"), "backup"}};
    for (const auto& [version, next] : cases) {
        SCOPED_TRACE(version.toString().toStdString());
        host.log.clear();
        host.attached = false;
        plug({{0}, phoneValues(version), true, -1, false});
        EXPECT_EQ(host.log, (QStringList{"connected", next}));
        unplug();
    }
}

TEST_F(Watcher, DeviceInfoAnswers) {
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("UDID")), QString());
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("DeviceName")), QString());

    QVariantMap values = phoneValues();
    values.insert(QStringLiteral("PasswordProtected"), true);
    // The bool, the 64-bit number and the date below all answer an empty string here, just as a
    // missing key does.
    values.insert(QStringLiteral("TotalDiskCapacity"), qint64(128000000000));
    values.insert(QStringLiteral("ActivationDate"), QDateTime::currentDateTimeUtc());
    plug({{0}, values, true, -1, false});
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("UDID")), QString::fromLatin1(kUdid));
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("DeviceName")), QStringLiteral("Ann's iPhone"));
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("TotalDiskCapacity")), QString());
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("ActivationDate")), QString());
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("PasswordProtected")), QString());
    EXPECT_EQ(watcher.getDeviceInfo(QStringLiteral("Missing")), QString());
}

// A backup thread asks for the device while the device comes and goes (run under
// ThreadSanitizer as well): every answer is either nothing or the device's own.
TEST_F(Watcher, RemovalRacingABackupThreadsQuestions) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // This thread reads while the main thread plugs and unplugs, so each answer must be empty or
    // belong to this device.
    std::thread backup([&] {
        while (!stop.load()) {
            const QString udid = watcher.getDeviceInfo(QStringLiteral("UDID"));
            const QString name = watcher.getDeviceInfo(QStringLiteral("DeviceName"));
            if (!udid.isEmpty() && udid != QString::fromLatin1(kUdid)) ++wrong;
            if (!name.isEmpty() && name != QStringLiteral("Ann's iPhone")) ++wrong;
        }
    });
    // Fifty add and remove rounds must give exactly fifty disconnection reports.
    for (int i = 0; i < 50; ++i) {
        plug({{0}, phoneValues(), true, -1, false});
        unplug();
    }
    stop = true;
    backup.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(host.log.count(QStringLiteral("report: iDevice Disconnected | ")), 50);
}

TEST(WatcherVersion, ParseVersionString) {
    // A missing part reads as 0, and a part with no leading digit ("x") reads as 0. A part with
    // leading digits keeps them, so "7b" reads as 7, and an empty string reads as 0.0.0.
    const QList<std::pair<QString, std::array<int, 3>>> cases = {
        {"17.1.2", {17, 1, 2}}, {"8.0", {8, 0, 0}},     {"16", {16, 0, 0}}, {"", {0, 0, 0}},
        {"..", {0, 0, 0}},      {"10.x.3", {10, 0, 3}}, {"7b.1", {7, 1, 0}}};
    for (const auto& [text, expected] : cases) {
        const auto v = method1Controller::method1ParseVersionString(text);
        EXPECT_EQ((std::array<int, 3>{v.major, v.minor, v.patch}), expected) << text.toStdString();
    }
}
