/*
 * Drives the main-window controller through a GoogleTest fixture whose reading tasks are a
 * recording object, so each test can check which reading task a click starts, which right view is
 * shown and whether the click lock is held. The lock (dontClick) disables the locked controls.
 * Tests take it from a worker thread and from several server threads at once, let started tasks
 * release it, and wait on the main thread with waitFor until it drops. Other tests cover ignored
 * clicks, iPhone preconditions, opening archives, per-source services, reset, phone-file cleanup,
 * the deleted view and the copy-source mapping. TearDown clears the static Android link, because
 * tests point it at FakeAndroidLink objects on their own stack.
 */
#include "MainWindowFixture.h"
#include "RecordingReadingTasks.h"

#include "iphone/historyModeliTunes.h"

#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/placeholderPanelView.h"
#include "mainwindow/rightView.h"
#include "model/MessageManager.h"
#include "model/PropertyList.h"
#include "platform/Dispatch.h"
#include "support/TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A started controller with its stand-ins at hand.
class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        // The recording tasks are installed before initAfterLaunching so that anything launch
        // starts is already recorded; the controller takes ownership and the fixture keeps only a
        // borrowed pointer.
        auto recording = std::make_unique<RecordingReadingTasks>(&controller);
        tasks = recording.get();
        controller.setReadingTasks(std::move(recording));
        controller.initAfterLaunching();
        history = controller.myHistoryIndexController();
        morvax = controller.myHistoryModelMorvax();
    }
    // The link is a static setting, so it must be cleared here or the next test would see a
    // pointer to a destroyed FakeAndroidLink.
    void TearDown() override { mainwindowController::setAndroidLink(nullptr); }

    // Looks the key up in the sorted cell keys, selects that row and sends the same click the view
    // would; an unknown key yields row -1, which is passed on unchanged.
    void clickKey(const QString& key) {
        const qint64 row = history->historyCellsSort().indexOf(key);
        history->selectRow(row);
        controller.HistoryIndexCellClick(row);
    }
    // Returns what waitFor reports, so callers ASSERT on it and stop instead of going on while a
    // task still holds the lock.
    bool waitUnlocked() {
        return waitFor([this] { return !controller.dontClick(); });
    }
    // An empty control list also returns true, which is why the first test checks the count before
    // relying on this.
    bool allControlsEnabled(bool enabled) {
        for (QWidget* control : controller.lockedControls())
            if (control->isEnabled() != enabled) return false;
        return true;
    }

    mainwindowController controller;
    // Borrowed from the controller after launch; null until SetUp runs.
    historyIndexControllerProtocol* history = nullptr;
    RecordingReadingTasks* tasks = nullptr;
    historyModelMorvax* morvax = nullptr;
};

}  // namespace

TEST_F(Controller, LockFromAWorkerDisablesTheControlsBeforeItReturns) {
    // Guards allControlsEnabled against passing trivially on an empty list.
    ASSERT_EQ(controller.lockedControls().size(), 9);
    std::atomic<bool> disabledOnReturn{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        controller.setDontClick(true);
        // Read back on the main thread: the controls changed before the call returned.
        Dispatch::mainSync([&] { disabledOnReturn = allControlsEnabled(false); });
        done = true;
    });
    // Waiting with waitFor rather than joining first keeps the main thread free to run the
    // worker's main-thread call.
    waitFor([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(disabledOnReturn);
    EXPECT_TRUE(controller.dontClick());
    // Releasing on the main thread must turn every control back on.
    controller.setDontClick(false);
    EXPECT_TRUE(allControlsEnabled(true));
}

// Eight threads race for the lock; exactly one may win it, and the losers must see it as taken.
TEST_F(Controller, TakingTheLockIfFreeLetsExactlyOneServerThreadIn) {
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (controller.takeDontClickIfFree()) ++winners;
        });
    // The winner waits for the main thread to disable the controls.
    waitFor([&] { return winners.load() == 1; });
    // Runs main-thread work the threads may still have queued before they are joined.
    QCoreApplication::processEvents();
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    EXPECT_TRUE(controller.dontClick());
    EXPECT_TRUE(allControlsEnabled(false));
    // A second take fails while the lock is held; once it is released, the next take succeeds.
    EXPECT_FALSE(controller.takeDontClickIfFree());
    controller.setDontClick(false);
    EXPECT_TRUE(controller.takeDontClickIfFree());
}

