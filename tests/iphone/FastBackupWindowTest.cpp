// A connected iPhone backed up by the fast backup engine in the launched window: the scripted
// device layer and its backup session behind the application's own wiring.
#include "BackupGenerator.h"
#include "RecordingReadingTasks.h"
#include "SmsDbFixture.h"
#include "iDeviceTestDoubles.h"

#include "iphone/historyModeliTunes.h"
#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceFullBackup.h"
#include "iphone/iDeviceLayerFake.h"
#include "iphone/method1Controller.h"
#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/iDeviceBackupPartsAdapter.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "model/PropertyList.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <csignal>

namespace {

using Fake = iDeviceBackupSessionFake;

const QByteArray kUdid = "00008101-00AA11BB22CC33DD";

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The device's side of a small backup: its snapshot folders, its files, the moves into place
// and its status, then the end of the exchange.
void scriptBackup(Fake::Script& script, const QString& deviceFolder) {
    const QString u = QString::fromLatin1(kUdid);
    auto message = [&script](const QVariantList& items) {
        Fake::Step step;
        step.message = items;
        script.steps.push_back(step);
    };
    message({"DLMessageCreateDirectory", QString(u + "/Snapshot")});
    Fake::Step upload;
    QVariantMap moves;
    quint64 total = 0;
    QDirIterator it(deviceFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(deviceFolder).relativeFilePath(it.next());
        if (relative == "Info.plist" || relative == "Status.plist") continue;
        const QString top = relative.section('/', 0, 0);
        if (relative.contains('/')) message({"DLMessageCreateDirectory", QString(u + "/Snapshot/" + top)});
        const QByteArray content = readAll(it.filePath());
        upload.raw += Fake::uploadFile("var/mobile/Library/" + relative.toUtf8(),
                                       kUdid + "/Snapshot/" + relative.toUtf8(), content);
        total += quint64(content.size());
        moves.insert(u + "/Snapshot/" + top, QString(u + "/" + top));
    }
    upload.raw += Fake::be32(0);
    upload.message = {"DLMessageUploadFiles", QVariantMap(), 60.0, QVariant::fromValue<quint64>(total)};
    script.steps.push_back(upload);
    message({"DLMessageMoveItems", moves, QVariant(), 90.0});
    Fake::Step status;
    status.raw =
        Fake::uploadFile("Status.plist", kUdid + "/Status.plist", readAll(deviceFolder + "/Status.plist")) +
        Fake::be32(0);
    status.message = {"DLMessageUploadFiles", QVariantMap(), 100.0, QVariant::fromValue<quint64>(1)};
    script.steps.push_back(status);
    message({"DLMessageProcessMessage", QVariantMap{{"ErrorCode", qint64(0)}}});
}

class FastBackupInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(device.isValid());
        commonController::sharedInstance().setVar(QStringLiteral("CONST_BACKUPMODE"), QStringLiteral("1"));
        // The start takes the fast-backup folder from the user defaults.
        UserDefaults::standard().setValue(QStringLiteral("CONST_FastBackupDir"), folder.path());
        UserDefaults::standard().remove(QStringLiteral("SettingsInRegistry"));
        delegate.setInstaller([this](mainwindowController& c) {
            wiring.install(c);
            c.setReadingTasks(std::make_unique<RecordingReadingTasks>(&c));
        });
        delegate.launch({});
        ASSERT_TRUE(pumpUntil([this] { return delegate.launched(); }));
        auto fake = std::make_unique<iDeviceLayerFake>();
        layer = fake.get();
        controller().setDeviceLayer(std::move(fake), &clock);
    }
    void TearDown() override {
        UserDefaults::standard().remove(QStringLiteral("CONST_FastBackupDir"));
        ASSERT_TRUE(pumpUntil([this] { return layer->isIdle() && !controller().dontClick(); }));
    }
    mainwindowController& controller() { return *delegate.myMainwindowController(); }
    // The scripted iPhone ("Ann's iPhone", iOS 15.7), trusted at once, whose device sends a
    // small backup with its Messages database (`script`); plugged in once the test says so.
    void iPhoneWithASmallBackup(std::shared_ptr<Fake::Script>& script) {
        BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::None);
        generator.addFile("HomeDomain", "Library/SMS/sms.db", BackupGenerator::randomBytes(5000));
        generator.statusPlist().insert("SnapshotState", "finished");
        ASSERT_TRUE(generator.write(device.path()));
        script = std::make_shared<Fake::Script>();
        script->values = {
            {"DeviceName", "Ann's iPhone"}, {"ProductVersion", "15.7"}, {"ProductType", "iPhone12,1"}};
        scriptBackup(*script, device.path());
        layer->setBackupScript(kUdid, script);
        layer->setDevice(
            kUdid,
            {{0}, QVariantMap{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "15.7"}}, true, -1, false});
    }
    QString iPhoneRow() {
        const historyIndexCellPtr cell = controller().myHistoryIndexController()->getCellByKey("1-idevice");
        return cell ? cell->indexAlias() : QString();
    }

    QTemporaryDir folder;
    QTemporaryDir device;
    PellomarixAppWiring wiring;
    PellomarixAppDelegate delegate;
    iDeviceLayerFake* layer = nullptr;
    FakeClock clock;
};

}  // namespace

