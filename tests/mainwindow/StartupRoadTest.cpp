/*
 * Tests the start of mainwindowController. It checks that user defaults are copied into
 * commonController settings, how the fast-backup folder is chosen, that the privacy note is shown
 * once, that the full-disk-access guide appears when backups are unreadable, the order of traced
 * steps, and the update check's payload. The fixture clears both stores and the fastbackup folder
 * before each test. start() installs the trace, readability and update-sender hooks before
 * initAfterLaunching, so the whole start is recorded. TearDown clears the static Android link and
 * version readings so no test leaves them set for the next. A last test pins hostProcessorInfo's
 * codes.
 */
#include "MainWindowFixture.h"

#include "controls/smsPanelView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/placeholderPanelView.h"
#include "mainwindow/regView.h"
#include "model/commonController.h"
#include "platform/DataFolder.h"
#include "platform/HostProcessor.h"
#include "platform/UserDefaults.h"
#include "platform/VersionString.h"
#include "support/BackgroundWork.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace {

// Keys SetUp clears in the user defaults; kSettingsKeys are their settings counterparts. The two
// SHOWINFO keys carry an NSNumber_ prefix there, and the settings list also holds the keys a start
// writes on its own.
const QStringList kUserKeys = {"SHOWINFO_SENDER",    "SHOWINFO_DATE",    "SettingsInRegistry",
                               "PKRVKeyInRegistry",  "CONST_BACKUPMODE", "CONST_PrivacyNoteVersion",
                               "CONST_FastBackupDir"};
const QStringList kSettingsKeys = {"NSNumber_SHOWINFO_SENDER",
                                   "NSNumber_SHOWINFO_DATE",
                                   "SettingsInRegistry",
                                   "PKRVKeyInRegistry",
                                   "CONST_BACKUPMODE",
                                   "CONST_PrivacyNoteVersion",
                                   "CONST_FastBackupDir",
                                   "NSNumber_READ_DELETEDMESSAGE",
                                   "CONST_DEFAULTTHEME_IOSSMS",
                                   "CONST_DEFAULTTHEME_IOSWHATSAPP",
                                   "CONST_DEFAULTTHEME_ANDROIDWHATSAPP"};

// Reads the shared singleton; because it outlives every test, SetUp must reset the keys it holds.
QVariant setting(const QString& key) { return commonController::sharedInstance().getVar(key); }

// A fresh start: empty user defaults and settings, a recording of the start's steps and of
// the update check it sends.
class StartupRoad : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& key : kUserKeys) UserDefaults::standard().remove(key);
        UserDefaults::standard().sync();
        // An invalid QVariant is how these tests express a missing setting.
        for (const QString& key : kSettingsKeys) commonController::sharedInstance().setVar(key, QVariant());
        // Removed so tests can tell whether a start created it
        // (UserDefaultsGoIntoTheSettingsStore) or not (FastBackupFolderChoice).
        QDir(DataFolder::path() + QStringLiteral("fastbackup")).removeRecursively();
    }
    void TearDown() override {
        // The tests pass a stack FakeAndroidLink; resetting the static pointer keeps it from
        // outliving that object.
        mainwindowController::setAndroidLink(nullptr);
        setSystemVersionReadingsForTesting(nullptr);
    }

    // Makes and starts a controller; the readability flag answers `readable`.
    std::unique_ptr<mainwindowController> start(bool readable = true) {
        auto controller = std::make_unique<mainwindowController>();
        // Both recordings are cleared per start, so a second start in one test is judged on its
        // own trace.
        steps.clear();
        sent.reset();
        controller->setStartupTrace([this](const QString& step) { steps << step; });
        controller->setReadabilityCheck([readable] { return readable; });
        controller->setCheckUpdateSender([this](const QJsonObject& information) { sent = information; });
        controller->initAfterLaunching();
        return controller;
    }

    QStringList steps;
    // nullopt means the update check was never sent.
    std::optional<QJsonObject> sent;
};

}  // namespace

