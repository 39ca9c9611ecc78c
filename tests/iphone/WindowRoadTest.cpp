// An iPhone in the launched window: the scripted device layer and doubles for the engines
// behind the real main window controller, view and history list.
#include "RecordingReadingTasks.h"
#include "iDeviceTestDoubles.h"

#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceLayerFake.h"
#include "iphone/method1Controller.h"
#include "iphone/widgets/trustiDeviceView.h"
#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightPanelView.h"
#include "mainwindow/trustiDevicePanel.h"
#include "model/commonController.h"
#include "panels/historyModelMorvax.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>

namespace {

const QByteArray kUdid = "00008101-0011223344556677";

class iPhoneInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        commonController::sharedInstance().setVar(QStringLiteral("CONST_BACKUPMODE"), QStringLiteral("1"));
        // The start keeps the fast-backup folder of the user defaults.
        UserDefaults::standard().setValue(QStringLiteral("CONST_FastBackupDir"), QString(folder.path() + "/"));
        UserDefaults::standard().remove(QStringLiteral("SettingsInRegistry"));
        delegate.setInstaller(
            [](mainwindowController& c) { c.setReadingTasks(std::make_unique<RecordingReadingTasks>(&c)); });
        // A start after the first: the privacy note was seen already.
        UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
        delegate.launch({});
        ASSERT_TRUE(pumpUntil([this] { return delegate.launched(); }));
        auto fake = std::make_unique<iDeviceLayerFake>();
        layer = fake.get();
        controller().setDeviceLayer(std::move(fake), &deviceClock());
        controller().setiDeviceBackupParts(&fast, &full, &relay, &reader);
        fast.during = [this] {
            while (!release.load()) std::this_thread::yield();
        };
        controller().myMothod1Controller()->startMethod1();
    }
    // The clock the device's retries wait on.
    virtual iDeviceClock& deviceClock() { return clock; }
    void TearDown() override {
        release = true;
        ASSERT_TRUE(pumpUntil([this] { return layer->isIdle() && !controller().dontClick(); }));
    }
    void plug(const QString& version, QList<int> handshakes = {0}) {
        layer->setDevice(
            kUdid, {handshakes, QVariantMap{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", version}},
                    true, -1, false});
        layer->postEvent(iDeviceEvent::Added, kUdid);
        ASSERT_TRUE(pumpUntil([this] { return layer->isIdle() && fast.runCount() == 1; }));
    }
    mainwindowController& controller() { return *delegate.myMainwindowController(); }
    mainwindowView& view() { return *controller().myMainwindowView(); }
    QString iPhoneRow() {
        const historyIndexCellPtr cell = controller().myHistoryIndexController()->getCellByKey("1-idevice");
        return cell ? cell->indexAlias() : QString();
    }

    QTemporaryDir folder;
    PellomarixAppDelegate delegate;
    iDeviceLayerFake* layer = nullptr;
    FakeClock clock;
    FakeFastBackup fast;
    FakeFullBackup full;
    FakeFileRelay relay;
    FakeBackupReader reader;
    std::atomic<bool> release{false};
};

}  // namespace

TEST_F(iPhoneInWindow, TrustedAfterThreePromptsThenFastBackupAndReading) {
    plug(QStringLiteral("15.7"), {-19, -19, -19, 0});
    EXPECT_EQ(iPhoneRow(), QStringLiteral("iDevice Connected, Please Wait..."));
    EXPECT_EQ(fast.runCount(), 1);
    EXPECT_TRUE(controller().dontClick());
    EXPECT_TRUE(controller().isIDeviceAttached());
    // The backup loader with its waiting section and the timer of the full backup's part.
    EXPECT_EQ(view().currentRightViewType(), mainwindowView::kLoader);
    EXPECT_EQ(view().mainProgressDictionary().size(), 1);
    EXPECT_EQ(full.log, (QStringList{"timer 8"}));
    EXPECT_FALSE(view().backupProgressIndicator()->isHidden());

    iDeviceBackupFlow* flow = controller().myiDeviceBackupFlow();
    flow->setFastBackupProgress(30);
    flow->setFastBackupProgress(100);
    EXPECT_EQ(view().mainProgressDictionary().value(2).percent, 40u);
    EXPECT_EQ(view().myLoaderView()->findChild<QLabel*>(QStringLiteral("noteLoaderText"))->text(),
              QStringLiteral("Verifying the integrity of the iPhone backup, it may take a bit longer."));

    release = true;
    auto* tasks = dynamic_cast<RecordingReadingTasks*>(controller().readingTasks());
    ASSERT_TRUE(tasks);
    ASSERT_TRUE(pumpUntil([&] { return !tasks->calls().isEmpty(); }));
    EXPECT_TRUE(
        tasks->calls().last().startsWith(QStringLiteral("DisplayIndex_iOS_SMSFromBackup_ThreadStart:")));
    EXPECT_TRUE(tasks->calls().last().endsWith(QStringLiteral(",6,YES,2,40")));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Ann's iPhone"));
    EXPECT_FALSE(view().reloadiDeviceButton()->isHidden());
    EXPECT_EQ(reader.reads.size(), 1);
}