TEST_F(FastBackupInWindow, AConnectedPhoneIsBackedUpAndItsBackupRead) {
    std::shared_ptr<Fake::Script> script;
    ASSERT_NO_FATAL_FAILURE(iPhoneWithASmallBackup(script));
    controller().myMothod1Controller()->startMethod1();
    layer->postEvent(iDeviceEvent::Added, kUdid);

    auto* tasks = dynamic_cast<RecordingReadingTasks*>(controller().readingTasks());
    ASSERT_TRUE(tasks);
    ASSERT_TRUE(pumpUntil([&] { return !tasks->calls().isEmpty(); }));
    const QString backup = folder.path() + "/" + QString::fromLatin1(kUdid) + "/";
    EXPECT_EQ(tasks->calls().last(),
              QStringLiteral("DisplayIndex_iOS_SMSFromBackup_ThreadStart:%1,6,YES,2,40").arg(backup));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Ann's iPhone"));
    EXPECT_EQ(script->remainingSteps(), 0);
    // The backup the engine made is what the model now describes.
    const iTunesBackupInfoPtr info = controller().myHistoryModeliTunes()->backups().value(backup);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("alias").toString(), "Ann's iPhone");
    EXPECT_TRUE(QFile::exists(backup + "BackupFilesInfo.plist"));
    EXPECT_TRUE(QFile::exists(backup + "Manifest.db"));
}

// The iPhone arrives while another task holds the window over Messenger: it waits, then backs up
// under its own row; Messenger stays on screen (the engine's first message brings no backup
// page back), and a click on the iPhone's row reads the new backup.
TEST_F(FastBackupInWindow, ABackupUnderAnotherRowLeavesItsPageAndIsReadOnAClick) {
    std::shared_ptr<Fake::Script> script;
    ASSERT_NO_FATAL_FAILURE(iPhoneWithASmallBackup(script));

    historyIndexControllerProtocol* history = controller().myHistoryIndexController();
    const auto click = [&](const QString& key) {
        const qint64 row = history->historyCellsSort().indexOf(key);
        history->selectRow(row);
        controller().HistoryIndexCellClick(row);
    };
    click(QStringLiteral("5-facebook"));
    ASSERT_EQ(controller().myMainwindowView()->currentRightViewType(), mainwindowView::kFacebook);
    ASSERT_TRUE(controller().takeDontClickIfFree());  // another task's lock
    controller().myMothod1Controller()->startMethod1();
    layer->postEvent(iDeviceEvent::Added, kUdid);
    ASSERT_TRUE(pumpUntil([this] { return controller().myiDeviceBackupFlow()->waitingForLock(); }));
    controller().setDontClick(false);

    ASSERT_TRUE(pumpUntil(
        [this] { return iPhoneRow() == QStringLiteral("Ann's iPhone") && !controller().dontClick(); },
        20000));
    EXPECT_EQ(script->remainingSteps(), 0);
    EXPECT_EQ(controller().myMainwindowView()->currentRightViewType(), mainwindowView::kFacebook);
    EXPECT_EQ(controller().getCurrentSource(), HistoryCellType::Facebook);
    auto* tasks = dynamic_cast<RecordingReadingTasks*>(controller().readingTasks());
    ASSERT_TRUE(tasks);
    EXPECT_TRUE(tasks->calls().filter(QStringLiteral("DisplayIndex_iOS")).isEmpty())
        << tasks->calls().join(u'|').toStdString();

    click(QStringLiteral("1-idevice"));
    const QString backup = folder.path() + "/" + QString::fromLatin1(kUdid) + "/";
    ASSERT_FALSE(tasks->calls().isEmpty());
    EXPECT_EQ(tasks->calls().last(),
              QStringLiteral("DisplayIndex_iOS_SMSFromBackup_ThreadStart:%1,6,YES,0,0").arg(backup));
    ASSERT_TRUE(pumpUntil([this] { return !controller().dontClick(); }));
}

