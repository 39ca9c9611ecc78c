// The device connection and backup flow with doubles for the main window, the engines and
// the backup model: the choice of backup, the remote override, progress, the end of a
// backup and its errors; and the whole road from a plugged device over the scripted layer.
#include "iDeviceTestDoubles.h"

#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceLayerFake.h"
#include "iphone/logindIdleInhibitor.h"
#include "iphone/method1Controller.h"
#include "model/PropertyList.h"
#include "model/commonController.h"
#include "platform/DataFolder.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

class BackupFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        fastDir = folder.path() + QStringLiteral("/fast/");
        QDir().mkpath(fastDir + kUdid);
        commonController::sharedInstance().setVar(QStringLiteral("CONST_BACKUPMODE"), QStringLiteral("1"));
        commonController::sharedInstance().setVar(QStringLiteral("CONST_FastBackupDir"), fastDir);
        commonController::sharedInstance().setVar(QStringLiteral("CONST_IgnoreMMS"), QStringLiteral("0"));
        UserDefaults::standard().remove(QStringLiteral("SettingsInRegistry"));
        device.set(QStringLiteral("UDID"), kUdid);
        device.set(QStringLiteral("DeviceName"), QStringLiteral("Ann's iPhone"));
        device.set(QStringLiteral("ProductVersion"), QStringLiteral("15.7"));
        flow.setSleepAssertion([this](bool on) {
            std::lock_guard lock(host.mutex);
            sleeps << on;
        });
    }
    void TearDown() override {
        ASSERT_TRUE(pumpUntil([this] { return finished(); }));
    }

    // Every fast-backup thread started has handed its end to the main thread.
    bool finished() {
        std::lock_guard lock(host.mutex);
        return sleeps.count(false) == expectedRuns;
    }
    void start() {
        flow.startIDeviceBackup();
        if (flow.backupModeOfRun() == QLatin1String("1")) ++expectedRuns;
    }
    void setMode(const char* mode) {
        commonController::sharedInstance().setVar(QStringLiteral("CONST_BACKUPMODE"),
                                                  QString::fromLatin1(mode));
    }
    QVariantMap description(const QString& path) {
        return PropertyList::readFile(path).value_or(QVariant()).toMap();
    }

    QTemporaryDir folder;
    QString fastDir;
    RecordingFlowHost host;
    FixedDeviceInfo device;
    FakeFastBackup fast;
    FakeFullBackup full;
    FakeFileRelay relay;
    FakeBackupReader reader;
    QList<bool> sleeps;
    int expectedRuns = 0;
    iDeviceBackupFlow flow{{&host, &device, &fast, &full, &relay, &reader}};
};

}  // namespace

TEST_F(BackupFlow, ConnectedDeviceRowAndLock) {
    flow.method1IDeviceConnected();
    EXPECT_EQ(host.rowName, QStringLiteral("iDevice Connected, Please Wait..."));
    EXPECT_TRUE(host.rowSelected);
    EXPECT_TRUE(host.locked());
    EXPECT_TRUE(host.indicatorRunning);
    EXPECT_FALSE(host.reloadShown);
    EXPECT_TRUE(host.log.contains(QStringLiteral("cleanup 6")));
}

