// The backup password panel in the main window with an encrypted backup from the generator:
// the unlock click, a wrong and a right password, the choice of the derivation, and a grab.
#include "BackupGenerator.h"
#include "iDeviceTestDoubles.h"

#include "iphone/historyModeliTunes.h"
#include "iphone/widgets/needBackupPasswordView.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/backupUnlockController.h"
#include "mainwindow/historyIndexList.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/needBackupPasswordPanel.h"
#include "mainwindow/readingTasksProtocol.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The password the generator encrypts with; typing it unlocks every encrypted backup these tests
// make.
const QByteArray kPassword = "correct horse";

// Records the backup the iOS reading task is started with.
class UnlockRecordingTasks : public readingTasksProtocol {
public:
    // Stays null until the iOS SMS backup reading starts, so EXPECT_FALSE(tasks->started) means no
    // reading began.
    iTunesBackupInfoPtr started;
    // The type the reading was started with; the test expects 7, the same value getCurrentSource
    // gives once the backup row is selected.
    quint64 panelType = 0;
    int commonStarts = 0;
    void DisplayIndex_StartCommon(quint64, bool) override { ++commonStarts; }
    // The other starts record nothing; the WhatsApp backup start reports success.
    void DisplayIndex_Auto_FromPKRV_ThreadStart(const QString&, bool, bool) override {}
    void DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(quint64, bool) override {}
    void DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(quint64, quint64, bool) override {}
    void DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool) override {}
    void DisplayIndex_iOS_SMSFromBackup_ThreadStart(const iTunesBackupInfoPtr& info, quint64 type, bool,
                                                    quint64, quint64) override {
        started = info;
        panelType = type;
    }
    void DisplayIndex_iOS_SMSFromFileReplay() override {}
    void DisplayIndex_Android_SMSFromPKRV_ThreadStart(const QString&, bool, bool) override {}
    void DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(quint64, const QString&, bool,
                                                                     bool) override {}
    void DisplayIndex_MessengerFromPKRV_ThreadStart(const QString&, bool, bool) override {}
    void DisplayIndex_iOS_SMSFromPKRV_ThreadStart(const QString&, bool, bool) override {}
    void DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(quint64, const QString&, bool,
                                                                 bool) override {}
    bool DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(quint64, const iTunesBackupInfoPtr&,
                                                                   quint64, bool) override {
        return true;
    }
};

class PasswordPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The raw pointer stays usable after ownership moves to the controller, which lives as
        // long as the fixture.
        auto owned = std::make_unique<UnlockRecordingTasks>();
        tasks = owned.get();
        controller.setReadingTasks(std::move(owned));
        auto* panel = new needBackupPasswordPanel;
        // The panel's view is what the unlock controller below watches and what the tests type
        // into and click.
        controller.myMainwindowView()->setPanel(mainwindowView::kNeedBackupPassword, panel);
        view = panel->view();
        unlock = new backupUnlockController(controller, view);
        // The window is shown at a fixed size so the grab test has real geometry to measure.
        controller.window()->resize(1100, 700);
        controller.window()->show();
    }
    // Clears the UI lock, which a successful unlock leaves held by the reading task.
    void TearDown() override { controller.setDontClick(false); }

    // A backup folder written by the generator, listed in the model and selected in the
    // history as a backup-folder row; the password panel shown for it.
    iTunesBackupInfoPtr open(BackupGenerator::Layout layout, BackupGenerator::Derivation derivation,
                             const char* statusVersion, quint64 statedRounds = 0) {
        // Each call gets a new folder, backup1/, backup2/ and so on, so the table-driven test can
        // open several backups in one run.
        const QString path = folder.path() + QStringLiteral("/backup%1/").arg(++backups);
        BackupGenerator generator(layout, derivation, kPassword);
        generator.setStatedIterations(0, statedRounds);
        generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
        // A null statusVersion removes the key rather than leaving it empty; the derivation test
        // relies on that "none" case.
        if (statusVersion)
            generator.statusPlist().insert(QStringLiteral("Version"), QString::fromLatin1(statusVersion));
        else
            generator.statusPlist().remove(QStringLiteral("Version"));
        EXPECT_TRUE(generator.write(path));
        historyModeliTunes* model = controller.myHistoryModeliTunes();
        // The model must list the backup before the history row is added, since the returned info
        // is looked up from the model by the same path.
        model->readiTunesBackup(path, QStringLiteral("0"));
        auto* list = dynamic_cast<historyIndexList*>(controller.myHistoryIndexController());
        list->controller().addHistoryIndexiTunes(
            {{path, QVariantMap{{QStringLiteral("alias"), QStringLiteral("Ann")}}}});
        list->reloadData();
        // The row is found by its sort key, "2-" followed by the folder path.
        list->selectRow(list->historyCellsSort().indexOf(QStringLiteral("2-") + path));
        EXPECT_EQ(controller.getCurrentSource(), 7u);
        controller.myMainwindowView()->showNeedBackupPasswordView();
        // Null when the model did not list the folder; callers ASSERT on it.
        return model->backups().value(path);
    }
    void type(const QByteArray& text) {
        // Clears first, so each call replaces the entry text instead of appending to it.
        view->backupPassword()->clear();
        QTest::keyClicks(view->backupPassword(), QString::fromUtf8(text));
    }
    bool clickAndWait() {
        view->backupUnlockButton()->click();
        // Gives pumpUntil's result, which tests ASSERT on before reading the outcome.
        return pumpUntil([this] { return unlock->workerEnded(); });
    }

    QTemporaryDir folder;
    mainwindowController controller;
    UnlockRecordingTasks* tasks = nullptr;
    needBackupPasswordView* view = nullptr;
    backupUnlockController* unlock = nullptr;
    int backups = 0;
};