TEST_F(iPhoneInWindow, FromiOS16TheTrustGuideAsksForThePasscode) {
    auto* panel = new trustiDevicePanel;
    view().setPanel(mainwindowView::kTrustiDevice, panel);
    plug(QStringLiteral("16.0"));
    EXPECT_EQ(view().currentRightViewType(), mainwindowView::kTrustiDevice);
    EXPECT_EQ(view().myTrustiDeviceView()->mode(), 2);
    EXPECT_TRUE(full.log.isEmpty());
    // The guide fills the right-hand area beside the history column, 10 points down.
    EXPECT_TRUE(panel->guide()->isVisible());
    EXPECT_EQ(panel->guide()->mapTo(&view(), QPoint(0, 0)), QPoint(280, 10));
    EXPECT_EQ(panel->guide()->width(), view().width() - 280);
    if (qEnvironmentVariableIsSet("PAVRONDEL_GRAB_DIR"))
        controller().window()->grab().save(qEnvironmentVariable("PAVRONDEL_GRAB_DIR") +
                                           "/window-trust-mode2.png");

    // The panel goes when the loader comes back, its animation stopped.
    view().showStartBackup(false);
    EXPECT_FALSE(panel->guide()->isVisible());
    EXPECT_FALSE(panel->guide()->isTimerRunning());
}

TEST_F(iPhoneInWindow, EncryptedBackupShowsThePasswordPanelUnlocked) {
    reader.descriptions.insert(folder.path() + "/" + QString::fromLatin1(kUdid) + "/",
                               {{"plist", QVariantMap{{"IsEncrypted", 2}}}});
    plug(QStringLiteral("17.0"));
    release = true;
    ASSERT_TRUE(
        pumpUntil([this] { return view().currentRightViewType() == mainwindowView::kNeedBackupPassword; }));
    // The password panel stands under the iPhone's row.
    historyIndexControllerProtocol* history = controller().myHistoryIndexController();
    EXPECT_EQ(history->getCellSelected(), history->getCellByKey(QStringLiteral("1-idevice")));
    EXPECT_FALSE(controller().dontClick());
    EXPECT_TRUE(view().backupProgressIndicator()->isHidden());
}

TEST_F(iPhoneInWindow, UnplugShowsTheDisconnection) {
    plug(QStringLiteral("17.0"));
    fast.status = {0, 1, 996};
    layer->postEvent(iDeviceEvent::Removed, kUdid);
    ASSERT_TRUE(pumpUntil([this] { return layer->isIdle(); }));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("iDevice Disconnected"));
    EXPECT_FALSE(controller().isIDeviceAttached());
    release = true;
    ASSERT_TRUE(pumpUntil([this] { return iPhoneRow() == QStringLiteral("Error: Backup is Interrupted."); }));
    EXPECT_FALSE(controller().dontClick());
}

TEST_F(iPhoneInWindow, UnplugReplugAndTrustDuringAFastBackupRunOneBackupAtATime) {
    // Each run waits for its own release, so the former run can outlive the replug.
    std::atomic<int> released{0};
    fast.during = [this, &released] {
        const int me = fast.runCount();
        while (!release.load() && released.load() < me) std::this_thread::yield();
    };
    plug(QStringLiteral("17.0"));
    // The first run's device goes away; its end will say it was interrupted.
    fast.status = {0, 1, 996};
    layer->postEvent(iDeviceEvent::Removed, kUdid);
    ASSERT_TRUE(pumpUntil([this] { return layer->isIdle(); }));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("iDevice Disconnected"));

    // Plugged in again and trusted before the first run has noticed.
    layer->setDevice(kUdid, {{0}, QVariantMap{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "17.0"}}, true,
                             -1, false});
    layer->postEvent(iDeviceEvent::Added, kUdid);
    ASSERT_TRUE(pumpUntil([this] { return layer->isIdle() && controller().dontClick(); }));
    iDeviceBackupFlow* flow = controller().myiDeviceBackupFlow();
    EXPECT_EQ(fast.runCount(), 1);
    EXPECT_TRUE(flow->fastBackupWaiting());
    EXPECT_EQ(fast.abortCount(), 1);

    // The first run ends: the second starts only now, and the first one's end changes nothing.
    released = 1;
    ASSERT_TRUE(pumpUntil([this] { return fast.runCount() == 2; }));
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(fast.mostAtOnce(), 1);
    EXPECT_FALSE(flow->backupFinishLock());
    EXPECT_TRUE(controller().dontClick());
    EXPECT_EQ(iPhoneRow(), QStringLiteral("iDevice Connected, Please Wait..."));
    EXPECT_TRUE(reader.reads.isEmpty());

    fast.status = {1, 0, 0};
    released = 2;
    ASSERT_TRUE(pumpUntil([this] { return iPhoneRow() == QStringLiteral("Ann's iPhone"); }));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Ann's iPhone"));
    EXPECT_EQ(reader.reads.size(), 1);
    EXPECT_EQ(fast.mostAtOnce(), 1);
}