// A device that arrives while another task (a transfer, a reading, a save) holds the window's
// lock waits for that task's end: nothing of it is removed or selected meanwhile, a failure
// report leaves the other task's lock alone, and the backup starts once the lock is free.
TEST_F(BackupFlow, ADeviceArrivingDuringAnotherTaskWaitsForItsEnd) {
    host.setDontClick(true);  // another task's
    flow.method1IDeviceConnected();
    flow.startIDeviceBackup();
    EXPECT_TRUE(flow.waitingForLock());
    EXPECT_FALSE(flow.holdsLock());
    EXPECT_EQ(host.rowName, QStringLiteral("iDevice Connected, Please Wait..."));
    EXPECT_FALSE(host.rowSelected);
    EXPECT_FALSE(host.log.contains(QStringLiteral("cleanup 6")));
    pumpUntil([] { return false; }, 600);
    EXPECT_EQ(fast.runCount(), 0);
    EXPECT_TRUE(host.log.isEmpty()) << host.log.join(u',').toStdString();

    // The other task ends: the device's arrival and its backup follow, under the flow's lock.
    host.setDontClick(false);
    ++expectedRuns;
    ASSERT_TRUE(pumpUntil([this] { return fast.runCount() == 1; }));
    EXPECT_FALSE(flow.waitingForLock());
    EXPECT_TRUE(host.log.contains(QStringLiteral("cleanup 6")));
    EXPECT_TRUE(host.log.contains(QStringLiteral("select 1-idevice")));
    EXPECT_TRUE(host.rowSelected);
    ASSERT_TRUE(pumpUntil([this] { return finished(); }));

    // A report of a device that waits releases nothing it does not hold, and nothing starts.
    host.setDontClick(false);
    flow.method1IDeviceConnectError(QStringLiteral("iDevice Disconnected"), QString());
    host.log.clear();
    host.setDontClick(true);  // another task's
    flow.method1IDeviceConnected();
    flow.startIDeviceBackup();
    flow.method1IDeviceConnectError(QStringLiteral("iDevice Disconnected"), QString());
    EXPECT_TRUE(host.locked());
    EXPECT_FALSE(flow.waitingForLock());
    host.setDontClick(false);
    pumpUntil([] { return false; }, 600);
    EXPECT_EQ(fast.runCount(), 1);
    EXPECT_FALSE(host.locked());
}

// What the start shows and which backup it runs, by iOS version and stored mode.
TEST_F(BackupFlow, StartByVersionAndMode) {
    struct Case {
        const char* version;
        const char* mode;
        const char* shown;
        bool fastRuns;
    };
    const Case cases[] = {{"15.7", "1", "start backup timer", true},
                          {"16.0", "1", "trust 2", true},
                          {"15.7", "0", "start backup no timer", false},
                          {"16.0", "0", "trust 2", false}};
    int fastRuns = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " mode " + c.mode);
        ASSERT_TRUE(pumpUntil([this] { return finished(); }));
        host.setDontClick(false);  // the reading of the former backup has ended
        host.log.clear();
        full.log.clear();
        setMode(c.mode);
        device.set(QStringLiteral("ProductVersion"), QString::fromLatin1(c.version));
        start();
        EXPECT_TRUE(host.log.contains(QString::fromLatin1(c.shown)));
        EXPECT_TRUE(host.log.contains(QStringLiteral("select 1-idevice")));
        EXPECT_FALSE(flow.backupFinishLock());
        if (c.fastRuns) ++fastRuns;
        ASSERT_TRUE(pumpUntil([&] { return fast.runCount() == fastRuns; }));
        EXPECT_EQ(full.log.contains(QStringLiteral("full start")), !c.fastRuns);
    }
    ASSERT_TRUE(pumpUntil([this] { return finished(); }));
    EXPECT_EQ(fast.lastUdid, kUdid.toUtf8());
    EXPECT_EQ(fast.lastFolder, fastDir.toUtf8());
}

// The remote "fastbackupiosversion" turns newer devices to the full backup.
TEST_F(BackupFlow, RemoteVersionOverride) {
    struct Case {
        const char* remote;
        const char* device;
        const char* mode;
    };
    const Case cases[] = {{R"({"fastbackupiosversion":"17.1"})", "17.1.1", "0"},
                          {R"({"fastbackupiosversion":"17.1"})", "17.1", "1"},
                          {R"({"fastbackupiosversion":"17.1"})", "17.0.3", "1"},
                          {R"({"fastbackupiosversion":""})", "18.0", "1"},
                          {R"({"other":"1"})", "18.0", "1"},
                          {"not json", "18.0", "1"},
                          {nullptr, "18.0", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remote ? c.remote : "(none)") + " " + c.device);
        ASSERT_TRUE(pumpUntil([this] { return finished(); }));
        host.setDontClick(false);  // the reading of the former backup has ended
        if (c.remote)
            UserDefaults::standard().setValue(QStringLiteral("SettingsInRegistry"),
                                              QString::fromLatin1(c.remote));
        else
            UserDefaults::standard().remove(QStringLiteral("SettingsInRegistry"));
        device.set(QStringLiteral("ProductVersion"), QString::fromLatin1(c.device));
        start();
        EXPECT_EQ(flow.backupModeOfRun(), QString::fromLatin1(c.mode));
    }
}