TEST_F(Controller, EveryStartedTaskReleasesTheLock) {
    FakeAndroidLink link;
    mainwindowController::setAndroidLink(&link);
    // Status 5 lets the phone row start tasks, and the backup path gives the Messenger row an
    // imported download.
    link.status = 5;
    controller.setMessengerBackupPath([] { return QStringLiteral("/downloads/facebook.zip"); });
    controller.openFile(TempEnvironment::root() + QStringLiteral("/x.pkra"));
    // Opening an archive first starts its own task, which must finish before the cases run.
    ASSERT_TRUE(waitUnlocked());

    struct Case {
        quint64 linkSource;
        const char* key;
        const char* task;
    };
    // Each case pairs the link's source with the row clicked and the exact recorded call,
    // arguments included; the same phone row starts the SMS or the WhatsApp Business task
    // depending on the source.
    const Case cases[] = {
        {4, "4-adevice", "DisplayIndex_Android_SMSFromTHRIFT_ThreadStart:9,YES"},
        {6, "4-adevice", "DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart:6,9,YES"},
        {4, "5-facebook", "DisplayIndex_MessengerFromFacebookBackup_ThreadStart:NO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task);
        link.source = c.linkSource;
        clickKey(QString::fromLatin1(c.key));
        // While the task runs, the lock is held, the controls are off and the loader view is
        // shown; the recording tasks release the lock later.
        EXPECT_TRUE(controller.dontClick());
        EXPECT_TRUE(allControlsEnabled(false));
        EXPECT_EQ(tasks->calls().last(), QString::fromLatin1(c.task));
        EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), mainwindowView::kLoader);
        ASSERT_TRUE(waitUnlocked());
        EXPECT_TRUE(allControlsEnabled(true));
    }
    // The Messenger case ran last, so both the display and the copy source end on its source, 3.
    EXPECT_EQ(controller.CurrentMessageSourceDisplay(), 3u);
    EXPECT_EQ(controller.CurrentMessageSourceCopy(), 3u);
}

TEST_F(Controller, AndroidRowShowsTheGuideByLinkStatus) {
    // No link at all, then connected but not finished.
    clickKey(QStringLiteral("4-adevice"));
    // The device-info view is cast without a check, on the assumption that it is a
    // placeholderPanelView.
    auto* guide = static_cast<placeholderPanelView*>(controller.myMainwindowView()->myADeviceInfoView());
    EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), mainwindowView::kADeviceInfo);
    // Mode 2 is the guide shown with no link; a link with status 2 switches it to mode 3, and
    // neither starts a task nor takes the lock.
    EXPECT_EQ(guide->mode(), 2);

    FakeAndroidLink link;
    link.status = 2;
    mainwindowController::setAndroidLink(&link);
    clickKey(QStringLiteral("4-adevice"));
    EXPECT_EQ(guide->mode(), 3);
    EXPECT_FALSE(controller.dontClick());
    EXPECT_EQ(tasks->calls().size(), 0);
}

TEST_F(Controller, IgnoredClicksStartNothing) {
    // The archive is added to history and the index rebuilt so that its "3-" row exists for the
    // clicks below.
    const QString archive = TempEnvironment::root() + QStringLiteral("/ignored.pkra");
    morvax->addToHistory(archive, QStringLiteral("ignored.pkra"), QDateTime::currentDateTime());
    controller.showHistoryIndexMorvax(false);
    controller.showHistoryIndex();

    // Messenger without an imported download: the import guide, no task.
    clickKey(QStringLiteral("5-facebook"));
    EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), mainwindowView::kFacebook);

    // In delete mode, a click on an archive row must not read it.
    history->setShowdeletebubble(true);  // delete mode
    clickKey(QStringLiteral("3-") + archive);
    history->setShowdeletebubble(false);
    clickKey(QStringLiteral("0-morvaxparent"));  // a group row
    // Under the lock, even a direct click on a cell is refused.
    controller.setDontClick(true);               // a task runs
    controller.historyIndexClickByCell(history->getCellByKey(QStringLiteral("3-") + archive));
    controller.setDontClick(false);
    // A null cell is ignored.
    controller.historyIndexClickByCell(nullptr);
    EXPECT_TRUE(tasks->calls().isEmpty());
}