// The initial request ends in a full stop; an empty entry leaves the lock untaken and the button
// text unchanged.
TEST_F(PasswordPanel, EmptyEntryOrTheUiLockMakeTheClickDoNothing) {
    open(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::SHA256, "3.3");
    EXPECT_EQ(view->notification(),
              QStringLiteral(
                  "Backup Password Required.\r\rPlease enter the password when you backup this iDevice"));
    view->backupUnlockButton()->click();
    EXPECT_FALSE(controller.dontClick());
    EXPECT_EQ(view->backupUnlockButton()->text(), QStringLiteral("OK"));

    type(kPassword);
    // With the lock held the click starts nothing: the worker counts as ended and no reading
    // begins.
    controller.setDontClick(true);
    view->backupUnlockButton()->click();
    EXPECT_EQ(view->backupUnlockButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(unlock->workerEnded());
    EXPECT_FALSE(tasks->started);
}

TEST_F(PasswordPanel, AKeybagAskingForTooManyRoundsIsRefusedWithItsOwnText) {
    // 2^31 - 1 rounds of the first derivation would take half an hour before the password
    // is checked.
    const iTunesBackupInfoPtr info =
        open(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::SHA256, "3.3", 2147483647);
    ASSERT_TRUE(info);
    type(kPassword);
    ASSERT_TRUE(clickAndWait());
    // The refusal has its own text, the lock is released and the backup stays at state 2, the same
    // state a wrong password leaves.
    EXPECT_EQ(view->notification(), QString::fromLatin1(historyModeliTunes::kTooManyRoundsText));
    EXPECT_FALSE(controller.dontClick());
    EXPECT_EQ(info->isEncrypted(), 2u);
    EXPECT_FALSE(tasks->started);
}

TEST_F(PasswordPanel, AWrongPasswordAsksAgainAndTheRightOneStartsTheReading) {
    const iTunesBackupInfoPtr info =
        open(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::SHA256, "3.3");
    ASSERT_TRUE(info);
    type("wrong");
    view->backupUnlockButton()->click();
    // Right after the click, before the worker ends, the button and entry are disabled and the
    // lock is held.
    EXPECT_EQ(view->backupUnlockButton()->text(), QStringLiteral("Checking Password..."));
    EXPECT_FALSE(view->backupUnlockButton()->isEnabled());
    EXPECT_FALSE(view->backupPassword()->isEnabled());
    EXPECT_TRUE(controller.dontClick());
    ASSERT_TRUE(pumpUntil([this] { return unlock->workerEnded(); }));
    EXPECT_EQ(view->notification(), QStringLiteral("Password Error, Please Retry!"));
    EXPECT_FALSE(controller.dontClick());
    // The wrong password stays in the entry for editing, and the button is usable again.
    EXPECT_EQ(view->backupPassword()->text(), QStringLiteral("wrong"));
    EXPECT_EQ(view->backupUnlockButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(view->backupUnlockButton()->isEnabled());
    EXPECT_EQ(info->isEncrypted(), 2u);

    // Typing after the error shows the request without its full stop.
    QTest::keyClicks(view->backupPassword(), QStringLiteral("x"));
    EXPECT_EQ(
        view->notification(),
        QStringLiteral("Backup Password Required\r\rPlease enter the password when you backup this iDevice"));

    type(kPassword);
    ASSERT_TRUE(clickAndWait());
    // Success moves the backup to state 3 and starts the reading with the same info object and
    // type 7; Manifest.db backups also leave a decrypted manifest on disk.
    EXPECT_EQ(info->isEncrypted(), 3u);
    EXPECT_EQ(tasks->started.get(), info.get());
    EXPECT_EQ(tasks->panelType, 7u);
    EXPECT_TRUE(QFile::exists(controller.myHistoryModeliTunes()->decryptedManifestPath(info->filepath())));
    // The reading task takes the lock over; the typed password is gone from the entry.
    EXPECT_TRUE(controller.dontClick());
    EXPECT_TRUE(view->backupPassword()->text().isEmpty());
}

TEST_F(PasswordPanel, StatusVersionChoosesTheDerivation) {
    using D = BackupGenerator::Derivation;
    struct Case {
        D derivation;
        const char* statusVersion;
        bool unlocks;
    };
    // 2.4 and 3.0 take the older derivation, 3.3 and none the newer: a backup made with the
    // other one does not open.
    const Case cases[] = {{D::SHA1, "2.4", true},     {D::SHA1, "3.0", true},  {D::SHA256, "3.3", true},
                          {D::SHA256, nullptr, true}, {D::SHA1, "3.3", false}, {D::SHA1, nullptr, false},
                          {D::SHA256, "3.0", false}};
    // Each case opens a new backup folder and tries the right password on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.statusVersion ? c.statusVersion : "none") +
                     (c.derivation == D::SHA1 ? " older" : " newer"));
        const iTunesBackupInfoPtr info =
            open(BackupGenerator::Layout::ManifestDB, c.derivation, c.statusVersion);
        ASSERT_TRUE(info);
        type(kPassword);
        ASSERT_TRUE(clickAndWait());
        EXPECT_EQ(info->isEncrypted(), c.unlocks ? 3u : 2u);
        // A successful unlock leaves the lock held, and a held lock turns the next click into a
        // no-op, so it is cleared before the next case.
        controller.setDontClick(false);
    }
}