// A stored fast backup that the override turned into a full one ends as a full backup: the
// tool is stopped, the description says "no", and the backup is read from the full backups'
// folder. A second end does nothing.
TEST_F(BackupFlow, OverriddenBackupFinishesAsFull) {
    UserDefaults::standard().setValue(QStringLiteral("SettingsInRegistry"),
                                      QStringLiteral(R"({"fastbackupiosversion":"17.1"})"));
    device.set(QStringLiteral("ProductVersion"), QStringLiteral("17.1.1"));
    start();
    EXPECT_EQ(full.log, (QStringList{"full start"}));

    const QString backupPath =
        DataFolder::path() + QStringLiteral("MobileSync/Backup/") + kUdid + QLatin1Char('/');
    QDir().mkpath(backupPath);
    reader.descriptions.insert(backupPath, {{QStringLiteral("path"), backupPath}});
    flow.finishIDeviceBackup(kUdid, true);
    EXPECT_EQ(full.log, (QStringList{"full start", "timer stop", "full end"}));
    const QVariantMap info = description(backupPath + QStringLiteral("backupinfo.plist"));
    EXPECT_EQ(info.value(QStringLiteral("isfastbackup")).toString(), QStringLiteral("no"));
    EXPECT_EQ(info.value(QStringLiteral("udid")).toString(), kUdid);
    EXPECT_FALSE(QFile::exists(fastDir + kUdid + QStringLiteral("/backupinfo.plist")));
    EXPECT_EQ(reader.reads, (QStringList{backupPath + " mode 0"}));
    EXPECT_TRUE(host.log.contains(QStringLiteral("read backup %1 6 1 2 40").arg(backupPath)));

    flow.finishIDeviceBackup(kUdid, true);
    EXPECT_EQ(reader.reads.size(), 1);
    EXPECT_EQ(full.log.size(), 3);
}

TEST_F(BackupFlow, SuccessfulFastBackupIsRead) {
    const QString backupPath = fastDir + kUdid + QLatin1Char('/');
    reader.descriptions.insert(backupPath, {{QStringLiteral("path"), backupPath},
                                            {QStringLiteral("plist"), QVariantMap{{"IsEncrypted", 1}}}});
    start();
    ASSERT_TRUE(pumpUntil([this] { return finished() && fast.runCount() == 1; }));
    EXPECT_EQ(sleeps, (QList<bool>{true, false}));
    EXPECT_EQ(
        description(backupPath + QStringLiteral("backupinfo.plist")).value(QStringLiteral("isfastbackup")),
        QStringLiteral("yes"));
    EXPECT_EQ(reader.reads, (QStringList{backupPath + " mode 1"}));
    EXPECT_TRUE(host.log.contains(QStringLiteral("sources 0")));
    EXPECT_TRUE(host.log.contains(QStringLiteral("reset")));
    EXPECT_TRUE(host.log.contains(QStringLiteral("start common 0 1")));
    EXPECT_EQ(host.log.last(), QStringLiteral("read backup %1 6 1 2 40").arg(backupPath));
    EXPECT_EQ(host.rowName, QStringLiteral("Ann's iPhone"));
    EXPECT_EQ(host.rowPath, backupPath);
    EXPECT_TRUE(host.reloadShown);
    // The reading task holds the lock until its own end.
    EXPECT_TRUE(host.locked());
}

TEST_F(BackupFlow, EncryptedBackupShowsThePasswordPanel) {
    const QString backupPath = fastDir + kUdid + QLatin1Char('/');
    reader.descriptions.insert(backupPath, {{QStringLiteral("plist"), QVariantMap{{"IsEncrypted", 2}}}});
    flow.method1IDeviceConnected();
    ASSERT_TRUE(host.locked());
    host.indicatorRunning = true;
    flow.finishIDeviceBackup(kUdid, true);
    EXPECT_EQ(host.log.last(), QStringLiteral("password"));
    EXPECT_EQ(host.rightView, 3);
    EXPECT_FALSE(host.locked());
    EXPECT_FALSE(host.indicatorRunning);
    EXPECT_FALSE(host.reloadShown);
}