// The quit in the middle of a full backup: the window's end stops the helper and waits for the
// thread that reads its replies, within the end's bound, so nothing that thread reports to goes
// before it; the idle-sleep lock of the backup is given back.
TEST_F(FastBackupInWindow, AQuitDuringAFullBackupStopsTheHelperAndWaitsForItsThread) {
    commonController::sharedInstance().setVar(QStringLiteral("CONST_BACKUPMODE"), QStringLiteral("0"));
    iDeviceFullBackup* full = wiring.iDeviceParts()->fullBackup();
    full->setHelperProgram(QStringLiteral(FAKE_BACKUP_HELPER));
    // The helper reports 10 % and then waits, as a long backup does.
    qputenv("PAVRONDEL_FAKE_HELPER_UDID", kUdid);
    qputenv("PAVRONDEL_FAKE_HELPER_REPORT", QFile::encodeName(folder.filePath(QStringLiteral("report"))));
    qputenv("PAVRONDEL_FAKE_HELPER_SCRIPT", "p:10");
    QStringList idleLock;
    controller().myiDeviceBackupFlow()->setSleepAssertion(
        [&idleLock](bool on) { idleLock << (on ? QStringLiteral("on") : QStringLiteral("off")); });
    layer->setDevice(
        kUdid,
        {{0}, QVariantMap{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "17.0"}}, true, -1, false});
    controller().myMothod1Controller()->startMethod1();
    layer->postEvent(iDeviceEvent::Added, kUdid);
    ASSERT_TRUE(pumpUntil(
        [&] { return controller().myMainwindowView()->mainProgressDictionary().value(2).pos == 10; }));
    const pid_t helper = pid_t(full->helperProcessId());
    ASSERT_GT(helper, 0);

    // The program's end, as PellomarixAppDelegate::run takes it after the event loop. The
    // helper never ends by itself: a thread ended within the end's bound is the helper stopped.
    Dispatch::beginQuit();
    const bool ended = delegate.waitForDeviceThreads(PellomarixAppDelegate::kEndBound);
    const bool helperGone = ::kill(helper, 0) != 0;
    const bool readingEnded = full->readingEnded();
    Dispatch::resetQuitForTesting();
    EXPECT_TRUE(ended);
    // Stopped and reaped (not a zombie) by the time the end goes on.
    EXPECT_TRUE(helperGone);
    EXPECT_TRUE(readingEnded);
    EXPECT_EQ(idleLock, (QStringList{"on", "off"}));
    // The backup never finished: nothing of it was read, and the window stays the flow's.
    EXPECT_EQ(controller().myiDeviceBackupFlow()->backupModeOfRun(), QStringLiteral("0"));
    controller().myiDeviceBackupFlow()->releaseLock();
}