// The MBDB layout with the older derivation unlocks and starts reading, but writes no decrypted
// manifest.
TEST_F(PasswordPanel, AnOlderLayoutUnlocksWithoutADecryptedManifest) {
    const iTunesBackupInfoPtr info =
        open(BackupGenerator::Layout::MBDB, BackupGenerator::Derivation::SHA1, "2.4");
    ASSERT_TRUE(info);
    type(kPassword);
    ASSERT_TRUE(clickAndWait());
    EXPECT_EQ(info->isEncrypted(), 3u);
    EXPECT_FALSE(QFile::exists(controller.myHistoryModeliTunes()->decryptedManifestPath(info->filepath())));
    EXPECT_EQ(tasks->started.get(), info.get());
}

TEST_F(PasswordPanel, ABackupThatIsNotLockedGivesTheButtonAndTheLockBack) {
    const iTunesBackupInfoPtr info =
        open(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::None, "3.3");
    ASSERT_TRUE(info);
    type(kPassword);
    ASSERT_TRUE(clickAndWait());
    // A backup that is not locked gets the button and lock back, and no reading starts.
    EXPECT_FALSE(controller.dontClick());
    EXPECT_EQ(view->backupUnlockButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(view->backupUnlockButton()->isEnabled());
    EXPECT_FALSE(tasks->started);
}

TEST_F(PasswordPanel, ClearButtonAndGrab) {
    open(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::SHA256, "3.3");
    type("secret");
    // The clear button empties the entry; the text is typed again for the grab.
    view->backupPasswordClearButton()->click();
    EXPECT_TRUE(view->backupPassword()->text().isEmpty());
    type("secret");

    const QImage grab = controller.window()->grab().toImage();
    ASSERT_FALSE(grab.isNull());
    // The grab goes to PAVRONDEL_GRAB_DIR when set, else to the test's temporary folder.
    const QString out = qEnvironmentVariable("PAVRONDEL_GRAB_DIR", folder.path());
    EXPECT_TRUE(grab.save(out + QStringLiteral("/password-panel.png")));
    // The entry shows bullets, never the password itself, and the panel fills the right area.
    EXPECT_NE(view->backupPassword()->displayText(), QStringLiteral("secret"));
    EXPECT_TRUE(view->isVisible());
    EXPECT_GT(view->width(), 700);
    // The padlock is drawn in the panel's colour at its centre column.
    const QImage panel = view->grab().toImage();
    // The sampled pixel must lean blue, with blue above red by less than 120.
    const QColor padlock = panel.pixelColor(view->width() / 2 - 20, 90 + 45);
    EXPECT_LT(padlock.blue() - padlock.red(), 120);
    EXPECT_GT(padlock.blue(), padlock.red());
}

TEST(PasswordPanelWiring, TheApplicationInstallsThePanel) {
    PellomarixAppWiring wiring;  // outlives the controller, as in the application
    mainwindowController controller;
    // install must put a needBackupPasswordPanel in the main view as its password view.
    wiring.install(controller);
    EXPECT_TRUE(
        dynamic_cast<needBackupPasswordPanel*>(controller.myMainwindowView()->myNeedBackupPasswordView()));
}

}  // namespace