TEST_F(BackupFlow, FailedFastBackupShowsItsError) {
    fast.status = {0, 0, 208};
    start();
    ASSERT_TRUE(pumpUntil([this] { return finished() && fast.runCount() == 1; }));
    EXPECT_TRUE(reader.reads.isEmpty());
    EXPECT_FALSE(host.locked());
    EXPECT_EQ(host.loaderText, QStringLiteral("Error: iDevice is Locked."));
    EXPECT_EQ(host.loaderNote, QStringLiteral("Please unplug iDevice and reconnect it again."));
    EXPECT_EQ(host.loaderImage, QStringLiteral("exclamation-triangle-fill"));
    EXPECT_EQ(host.rowName, QStringLiteral("Error: iDevice is Locked."));
    EXPECT_FALSE(host.rowSelected);
}

TEST(BackupFlowTexts, FastBackupErrorTable) {
    const QString unplug = QStringLiteral("Please unplug iDevice and reconnect it again");
    const QList<std::tuple<int, QString, QString>> cases = {
        {208, "Error: iDevice is Locked.", unplug + "."},
        {993, "Error: iDevice is Locked.", unplug},
        {996, "Error: Backup is Interrupted.", unplug + "."},
        {-10, "Error: iDevice Backup Failed.",
         "Please restart Pavrondel and replug your iPhone to the computer, click Trust on your iPhone"},
        {997, "Target Disk Full Error.",
         "Please change 'Fast Backup Location' in 'Options' to a disk with sufficient free space."},
        {207, "Error: Backup Password is Not Set.", "Set a backup password for your iPhone (idevicebackup2 encryption on), then try again"},
        {992, "iDevice Error: 992.", unplug},
        {998, "Target Folder is Not Accessible.", "Please restart Pavrondel and try again"},
        {4242, "iDevice Error: 4242.", "iDevice Error: 4242"},
        {0, "", ""}};
    for (const auto& [code, title, message] : cases) {
        const auto [t, m] = iDeviceBackupFlow::fastBackupErrorText(code);
        EXPECT_EQ(t, title) << code;
        EXPECT_EQ(m, message) << code;
    }
    const auto [title, message] = iDeviceBackupFlow::fastBackupErrorText(1001);
    EXPECT_EQ(title, QStringLiteral("Error: iDevice Backup Failed."));
    const QStringList lines = message.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Possible reasons: "));
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_TRUE(lines[4].isEmpty());
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral("restart both your iPhone and Pavrondel.")));
    EXPECT_FALSE(message.endsWith(QLatin1Char('\n')));
}

TEST_F(BackupFlow, ProgressSectionsAndVerificationNote) {
    host.showStartBackup(true);
    host.log.clear();
    flow.setFastBackupProgress(5);
    EXPECT_EQ(host.log, (QStringList{"section 2 40", "pos 2 5"}));
    EXPECT_EQ(full.log, (QStringList{"timer stop"}));
    host.log.clear();
    flow.setFastBackupProgress(50);
    flow.setFastBackupProgress(100);
    EXPECT_EQ(
        host.log,
        (QStringList{"pos 2 50",
                     "note Verifying the integrity of the iPhone backup, it may take a bit longer. 460x190",
                     "pos 2 100"}));
    EXPECT_EQ(full.log.size(), 1);
}