TEST_F(Controller, iPhoneRowsNeedADeviceAndAPasswordFirst) {
    // An iDevice cell with no device shows the trust view in mode 1.
    auto cell = std::make_shared<historyIndexCell>(nullptr);
    cell->setIndexPath(QStringLiteral("/b1"));
    cell->setIndexCellType(HistoryCellType::iDevice);
    controller.historyIndexClickByCell(cell);
    EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), mainwindowView::kTrustiDevice);
    EXPECT_EQ(controller.myMainwindowView()->myTrustiDeviceView()->mode(), 1);

    // /b1 carries a plist whose IsEncrypted is set, so it needs a password; /b2 has none, so it
    // can be read.
    controller.myHistoryModeliTunes()->setBackups(
        {{QStringLiteral("/b1"), std::make_shared<iTunesBackupInfo>(QVariantMap{
                                     {QStringLiteral("plist"), QVariantMap{{QStringLiteral("IsEncrypted"), 2}}}})},
         {QStringLiteral("/b2"),
          std::make_shared<iTunesBackupInfo>(QVariantMap{{QStringLiteral("filepath"), QStringLiteral("/b2")}})}});
    auto backup = std::make_shared<historyIndexCell>(nullptr);
    backup->setIndexPath(QStringLiteral("/b1"));
    backup->setIndexCellType(HistoryCellType::iTunesBackup);
    controller.historyIndexClickByCell(backup);
    EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), mainwindowView::kNeedBackupPassword);
    EXPECT_FALSE(controller.dontClick());

    backup->setIndexPath(QStringLiteral("/b2"));
    // Set to 5 beforehand to show that starting the backup's SMS task resets the display source to
    // 0.
    controller.setCurrentMessageSourceDisplay(5);
    controller.historyIndexClickByCell(backup);
    EXPECT_EQ(controller.CurrentMessageSourceDisplay(), 0u);
    EXPECT_EQ(tasks->calls().last(), QStringLiteral("DisplayIndex_iOS_SMSFromBackup_ThreadStart:/b2,0,YES,0,0"));
    EXPECT_TRUE(waitUnlocked());
}

TEST_F(Controller, OpenPanelAddsEveryArchiveAndReadsOnlyTheLast) {
    const QString a = TempEnvironment::root() + QStringLiteral("/a.pkra");
    const QString b = TempEnvironment::root() + QStringLiteral("/b.pkra");
    const QString c = TempEnvironment::root() + QStringLiteral("/c.pkra");

    // Cancelling the panel adds nothing, starts no task and leaves the open button in state 1.
    controller.setOpenPanel([] { return QStringList(); });  // Cancel
    controller.openDocument();
    EXPECT_TRUE(morvax->history().isEmpty());
    EXPECT_EQ(history->openPKRVButtonState(), 1);
    EXPECT_TRUE(tasks->calls().isEmpty());

    controller.setOpenPanel([&] { return QStringList{a, b, c}; });
    controller.openDocument();
    // All three archives enter history, but only the last one, c, is read.
    EXPECT_EQ(morvax->history().size(), 3);
    EXPECT_EQ(tasks->calls().filter(QStringLiteral("FromPKRV")),
              QStringList{QStringLiteral("DisplayIndex_Auto_FromPKRV_ThreadStart:") + c + QStringLiteral(",YES,YES")});
    ASSERT_TRUE(waitUnlocked());

    // Opened again: no second entry, selected and read again.
    controller.openFile(a);
    // Reopening an archive already in history adds no second entry; it selects that entry and
    // reads it again.
    EXPECT_EQ(morvax->history().size(), 3);
    EXPECT_EQ(history->getCellSelected()->indexPath(), a);
    EXPECT_EQ(tasks->calls().filter(QStringLiteral("FromPKRV")).size(), 2);
    ASSERT_TRUE(waitUnlocked());

    // While a task runs, the open command only sets its button.
    controller.setDontClick(true);
    // Fails the test if the panel is shown at all while the lock is held.
    controller.setOpenPanel([&] {
        ADD_FAILURE() << "no panel while locked";
        return QStringList();
    });
    controller.openDocument();
    controller.setDontClick(false);
}