TEST_F(StartupRoad, UserDefaultsGoIntoTheSettingsStore) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QVariant>> defaults;
        std::vector<std::pair<const char*, QVariant>> settings;  // invalid: stays missing
        bool note;
    };
    // An invalid value in a case's settings list means the key must stay absent after the start.
    const QVariant missing;
    // A privacy note version that is absent, 0 or negative makes the start show the note; 1 skips
    // it.
    const std::vector<Case> cases = {
        {"empty",
         {},
         {{"NSNumber_SHOWINFO_SENDER", missing},
          {"NSNumber_SHOWINFO_DATE", missing},
          {"SettingsInRegistry", missing},
          {"CONST_BACKUPMODE", missing},
          {"CONST_PrivacyNoteVersion", missing}},
         true},
        {"every key",
         {{"SHOWINFO_SENDER", 1},
          {"SHOWINFO_DATE", 0},
          {"SettingsInRegistry", R"({"fastbackupiosversion":"17"})"},
          {"PKRVKeyInRegistry", R"({"k":"v"})"},
          {"CONST_BACKUPMODE", "0"},
          {"CONST_PrivacyNoteVersion", 1}},
         {{"NSNumber_SHOWINFO_SENDER", 1},
          {"NSNumber_SHOWINFO_DATE", 0},
          {"SettingsInRegistry", R"({"fastbackupiosversion":"17"})"},
          {"PKRVKeyInRegistry", R"({"k":"v"})"},
          {"CONST_BACKUPMODE", "0"},
          {"CONST_PrivacyNoteVersion", 1}},
         false},
        {"privacy note 0", {{"CONST_PrivacyNoteVersion", 0}}, {{"CONST_PrivacyNoteVersion", 0}}, true},
        {"privacy note negative",
         {{"CONST_PrivacyNoteVersion", -3}},
         {{"CONST_PrivacyNoteVersion", -3}},
         true},
        {"privacy note 1", {{"CONST_PrivacyNoteVersion", 1}}, {{"CONST_PrivacyNoteVersion", 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TEST_F calls SetUp once per test, not per loop pass, so each case resets the stores
        // itself.
        SetUp();
        for (const auto& [key, value] : c.defaults)
            UserDefaults::standard().setValue(QString::fromLatin1(key), value);
        UserDefaults::standard().sync();
        // Reloading after sync makes the start read what this case just wrote.
        UserDefaults::standard().reloadForTesting();
        // Set to true so the check below proves the start writes false.
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_READ_DELETEDMESSAGE"), true);
        FakeAndroidLink link;
        mainwindowController::setAndroidLink(&link);
        auto controller = start();

        for (const auto& [key, value] : c.settings) {
            const QVariant stored = setting(QString::fromLatin1(key));
            EXPECT_EQ(stored.isValid(), value.isValid()) << key;
            if (value.isValid()) {
                EXPECT_EQ(stored.toString(), value.toString()) << key;
            }
        }
        // The keys written at every start.
        EXPECT_EQ(setting(QStringLiteral("NSNumber_READ_DELETEDMESSAGE")).toBool(), false);
        for (const char* key : {"CONST_DEFAULTTHEME_IOSSMS", "CONST_DEFAULTTHEME_IOSWHATSAPP",
                                "CONST_DEFAULTTHEME_ANDROIDWHATSAPP"})
            EXPECT_EQ(setting(QString::fromLatin1(key)).toString(), QStringLiteral("0")) << key;
        // With nothing chosen, the start creates data/fastbackup/ and stores it in settings only,
        // never in the user defaults.
        const QString fast = DataFolder::path() + QStringLiteral("fastbackup/");
        EXPECT_EQ(setting(QStringLiteral("CONST_FastBackupDir")).toString(), fast);
        EXPECT_TRUE(QFileInfo(fast).isDir());
        EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("CONST_FastBackupDir")));

        // The note, over the Android guide, once; 1 is then in the user defaults only.
        mainwindowView* view = controller->myMainwindowView();
        // Only when the note is shown is the registration view current, with mode 5 and the
        // Android device view remembered behind it.
        EXPECT_EQ(steps.contains(QStringLiteral("privacynote")), c.note);
        EXPECT_EQ(view->currentRightViewType(), c.note ? mainwindowView::kReg : mainwindowView::kADeviceInfo);
        if (c.note) {
            EXPECT_EQ(view->previousRightViewType(), mainwindowView::kADeviceInfo);
            EXPECT_EQ(view->myRegView()->mode(), 5);
        }
        // Whether the note was shown or already at 1, the user defaults end at 1.
        UserDefaults::standard().reloadForTesting();
        EXPECT_EQ(UserDefaults::standard().value(QStringLiteral("CONST_PrivacyNoteVersion")).toLongLong(), 1);
        // The start opens the Android device listening exactly once.
        EXPECT_EQ(link.starts, 1);
        ASSERT_TRUE(sent.has_value());
    }
}