TEST_F(BackupFlow, ContentGotWithoutNameAndConnectionErrors) {
    host.indicatorRunning = true;
    host.reloadShown = false;
    flow.iDeviceContentGot(QString(), QStringLiteral("/x/"));
    EXPECT_EQ(host.rowName, QStringLiteral("iDevice"));
    EXPECT_EQ(host.rowPath, QStringLiteral("/x/"));
    EXPECT_TRUE(host.rowSelected);
    EXPECT_TRUE(host.reloadShown);
    EXPECT_FALSE(host.indicatorRunning);

    host.attached = true;
    flow.method1IDeviceConnected();
    ASSERT_TRUE(host.locked());
    flow.method1IDeviceConnectError(QStringLiteral("iDevice Disconnected"), QString());
    EXPECT_FALSE(host.attached);
    EXPECT_FALSE(host.locked());
    EXPECT_FALSE(host.reloadShown);
    EXPECT_EQ(host.rowName, QStringLiteral("iDevice Disconnected"));
    EXPECT_EQ(host.rightView, 0);
    EXPECT_EQ(host.loaderText, QStringLiteral("iDevice Disconnected"));
}

TEST_F(BackupFlow, FileRelayGoesToItsDouble) {
    flow.startIDeviceFileRelay();
    EXPECT_EQ(relay.starts, 1);
}

// From the plugged device to the fast backup, and an unplug in the middle of that backup.
class DeviceRoad : public BackupFlow {
protected:
    void SetUp() override {
        BackupFlow::SetUp();
        roadFlow = std::make_unique<iDeviceBackupFlow>(
            iDeviceBackupFlow::Parts{&host, &watcher, &fast, &full, &relay, &reader});
        roadFlow->setSleepAssertion([this](bool on) {
            std::lock_guard lock(host.mutex);
            sleeps << on;
        });
        watcher.setHost(roadFlow.get());
        watcher.startMethod1();
    }
    void TearDown() override {
        ASSERT_TRUE(pumpUntil([this] { return layer.isIdle(); }));
        BackupFlow::TearDown();
    }
    QVariantMap values() {
        return {{QStringLiteral("DeviceName"), QStringLiteral("Ann's iPhone")},
                {QStringLiteral("ProductVersion"), QStringLiteral("17.1")}};
    }

    iDeviceLayerFake layer;
    FakeClock clock;
    method1Controller watcher{layer, &clock};
    std::unique_ptr<iDeviceBackupFlow> roadFlow;
};

TEST_F(DeviceRoad, TrustThreeTimesThenFastBackup) {
    expectedRuns = 1;
    QString rowWhileBackingUp;
    fast.during = [&] { rowWhileBackingUp = host.rowName; };
    layer.setDevice(kUdid.toUtf8(), {{-19, -19, -19, 0}, values(), true, -1, false});
    layer.postEvent(iDeviceEvent::Added, kUdid.toUtf8());
    ASSERT_TRUE(pumpUntil([this] { return layer.isIdle() && fast.runCount() == 1 && finished(); }));
    EXPECT_EQ(rowWhileBackingUp, QStringLiteral("iDevice Connected, Please Wait..."));
    EXPECT_EQ(fast.runCount(), 1);
    EXPECT_EQ(host.rowName, QStringLiteral("Ann's iPhone"));
}

TEST_F(DeviceRoad, UnplugDuringFastBackup) {
    expectedRuns = 1;
    std::atomic<bool> unplugged{false};
    fast.status = {0, 1, 996};
    fast.during = [&] {
        layer.postEvent(iDeviceEvent::Removed, kUdid.toUtf8());
        while (!watcher.getDeviceInfo(QStringLiteral("UDID")).isEmpty()) std::this_thread::yield();
        unplugged = true;
    };
    layer.setDevice(kUdid.toUtf8(), {{0}, values(), true, -1, false});
    layer.postEvent(iDeviceEvent::Added, kUdid.toUtf8());
    ASSERT_TRUE(pumpUntil([&] { return unplugged.load() && layer.isIdle() && finished(); }));
    // The finish got no UDID: its description lands in the backups' folder itself.
    const QVariantMap info = description(fastDir + QStringLiteral("backupinfo.plist"));
    EXPECT_EQ(info.value(QStringLiteral("udid")).toString(), QString());
    EXPECT_EQ(info.value(QStringLiteral("isfastbackup")).toString(), QStringLiteral("yes"));
    EXPECT_TRUE(reader.reads.isEmpty());
    EXPECT_EQ(host.loaderText, QStringLiteral("Error: Backup is Interrupted."));
    EXPECT_EQ(host.rowName, QStringLiteral("Error: Backup is Interrupted."));
    EXPECT_FALSE(host.locked());
    EXPECT_FALSE(host.attached);
}