namespace {

// An iPhone that asks to be trusted arrives while another source is on screen. Its retries wait
// until the test lets them go.
class iPhoneArriving : public iPhoneInWindow {
protected:
    iDeviceClock& deviceClock() override { return gate; }
    void TearDown() override {
        gate.open();
        iPhoneInWindow::TearDown();
    }
    // The iPhone is plugged in; it asks twice to be trusted before it connects.
    void plugAsking() {
        const QVariantMap values{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "15.7"}};
        layer->setDevice(kUdid, {{-19, -19, 0}, values, true, -1, false});
        layer->postEvent(iDeviceEvent::Added, kUdid);
    }
    historyIndexControllerProtocol& history() { return *controller().myHistoryIndexController(); }
    QString selectedKey() {
        const historyIndexCellPtr cell = history().getCellSelected();
        for (const QString& key : history().historyCellsSort())
            if (cell && history().getCellByKey(key) == cell) return key;
        return {};
    }
    // A click on a row: the list selects it, then the window acts on it.
    void click(const QString& key) {
        const qint64 row = history().historyCellsSort().indexOf(key);
        ASSERT_GE(row, 0) << key.toStdString();
        history().selectRow(row);
        controller().HistoryIndexCellClick(row);
    }
    QString loaderText() { return view().myLoaderView()->mainLoaderText()->text(); }
    void saveShot(const QString& name) {
        const QString folder = qEnvironmentVariable("PAVRONDEL_GRAB_DIR");
        if (!folder.isEmpty()) controller().window()->grab().save(folder + u'/' + name);
    }

    GateClock gate;
};

}  // namespace