TEST_F(Controller, CurrentSourceServices) {
    // With no source selected, the archive folder is empty and the device folder is the data store
    // itself.
    EXPECT_EQ(controller.getCurrentSource(), 0u);
    EXPECT_EQ(controller.getDeviceTypeDataDir(true), QString());
    EXPECT_EQ(controller.getDeviceTypeDataDir(false), controller.dataStorePath());

    // Source 7 has no manager, so every list lookup gives null.
    EXPECT_EQ(controller.GetMessageRecordList(7, 0), nullptr);
    EXPECT_EQ(controller.GetMessageIndexList(7, 0), nullptr);
    EXPECT_EQ(controller.GetMessageIndexListSort(7, 0), nullptr);
    EXPECT_EQ(controller.GetMessageRecordList(6, 1), &controller.myWABusinessAndroidMessageManager()->GetMessageRecordList(1));
    EXPECT_EQ(controller.GetContactNames(9, TMessageRecord(), 10, 0), QString());
    EXPECT_EQ(controller.GetContactColor(4, false, TMessageRecord()), QColor(128, 128, 128));
    EXPECT_EQ(controller.getCurrentWhatsAppManager(5), controller.myWhatsappAndroidMessageManager());
    // Source 5 maps to the Android WhatsApp manager, while source 4 is not a WhatsApp source and
    // throws.
    EXPECT_THROW(controller.getCurrentWhatsAppManager(4), std::invalid_argument);
    EXPECT_EQ(controller.myWABusinessiOSMessageManager()->MessageSource(), 2u);

    // The phone: an empty brand falls back to the manufacturer, in lower case.
    FakeAndroidLink link;
    link.facts.fDefaultSMSApp = QStringLiteral("Com.Google.Android.Apps.Messaging");
    link.facts.fDefaultSMSAppVersion = QStringLiteral("7.1");
    link.facts.fBuildManufacturer = QStringLiteral("SaMsung");
    link.facts.fBuildVersionINT = QStringLiteral("33");
    mainwindowController::setAndroidLink(&link);
    clickKey(QStringLiteral("4-adevice"));
    // Clicking the phone row makes it the current source and moves the device folder to "device/"
    // under the data store.
    EXPECT_EQ(controller.getCurrentSource(), HistoryCellType::aDevice);
    EXPECT_EQ(controller.getDeviceTypeDataDir(false), controller.dataStorePath() + QStringLiteral("device/"));
    auto info = controller.GetCurrentAndroidInfo();
    // The SMS app name is lowercased, and the build version string "33" becomes the number 33.
    EXPECT_EQ(info.DefaultSMSApp, QStringLiteral("com.google.android.apps.messaging"));
    EXPECT_EQ(info.DefaultSMSAppVersion, QStringLiteral("7.1"));
    EXPECT_EQ(info.Brand, QStringLiteral("samsung"));
    EXPECT_EQ(info.BuildVersion, 33u);

    // The same phone's archive keeps its empty brand.
    ASSERT_TRUE(PropertyList::writeFileAtomically(
        controller.dataStorePath() + QStringLiteral("attachment/device.pkrv.info"),
        QVariantMap{{QStringLiteral("fBuildBrand"), QString()},
                    {QStringLiteral("fBuildManufacturer"), QStringLiteral("SaMsung")},
                    {QStringLiteral("fBuildVersionINT"), QStringLiteral("33")}}));
    const QString archive = TempEnvironment::root() + QStringLiteral("/phone.pkra");
    controller.openFile(archive);
    ASSERT_TRUE(waitUnlocked());
    // Reads the description by hand here, since the recording tasks do not.
    morvax->readDeviceInfo();  // as the archive's reading task does
    EXPECT_EQ(controller.getDeviceTypeDataDir(true), QStringLiteral("attachment/"));
    // From a worker, the description is read on the main thread.
    mainwindowController::AndroidInfo fromWorker;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Called from a worker, the description is still read on the main thread, so the empty
        // brand stays empty instead of falling back to the manufacturer.
        fromWorker = controller.GetCurrentAndroidInfo();
        done = true;
    });
    waitFor([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(fromWorker.Brand, QString());
    EXPECT_EQ(fromWorker.BuildVersion, 33u);
}

TEST_F(Controller, ResetForgetsEveryReaderButMessenger) {
    // Marks all seven readers, sources 0 to 6, as loaded for both normal and deleted messages.
    for (quint64 source = 0; source < 7; ++source) {
        controller.reader(source)->setDataLoadedNormalMessage(true);
        controller.reader(source)->setDataLoadedDeletedMessage(true);
    }
    controller.ResetDataLoaded();
    for (quint64 source = 0; source < 7; ++source) {
        SCOPED_TRACE(source);
        // Only source 3, Messenger, keeps its flags after the reset.
        EXPECT_EQ(controller.reader(source)->DataLoadedNormalMessage(), source == 3);
        EXPECT_EQ(controller.reader(source)->DataLoadedDeletedMessage(), source == 3);
    }
}

TEST_F(Controller, PhoneCleanupWithAnArchiveSelectedLeavesTheArchiveFolder) {
    const QString data = controller.dataStorePath();
    controller.openFile(TempEnvironment::root() + QStringLiteral("/phone.pkra"));
    ASSERT_TRUE(waitUnlocked());
    // With an archive selected, the archive folder is "attachment/"; the cleanup must leave that
    // folder alone.
    ASSERT_EQ(controller.getDeviceTypeDataDir(true), QStringLiteral("attachment/"));
    // Creates empty files: the database, its WAL file and files in both the device and attachment
    // folders.
    for (const char* name : {"amessage.db", "amessage.db-wal", "device/old.jpg", "attachment/kept.jpg"}) {
        QFile file(data + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Removes the database, its WAL file and the device folder's files, but keeps the archive's
    // attachment.
    controller.CleanupBeforeReadAndroidSMSDB(9);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("amessage.db")));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("amessage.db-wal")));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("device/old.jpg")));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("attachment/kept.jpg")));
}