namespace {

// The application as it starts: the real wiring and reading, the scripted device layer in
// place of the library's, and the watcher started by the launch itself (no test starts it).
class WatchedFromLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(device.isValid());
        // No stored mode: the default one.
        commonController::sharedInstance().setVar(QStringLiteral("CONST_BACKUPMODE"), QVariant());
        UserDefaults::standard().remove(QStringLiteral("CONST_BACKUPMODE"));
        UserDefaults::standard().setValue(QStringLiteral("CONST_FastBackupDir"), folder.path());
        UserDefaults::standard().remove(QStringLiteral("SettingsInRegistry"));
        UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
        PellomarixAppWiring::installReaderFactory();
    }
    void TearDown() override {
        if (delegate && layer) {
            EXPECT_TRUE(pumpUntil([this] { return layer->isIdle() && !controller().dontClick(); }, 20000));
        }
        delegate.reset();
        mainwindowController::setReaderFactory({});
        UserDefaults::standard().remove(QStringLiteral("CONST_FastBackupDir"));
    }
    // Launches with the scripted layer (clock: none waits as the library does) or, with
    // `scripted` false, with the library's own.
    void launch(bool scripted, iDeviceClock* clock) {
        delegate.emplace();
        delegate->setInstaller([this, scripted, clock](mainwindowController& c) {
            wiring.install(c);
            if (!scripted) return;
            auto fake = std::make_unique<iDeviceLayerFake>();
            layer = fake.get();
            c.setDeviceLayer(std::move(fake), clock);
        });
        delegate->launch({});
        ASSERT_TRUE(pumpUntil([this] { return delegate->launched(); }));
    }
    mainwindowController& controller() { return *delegate->myMainwindowController(); }
    QString iPhoneRow() {
        const historyIndexCellPtr cell = controller().myHistoryIndexController()->getCellByKey("1-idevice");
        return cell ? cell->indexAlias() : QString();
    }

    QTemporaryDir folder;
    QTemporaryDir device;
    PellomarixAppWiring wiring;
    std::optional<PellomarixAppDelegate> delegate;
    iDeviceLayerFake* layer = nullptr;
    FakeClock clock;
};

}  // namespace

TEST_F(WatchedFromLaunch, APhonePluggedInAfterLaunchIsBackedUpInTheDefaultModeAndItsMessagesRead) {
    // The phone's Messages database: one chat of two messages.
    QTemporaryDir made;
    {
        SmsDbFixture sms(made.path());
        const qint64 handle = sms.addHandle(QStringLiteral("+15550100"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100"), {handle});
        sms.addMessage(chat, {{"text", "Are we still on for tonight?"},
                              {"date", SmsDbFixture::appleNanoseconds(1700000000)},
                              {"handle_id", handle}});
        sms.addMessage(chat, {{"text", "Yes, at eight."},
                              {"date", SmsDbFixture::appleNanoseconds(1700000060)},
                              {"is_from_me", 1},
                              {"handle_id", handle}});
    }
    BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::None);
    generator.addFile("HomeDomain", "Library/SMS/sms.db", readAll(made.filePath("sms.db")));
    generator.statusPlist().insert("SnapshotState", "finished");
    ASSERT_TRUE(generator.write(device.path()));
    auto script = std::make_shared<Fake::Script>();
    script->values = {{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "15.7"}, {"ProductType", "iPhone12,1"}};
    scriptBackup(*script, device.path());

    launch(true, &clock);
    const QStringList listAtStart = controller().myHistoryIndexController()->historyCellsSort();
    EXPECT_FALSE(listAtStart.contains(QStringLiteral("0-ideviceparent")));
    layer->setBackupScript(kUdid, script);
    // The phone asks for trust, then is locked, then lets the computer in.
    layer->setDevice(kUdid, {{iDeviceCode::PairingDialogResponsePending, iDeviceCode::PasswordProtected, 0},
                             QVariantMap{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "15.7"}},
                             true,
                             -1,
                             false});
    layer->postEvent(iDeviceEvent::Added, kUdid);

    const auto list = [this] {
        return controller().GetMessageIndexListSort(controller().CurrentMessageSourceDisplay(),
                                                    controller().CurrentDBTypeMainDisplay());
    };
    ASSERT_TRUE(pumpUntil([&] { return !controller().dontClick() && list() && !list()->empty(); }, 30000));
    EXPECT_EQ(clock.sleeps(), (QList<double>{4.0, 4.0}));
    EXPECT_EQ(controller().myiDeviceBackupFlow()->backupModeOfRun(), QStringLiteral("1"));
    EXPECT_EQ(script->remainingSteps(), 0);
    EXPECT_EQ(list()->size(), 1u);
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Ann's iPhone"));
    // The phone's row sits in a group of its own, ahead of the archives.
    const QStringList rows = controller().myHistoryIndexController()->historyCellsSort();
    const qsizetype group = rows.indexOf(QStringLiteral("0-ideviceparent"));
    ASSERT_GE(group, 0);
    EXPECT_EQ(rows.indexOf(QStringLiteral("1-idevice")), group + 1);
    EXPECT_LT(group, rows.indexOf(QStringLiteral("0-morvaxparent")));
    const QString backup = folder.path() + "/" + QString::fromLatin1(kUdid) + "/";
    EXPECT_EQ(PropertyList::readFile(backup + "backupinfo.plist").value_or(QVariant()).toMap().value("isfastbackup"),
              QStringLiteral("yes"));
    if (qEnvironmentVariableIsSet("PAVRONDEL_GRAB_DIR"))
        controller().window()->grab().save(qEnvironmentVariable("PAVRONDEL_GRAB_DIR") + "/window-iphone-read.png");
}