// Over Messenger the first report selects the iPhone's row with its page. The user goes back to
// Messenger: the next report leaves it there, and the page waits for a click on the iPhone's row;
// the backup, once trusted, runs and ends under the iPhone's row without taking the window.
TEST_F(iPhoneArriving, ItsFirstReportSelectsItsRowAndALaterOneNeverTakesItBack) {
    click(QStringLiteral("5-facebook"));
    ASSERT_EQ(view().currentRightViewType(), mainwindowView::kFacebook);
    plugAsking();
    ASSERT_TRUE(pumpUntil([this] { return gate.waits() == 1; }));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Please respond on your iPhone"));
    EXPECT_EQ(selectedKey(), QStringLiteral("1-idevice"));
    EXPECT_EQ(controller().getCurrentSource(), HistoryCellType::iDevice);
    EXPECT_EQ(view().currentRightViewType(), mainwindowView::kLoader);
    EXPECT_EQ(loaderText(), QStringLiteral("Please respond on your iPhone"));
    saveShot(QStringLiteral("iphone-asks-over-messenger.png"));

    click(QStringLiteral("5-facebook"));
    ASSERT_EQ(view().currentRightViewType(), mainwindowView::kFacebook);
    gate.pass();
    ASSERT_TRUE(pumpUntil([this] { return gate.waits() == 2; }));
    EXPECT_EQ(selectedKey(), QStringLiteral("5-facebook"));
    EXPECT_EQ(view().currentRightViewType(), mainwindowView::kFacebook);
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Please respond on your iPhone"));
    saveShot(QStringLiteral("iphone-asks-again-under-messenger.png"));

    // Its row shows what it asks, not the guide to plugging one in.
    click(QStringLiteral("1-idevice"));
    EXPECT_EQ(view().currentRightViewType(), mainwindowView::kLoader);
    EXPECT_EQ(loaderText(), QStringLiteral("Please respond on your iPhone"));
    click(QStringLiteral("5-facebook"));

    // Trusted while the user is on Messenger: the backup runs under the iPhone's row, which says
    // so, and Messenger stays on screen.
    gate.open();
    ASSERT_TRUE(pumpUntil([this] { return fast.runCount() == 1; }));
    EXPECT_EQ(selectedKey(), QStringLiteral("5-facebook"));
    EXPECT_EQ(view().currentRightViewType(), mainwindowView::kFacebook);
    EXPECT_EQ(iPhoneRow(), QStringLiteral("iDevice Connected, Please Wait..."));
    EXPECT_FALSE(view().backupProgressIndicator()->isHidden());
    // Its end names the row with the backup, which is not read until the user clicks the row.
    release = true;
    ASSERT_TRUE(pumpUntil(
        [this] { return iPhoneRow() == QStringLiteral("Ann's iPhone") && !controller().dontClick(); }));
    EXPECT_EQ(selectedKey(), QStringLiteral("5-facebook"));
    EXPECT_EQ(view().currentRightViewType(), mainwindowView::kFacebook);
    EXPECT_EQ(history().getCellByKey(QStringLiteral("1-idevice"))->indexPath(),
              folder.path() + u'/' + QString::fromLatin1(kUdid) + u'/');
    EXPECT_EQ(reader.reads.size(), 1);
    auto* tasks = dynamic_cast<RecordingReadingTasks*>(controller().readingTasks());
    ASSERT_TRUE(tasks);
    EXPECT_TRUE(tasks->calls().filter(QStringLiteral("DisplayIndex_iOS_SMSFromBackup")).isEmpty())
        << tasks->calls().join(u'|').toStdString();
    // A click on the iPhone's row reads it: this backup the model does not list, so its reading
    // ends with nothing to show, as it would have under the row.
    click(QStringLiteral("1-idevice"));
    ASSERT_FALSE(tasks->calls().isEmpty());
    EXPECT_EQ(tasks->calls().last(), QStringLiteral("DisplayIndex_iOS_SMSFromBackup_ThreadStart:,6,YES,0,0"));
    ASSERT_TRUE(pumpUntil([this] { return !controller().dontClick(); }));

    // Unplugged while Messenger is on screen: only the iPhone's row says so; its row then shows
    // the guide to connecting one.
    click(QStringLiteral("5-facebook"));
    layer->postEvent(iDeviceEvent::Removed, kUdid);
    ASSERT_TRUE(pumpUntil([this] { return iPhoneRow() == QStringLiteral("iDevice Disconnected"); }));
    EXPECT_EQ(selectedKey(), QStringLiteral("5-facebook"));
    EXPECT_EQ(view().currentRightViewType(), mainwindowView::kFacebook);
    click(QStringLiteral("1-idevice"));
    EXPECT_EQ(view().currentRightViewType(), mainwindowView::kTrustiDevice);
    EXPECT_EQ(view().myTrustiDeviceView()->mode(), 1);
}

// Over an archive whose window another task holds, the first report only names the row; once
// the window is free the next report selects it with its page.
TEST_F(iPhoneArriving, OverABusyArchiveRowItWaitsForTheWindow) {
    const QString archive = folder.filePath(QStringLiteral("kept.pkra"));
    controller().myHistoryModelMorvax()->addToHistory(archive, QStringLiteral("kept.pkra"),
                                                      QDateTime::currentDateTime());
    controller().showHistoryIndexMorvax(false);
    controller().showHistoryIndex();
    const QString archiveKey = QStringLiteral("3-") + archive;
    click(archiveKey);
    ASSERT_TRUE(pumpUntil([this] { return !controller().dontClick(); }));
    const QString archivePage = loaderText();
    ASSERT_TRUE(controller().takeDontClickIfFree());  // another task's lock (a save, say)

    plugAsking();
    ASSERT_TRUE(pumpUntil([this] { return gate.waits() == 1; }));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Please respond on your iPhone"));
    EXPECT_EQ(selectedKey(), archiveKey);
    EXPECT_EQ(controller().getCurrentSource(), HistoryCellType::MorvaxFile);
    EXPECT_EQ(loaderText(), archivePage);
    saveShot(QStringLiteral("iphone-asks-over-busy-archive.png"));

    controller().setDontClick(false);
    gate.pass();
    ASSERT_TRUE(pumpUntil([this] { return gate.waits() == 2; }));
    EXPECT_EQ(selectedKey(), QStringLiteral("1-idevice"));
    EXPECT_EQ(loaderText(), QStringLiteral("Please respond on your iPhone"));
}