// The deleted view of a source without a scan (Android messages): nothing is scanned, the
// window is unlocked afterwards and the switch shows the deleted segment; Stop sets the
// flag and turns the button back to Start.
TEST_F(Controller, DeletedViewWithoutAScanUnlocksAndStopSetsTheFlag) {
    // Source 4 with database type 1 is the deleted view of Android messages, which has no scan, so
    // the lock is taken and dropped without loading anything.
    controller.setCurrentMessageSourceDisplay(4);
    controller.dbTypeMainClick(1);
    ASSERT_TRUE(waitUnlocked());
    EXPECT_EQ(controller.CurrentDBTypeMainDisplay(), 1u);
    EXPECT_FALSE(controller.mySMSAndroidMessageManager()->DataLoadedDeletedMessage());
    EXPECT_TRUE(allControlsEnabled(true));

    // Clicking with 2 sets the stop flag to 1 and gives the button tag 1.
    controller.setStopReadDeletedMessageFlag(0);
    controller.startStopReadDeletedMessageClick(2);
    EXPECT_EQ(controller.stopReadDeletedMessageFlag(), 1);
    EXPECT_EQ(controller.myMainwindowView()->myLoaderView()->startStopReadDeletedMessage()->property("tag").toLongLong(), 1);
}

// copyMessageSourceFor is static; 42 is the current value and comes back whenever no mapping
// applies.
TEST(ControllerCopySource, SavePanelTagsMapToTheSourcesOfTheSelectedCell) {
    struct Case {
        qint64 tag;
        quint64 cellType;
        quint64 expected;
    } cases[] = {
        {0, 9, 0}, {4, 6, 4}, {3, 8, 3},              // the tag itself
        {1, 6, 1}, {5, 7, 1}, {1, 8, 1}, {5, 8, 5},   // WhatsApp by cell type
        {1, 9, 5}, {5, 10, 42},                       // ... other cells leave it unchanged
        {2, 7, 2}, {6, 6, 2}, {2, 8, 6}, {6, 9, 6}, {2, 10, 42},
        {7, 9, 42}, {-1, 9, 42},                      // no source at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(mainwindowController::copyMessageSourceFor(c.tag, c.cellType, 42), c.expected)
            << c.tag << " on " << c.cellType;
}

// Under the lock the choice is dropped and the refresh callback is not called; unlocked, the
// choice is stored and the callback runs exactly once.
TEST_F(Controller, CopySourceChoiceIsRefusedUnderTheLockAndRefreshesThePanel) {
    int refreshed = 0;
    controller.setSaveOptionSourceChanged([&] { ++refreshed; });
    controller.setCurrentMessageSourceCopy(7);
    controller.setDontClick(true);
    controller.copyMessageSourceClick(4);
    EXPECT_EQ(controller.CurrentMessageSourceCopy(), 7u);
    EXPECT_EQ(refreshed, 0);
    controller.setDontClick(false);
    controller.copyMessageSourceClick(4);
    EXPECT_EQ(controller.CurrentMessageSourceCopy(), 4u);
    EXPECT_EQ(refreshed, 1);
}