TEST(IdleInhibitor, WithoutLogindNothingIsHeld) {
    logindIdleInhibitor inhibitor;
    inhibitor.take(QStringLiteral("test"));
    inhibitor.release();
    EXPECT_FALSE(inhibitor.isHeld());
}

// The flow's end while its fast-backup thread runs, outside the quit (the controller replaces
// its flow when it is given other parts): the engine is asked to stop and the thread waited
// for, its calls onto the main thread, which waits for it, let go meanwhile. The engine the
// test frees next is no longer used.
TEST(BackupFlowEnd, TheFlowsEndStopsTheFastBackupAndWaitsForItsThread) {
    RecordingFlowHost host;
    FixedDeviceInfo device;
    device.set(QStringLiteral("UDID"), kUdid);
    FakeFastBackup fast;
    std::atomic<bool> running{false}, ended{false};
    fast.during = [&] {
        running = true;
        // As the engine reports its progress: through the main thread, until asked to stop.
        while (fast.abortCount() == 0) {
            Dispatch::mainSync([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ended = true;
    };
    auto flow = std::make_unique<iDeviceBackupFlow>(
        iDeviceBackupFlow::Parts{&host, &device, &fast, nullptr, nullptr, nullptr});
    flow->setSleepAssertion([](bool) {});
    flow->startIDeviceFastBackup();
    ASSERT_TRUE(pumpUntil([&] { return running.load(); }));
    pumpUntil([] { return false; }, 50);
    flow.reset();
    EXPECT_TRUE(ended);
    EXPECT_EQ(fast.abortCount(), 1);
}

namespace {

// The child's part: answers 0 when the flow waited for the thread.
[[noreturn]] void quitDuringFastBackup() {
    RecordingFlowHost host;
    FixedDeviceInfo device;
    device.set(QStringLiteral("UDID"), kUdid);
    FakeFastBackup fast;
    FakeFullBackup full;
    FakeFileRelay relay;
    FakeBackupReader reader;
    std::atomic<bool> running{false}, ended{false};
    fast.during = [&] {
        running = true;
        // The engine ends its run at its next look at the quit.
        while (!Dispatch::isQuitting()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = true;
    };
    auto flow = std::make_unique<iDeviceBackupFlow>(
        iDeviceBackupFlow::Parts{&host, &device, &fast, &full, &relay, &reader});
    flow->startIDeviceFastBackup();
    while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Dispatch::beginQuit();
    flow.reset();
    std::exit(ended ? 0 : 1);
}

}  // namespace

// Quitting while a fast backup runs: the flow waits for the fast-backup thread, so the engine
// the program frees after the flow is not used after that. In a process of its own, as the
// quit cannot be undone.
TEST(BackupFlowQuit, AQuitDuringAFastBackupWaitsForTheThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitDuringFastBackup(), ::testing::ExitedWithCode(0), "");
}

namespace {

// A fast backup blocked in the device library: the quit's wait is bounded and says whether
// the thread has ended.
void quitWithABlockedFastBackup() {
    FakeFastBackup fast;
    std::atomic<bool> release{false};
    fast.during = [&release] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    FixedDeviceInfo device;
    device.set(QStringLiteral("UDID"), kUdid);
    RecordingFlowHost host;
    iDeviceBackupFlow flow({&host, &device, &fast, nullptr, nullptr, nullptr});
    flow.setSleepAssertion([](bool) {});
    flow.startIDeviceFastBackup();
    while (fast.runCount() == 0) std::this_thread::yield();
    Dispatch::beginQuit();
    bool ok = !flow.waitForFastBackupThread(std::chrono::milliseconds(200));
    release = true;
    ok = ok && flow.waitForFastBackupThread(std::chrono::seconds(5));
    std::exit(ok ? 0 : 1);
}

}  // namespace

TEST(BackupFlowQuit, TheQuitsWaitForABlockedBackupThreadIsBounded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWithABlockedFastBackup(), ::testing::ExitedWithCode(0), "");
}