TEST_F(StartupRoad, TheNoteIsShownOnTheFirstStartOnly) {
    FakeAndroidLink link;
    mainwindowController::setAndroidLink(&link);
    {
        // The inner scope destroys the first controller before the second start.
        auto first = start();
        EXPECT_EQ(first->myMainwindowView()->currentRightViewType(), mainwindowView::kReg);
    }
    // Reload so the second start sees the 1 the first wrote.
    UserDefaults::standard().reloadForTesting();
    auto second = start();
    EXPECT_FALSE(steps.contains(QStringLiteral("privacynote")));
    EXPECT_EQ(second->myMainwindowView()->currentRightViewType(), mainwindowView::kADeviceInfo);
    EXPECT_EQ(setting(QStringLiteral("CONST_PrivacyNoteVersion")).toLongLong(), 1);
}

// An archive on the command line of a first start is read at once and would cover the note:
// the note is not recorded as seen then, and the next plain start shows it.
TEST_F(StartupRoad, AnArchiveOnTheFirstStartLeavesTheNoteForLater) {
    FakeAndroidLink link;
    mainwindowController::setAndroidLink(&link);
    QTemporaryDir dir;
    // Only a path in an empty temporary folder; no file is written there.
    const QString archive = dir.filePath(QStringLiteral("phone.pkra"));
    {
        PellomarixAppDelegate delegate;
        delegate.launch({archive});
        // The delegate launches asynchronously, so the test waits until it reports being launched.
        ASSERT_TRUE(waitFor([&delegate] { return delegate.launched(); }));
        mainwindowView* view = delegate.myMainwindowController()->myMainwindowView();
        EXPECT_NE(view->currentRightViewType(), mainwindowView::kReg);
        EXPECT_TRUE(view->myRegView()->isHidden());
        // The archive's reading runs on: it ends before the window it reports to goes.
        EXPECT_TRUE(BackgroundWork::finish());
    }
    UserDefaults::standard().reloadForTesting();
    // Nothing was recorded, so the next plain start must show the note.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("CONST_PrivacyNoteVersion")));

    auto next = start();
    EXPECT_TRUE(steps.contains(QStringLiteral("privacynote")));
    EXPECT_EQ(next->myMainwindowView()->currentRightViewType(), mainwindowView::kReg);
    UserDefaults::standard().reloadForTesting();
    EXPECT_EQ(UserDefaults::standard().value(QStringLiteral("CONST_PrivacyNoteVersion")).toLongLong(), 1);
}

// chooseFastBackupDir falls back to data + "fastbackup/" for a missing, empty, file or vanished
// path. An existing folder is kept, with a slash added if needed.
TEST_F(StartupRoad, FastBackupFolderChoice) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data/"));
    const QString folder = dir.filePath(QStringLiteral("chosen"));
    QDir().mkpath(folder);
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    const QString fallback = data + QStringLiteral("fastbackup/");
    const QString slashed = folder + QLatin1Char('/');
    struct Case {
        const char* name;
        QVariant userDefault;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"missing", QVariant(), fallback},
        {"empty", QString(), fallback},
        {"a file", file, fallback},
        {"a folder that is gone", dir.filePath(QStringLiteral("gone")), fallback},
        {"a folder without the slash", folder, slashed},
        {"a folder with it", slashed, slashed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mainwindowController::chooseFastBackupDir(c.userDefault, data), c.expected);
    }
    EXPECT_FALSE(QFileInfo::exists(fallback));  // choosing makes nothing

    // The start stores the choice (with its slash) and makes nothing new for it.
    UserDefaults::standard().setValue(QStringLiteral("CONST_FastBackupDir"), folder);
    auto controller = start();
    EXPECT_EQ(setting(QStringLiteral("CONST_FastBackupDir")).toString(), slashed);
    EXPECT_FALSE(QFileInfo::exists(DataFolder::path() + QStringLiteral("fastbackup")));
    EXPECT_EQ(UserDefaults::standard().value(QStringLiteral("CONST_FastBackupDir")).toString(), folder);
}

TEST_F(StartupRoad, UnreadableBackupFolderShowsOnlyTheGuide) {
    FakeAndroidLink link;
    mainwindowController::setAndroidLink(&link);
    // Unreadable: only the full-disk-access guide shows, and the link, update check and note
    // record are all skipped.
    auto controller = start(false);
    mainwindowView* view = controller->myMainwindowView();
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kFullDiskAccess);
    EXPECT_TRUE(view->myRegView()->isHidden());
    EXPECT_EQ(link.starts, 0);
    EXPECT_FALSE(sent.has_value());
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("CONST_PrivacyNoteVersion")));
    EXPECT_EQ(steps.constLast(), QStringLiteral("fulldiskaccess"));
    // The history list is filled all the same.
    EXPECT_TRUE(
        controller->myHistoryIndexController()->historyCellsSort().contains(QStringLiteral("4-adevice")));
}