TEST_F(WatchedFromLaunch, WithoutAUsbmuxdDaemonTheStartShowsNothingNew) {
    // A private socket path, so that a daemon of the machine is not asked. A socket's path holds
    // 107 bytes at most: under a long temporary folder, the socket's folder is made in /tmp.
    auto sockets = std::make_unique<QTemporaryDir>();
    if (QFile::encodeName(sockets->path()).size() > 90)
        sockets = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/pavrondel-XXXXXX"));
    const QString path = sockets->filePath(QStringLiteral("usbmuxd"));
    qputenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + path).toUtf8());
    QLocalServer server;
    ASSERT_TRUE(server.listen(path));

    launch(false, nullptr);
    // The watcher asks the daemon's socket at once.
    ASSERT_TRUE(pumpUntil([&] { return server.hasPendingConnections() || server.waitForNewConnection(10); }));
    QLocalSocket* asked = server.nextPendingConnection();
    ASSERT_TRUE(asked);
    const qint64 view = controller().myMainwindowView()->currentRightViewType();
    const QStringList rows = controller().myHistoryIndexController()->historyCellsSort();
    // The daemon goes away: the watcher keeps trying, silently.
    server.close();
    asked->abort();
    pumpUntil([] { return false; }, 1500);
    EXPECT_EQ(controller().myMainwindowView()->currentRightViewType(), view);
    EXPECT_EQ(controller().myHistoryIndexController()->historyCellsSort(), rows);
    EXPECT_FALSE(rows.contains(QStringLiteral("0-ideviceparent")));
    EXPECT_FALSE(controller().isIDeviceAttached());
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible());
    delegate.reset();
    qunsetenv("USBMUXD_SOCKET_ADDRESS");
}

TEST_F(WatchedFromLaunch, QuittingWhileThePhoneKeepsAskingForTrustEndsPromptly) {
    // The real pauses of four seconds between the attempts.
    launch(true, nullptr);
    layer->setDevice(kUdid, {{iDeviceCode::PairingDialogResponsePending},
                             QVariantMap{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "15.7"}},
                             true,
                             -1,
                             false});
    layer->postEvent(iDeviceEvent::Added, kUdid);
    ASSERT_TRUE(pumpUntil([this] { return iPhoneRow() == QStringLiteral("Please respond on your iPhone"); }));

    // The program's end: the quit mark, then the objects go (the watcher's subscription last
    // waits for the device thread).
    QElapsedTimer timer;
    timer.start();
    Dispatch::beginQuit();
    delegate.reset();
    const qint64 elapsed = timer.elapsed();
    Dispatch::resetQuitForTesting();
    // Bound check: without the quit check the retries ran on for 29 pauses of four seconds.
    EXPECT_LT(elapsed, 10000);
    layer = nullptr;
}