TEST_F(StartupRoad, StepsInOrderWithTitlesMenuAndUpdateCheck) {
    // The third reading (12, 7, 1) is the one expected back as "d" in the payload.
    setSystemVersionReadingsForTesting([] { return SystemVersionReadings{{}, {}, {12, 7, 1}}; });
    // Version 1 already recorded, so the trace below has no "privacynote" step.
    UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
    FakeAndroidLink link;
    mainwindowController::setAndroidLink(&link);
    // Built by hand instead of with start(), because the options panel must be replaced before
    // initAfterLaunching; no readability hook is installed here.
    auto controller = std::make_unique<mainwindowController>();
    // The real options panel shows the update check's state; a stale state must go back to 1.
    auto* options = new regView;
    controller->myMainwindowView()->setPanel(mainwindowView::kReg, options);
    // A stale state of 3, so the check after the start proves it is reset to 1.
    options->updateCheckUpdateResult(3, QStringLiteral("Old"), QStringLiteral("Answer"));
    controller->setStartupTrace([this](const QString& step) { steps << step; });
    controller->setCheckUpdateSender([this](const QJsonObject& information) { sent = information; });
    controller->initAfterLaunching();

    // The exact trace; any reordering of the start's steps, or an added or dropped step, fails
    // this.
    EXPECT_EQ(steps, (QStringList{"title", "defaults", "menu", "backpanel", "sources", "updateThemes_iOSSMS",
                                  "updateThemes_iOSWhatsAppWABusiness",
                                  "updateThemes_AndroidWhatsAppWABusiness", "views", "history", "historylist",
                                  "guide", "startListenDevice", "updatecheckdisplay", "CheckUpdate"}));
    EXPECT_EQ(options->checkUpdateState(), 1);

    // The title must be the app name followed by three dot-separated numbers.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pavrondel \\d+\\.\\d+\\.\\d+$"))
                    .match(controller->window()->windowTitle())
                    .hasMatch())
        << controller->window()->windowTitle().toStdString();
    EXPECT_EQ(controller->menuMain()->title(), QStringLiteral("Pavrondel"));
    EXPECT_EQ(controller->menuItemAbout()->text(), QStringLiteral("About Pavrondel"));
    EXPECT_EQ(controller->menuItemHide()->text(), QStringLiteral("Hide Pavrondel"));
    EXPECT_EQ(controller->menuItemQuit()->text(), QStringLiteral("Quit Pavrondel"));
    EXPECT_EQ(controller->myMainwindowView()->segmentControlBackPanel()->panelType(), 1u);
    // Each reader built at start, for sources 1, 2, 5 and 6, reports the source it was built for.
    for (quint64 source : {1, 2, 5, 6}) EXPECT_EQ(controller->reader(source)->MessageSource(), source);

    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->value(QStringLiteral("d")).toString(), QStringLiteral("12.7.1"));
    // "e" and "f" must match this machine's processor type and subtype, read the same way the
    // start reads them.
    const HostProcessorInfo processor = hostProcessorInfo();
    EXPECT_EQ(sent->value(QStringLiteral("e")).toString(), QString::number(processor.type));
    EXPECT_EQ(sent->value(QStringLiteral("f")).toString(), QString::number(processor.subtype));
    EXPECT_EQ(sent->value(QStringLiteral("a")).toString(), QStringLiteral("1"));

    // Hide minimises the window.
    controller->window()->show();
    controller->menuItemHide()->trigger();
    EXPECT_TRUE(controller->window()->isMinimized());
}

// The codes per architecture are fixed here; an unknown architecture yields {0, 0}.
TEST(HostProcessor, CodesByArchitecture) {
    EXPECT_EQ(hostProcessorInfo(QStringLiteral("x86_64")), (HostProcessorInfo{16777223, 3}));
    EXPECT_EQ(hostProcessorInfo(QStringLiteral("arm64")), (HostProcessorInfo{16777228, 0}));
    EXPECT_EQ(hostProcessorInfo(QStringLiteral("i386")), (HostProcessorInfo{7, 3}));
    EXPECT_EQ(hostProcessorInfo(QStringLiteral("riscv64")), (HostProcessorInfo{0, 0}));
}
