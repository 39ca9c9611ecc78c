/*
 * Drives the options panel inside the main window, with an options controller attached and the
 * panel's outside calls replaced by test seams. The mode switch, the connection status and opened
 * links are routed through fixture fields, so the tests can set the network state and see links
 * without opening them. Tests click controls and read back the stored settings and user defaults,
 * check which boxes and buttons show for each stored state, follow the privacy note and update
 * check through their modes, and save images of each mode. SetUp clears every setting and default
 * involved, so each test starts from unset values.
 */
#include "controls/radioSegmentedControl.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/optionsController.h"
#include "mainwindow/regView.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>

namespace {

// Every setting a control writes or the panel reads, cleared to an empty QVariant in SetUp so
// values from other tests or real use do not leak in.
const QStringList kOptionKeys = {"CONST_DEFAULTTHEME_IOSSMS",
                                 "CONST_CURRENTTHEME_IOSSMS",
                                 "CONST_DEFAULTTHEME_IOSWHATSAPP",
                                 "CONST_CURRENTTHEME_IOSWHATSAPP",
                                 "CONST_DEFAULTTHEME_ANDROIDWHATSAPP",
                                 "CONST_CURRENTTHEME_ANDROIDWHATSAPP",
                                 "NSNumber_SHOWINFO_DATE",
                                 "NSNumber_SHOWINFO_SENDER",
                                 "CONST_DEFAULTTHREADUNDER",
                                 "CONST_IgnoreMMS",
                                 "NSNumber_READ_DELETEDMESSAGE",
                                 "CONST_BACKUPMODE",
                                 "CONST_FastBackupDir",
                                 "CONST_iTunesBackupSymLinkStatus",
                                 "CONST_iTunesBackupSymLinkTargetDir",
                                 "CheckUpdateAppURL",
                                 regView::kPrivacyHostKey};
// User defaults removed in SetUp; removing the privacy note version lets
// showPrivacyNoteOnFirstStart report a first start.
const QStringList kDefaultKeys = {"SHOWINFO_DATE", "SHOWINFO_SENDER", "CONST_BACKUPMODE",
                                  "CONST_PrivacyNoteVersion"};

// The static temporary folder is created on the first call and kept until the program ends;
// setting PAVRONDEL_GRAB_DIR keeps the images in a chosen folder instead.
QString grabPath(const QString& name) {
    static QTemporaryDir temp;
    const QString dir = qEnvironmentVariableIsSet("PAVRONDEL_GRAB_DIR")
                            ? qEnvironmentVariable("PAVRONDEL_GRAB_DIR")
                            : temp.path();
    return dir + QLatin1Char('/') + name;
}

// Read straight from the shared controller, so a test sees exactly what a control stored.
QVariant var(const char* key) { return commonController::sharedInstance().getVar(QString::fromLatin1(key)); }
QVariant userDefault(const char* key) { return UserDefaults::standard().value(QString::fromLatin1(key)); }

class OptionsPanel : public ::testing::Test {
protected:
    // The panel is placed in the view under kReg before the options controller is attached; the
    // controller's pointer is not kept, and tests see it only through what the controls write.
    void SetUp() override {
        for (const QString& key : kOptionKeys) commonController::sharedInstance().setVar(key, QVariant());
        for (const QString& key : kDefaultKeys) UserDefaults::standard().remove(key);
        view = controller.myMainwindowView();
        panel = new regView;
        view->setPanel(mainwindowView::kReg, panel);
        new optionsController(panel, panel);
        // Mode changes go back through the view, the connection status comes from a field a test
        // can change, and URLs are recorded instead of opened.
        panel->setShowRegView([this](qint64 mode) { view->showRegView(quint64(mode)); });
        panel->setConnectionStatus([this] { return connectionStatus; });
        panel->setUrlOpener([this](const QUrl& url) { opened.append(url); });
        controller.window()->resize(1100, 700);
    }

    mainwindowController controller;
    mainwindowView* view = nullptr;
    regView* panel = nullptr;
    // Starts at 1; the update test sets 2 to see the result kept back while the panel is in mode
    // 4.
    qint64 connectionStatus = 1;
    QList<QUrl> opened;
};

// Cases run in order on one panel, so each one starts from what the last left. For example, ignore
// MMS off is a second click on the same box, and automatic for messages keeps the current value 1
// written by theme 2. Theme segments store values in reverse: segment 1 stores 2, segment 2 stores
// 1, and segment 0 stores 0.
TEST_F(OptionsPanel, EachControlWritesItsOptions) {
    view->showRegView(4);
    struct Case {
        const char* name;
        std::function<void(regView&)> act;
        std::vector<std::pair<const char*, QVariant>> settings;
        std::vector<std::pair<const char*, QVariant>> defaults;
    };
    const std::vector<Case> cases = {
        {"messages theme 1",
         [](regView& p) { p.iOSSMSThemeSelect()->click(1); },
         {{"CONST_DEFAULTTHEME_IOSSMS", "2"}, {"CONST_CURRENTTHEME_IOSSMS", "2"}},
         {}},
        {"messages theme 2",
         [](regView& p) { p.iOSSMSThemeSelect()->click(2); },
         {{"CONST_DEFAULTTHEME_IOSSMS", "1"}, {"CONST_CURRENTTHEME_IOSSMS", "1"}},
         {}},
        {"messages theme automatic keeps current",
         [](regView& p) { p.iOSSMSThemeSelect()->click(0); },
         {{"CONST_DEFAULTTHEME_IOSSMS", "0"}, {"CONST_CURRENTTHEME_IOSSMS", "1"}},
         {}},
        {"iPhone WhatsApp automatic",
         [](regView& p) { p.iOSWhatsAppThemeSelect()->click(0); },
         {{"CONST_DEFAULTTHEME_IOSWHATSAPP", "0"}, {"CONST_CURRENTTHEME_IOSWHATSAPP", "2"}},
         {}},
        {"Android WhatsApp 2",
         [](regView& p) { p.androidWhatsAppThemeSelect()->click(2); },
         {{"CONST_DEFAULTTHEME_ANDROIDWHATSAPP", "1"}, {"CONST_CURRENTTHEME_ANDROIDWHATSAPP", "1"}},
         {}},
        {"date short",
         [](regView& p) { p.dateInfoSelect()->click(1); },
         {{"NSNumber_SHOWINFO_DATE", 1}},
         {{"SHOWINFO_DATE", 1}}},
        {"sender long",
         [](regView& p) { p.senderInfoSelect()->click(0); },
         {{"NSNumber_SHOWINFO_SENDER", 2}},
         {{"SHOWINFO_SENDER", 2}}},
        {"sender off",
         [](regView& p) { p.showSenderInfo()->click(); },
         {{"NSNumber_SHOWINFO_SENDER", 0}},
         {{"SHOWINFO_SENDER", 0}}},
        {"grouping 2",
         [](regView& p) { p.threadUnderSelect()->click(2); },
         {{"CONST_DEFAULTTHREADUNDER", "2"}},
         {}},
        {"grouping 1",
         [](regView& p) { p.threadUnderSelect()->click(1); },
         {{"CONST_DEFAULTTHREADUNDER", "1"}},
         {}},
        {"ignore MMS on",
         [](regView& p) { p.checkboxIgnoreAllMMS()->click(); },
         {{"CONST_IgnoreMMS", "1"}},
         {}},
        {"ignore MMS off",
         [](regView& p) { p.checkboxIgnoreAllMMS()->click(); },
         {{"CONST_IgnoreMMS", "0"}},
         {}},
        {"read deleted on",
         [](regView& p) { p.checkboxReadDeletedMessage()->click(); },
         {{"NSNumber_READ_DELETEDMESSAGE", true}},
         {}},
        {"full backup",
         [](regView& p) { p.backupModeSelect()->click(1); },
         {{"CONST_BACKUPMODE", "0"}},
         {{"CONST_BACKUPMODE", "0"}}},
        {"fast backup",
         [](regView& p) { p.backupModeSelect()->click(0); },
         {{"CONST_BACKUPMODE", "1"}},
         {{"CONST_BACKUPMODE", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(*panel);
        // Compared as strings so a stored "2" and a number 2 count as equal.
        for (const auto& [key, value] : c.settings) EXPECT_EQ(var(key).toString(), value.toString()) << key;
        for (const auto& [key, value] : c.defaults)
            EXPECT_EQ(userDefault(key).toString(), value.toString()) << key;
    }
    // The radio dots follow the choice, and the backup mode shows its own folder box.
    const QImage blue = commonController::sharedInstance().getResourceByName("bluedot", "png");
    // The last grouping case picked segment 1, so only that segment carries the blue dot.
    EXPECT_EQ(panel->threadUnderSelect()->imageForSegment(1), blue);
    EXPECT_NE(panel->threadUnderSelect()->imageForSegment(0), blue);
    // Segment 1 stores backup mode 0 and shows the full backup folder box.
    panel->backupModeSelect()->click(1);
    EXPECT_FALSE(panel->boxBackupModeFull()->isHidden());
    EXPECT_TRUE(panel->boxBackupModeFast()->isHidden());
}

// With the settings cleared, the date line starts on with segment 0. Turning it off hides the
// choice and writes 0 to both stores, and the next opening reads that back; a sender value of 1
// opens on segment 1.
TEST_F(OptionsPanel, DateLineDefaultsOnAndTurningItOffHidesTheChoice) {
    view->showRegView(4);
    EXPECT_TRUE(panel->showDateInfo()->isChecked());
    EXPECT_FALSE(panel->dateInfoSelect()->isHidden());
    EXPECT_EQ(panel->dateInfoSelect()->selectedSegment(), 0);
    EXPECT_EQ(panel->showDateInfo()->text(), QStringLiteral("Display Date Field on every message"));
    panel->showDateInfo()->click();
    EXPECT_TRUE(panel->dateInfoSelect()->isHidden());
    EXPECT_EQ(var("NSNumber_SHOWINFO_DATE").toLongLong(), 0);
    EXPECT_EQ(userDefault("SHOWINFO_DATE").toLongLong(), 0);
    // Read back on the next opening.
    view->showRegView(4);
    EXPECT_FALSE(panel->showDateInfo()->isChecked());
    commonController::sharedInstance().setVar("NSNumber_SHOWINFO_SENDER", 1);
    view->showRegView(4);
    EXPECT_EQ(panel->senderInfoSelect()->selectedSegment(), 1);
}

// Reopening mode 4 resets to the Common tab. The Common box starts 4 points above the tab
// control's bottom edge, so the two overlap.
TEST_F(OptionsPanel, SecondOpeningStartsOnTheCommonTab) {
    view->showRegView(4);
    panel->optionsSelect()->click(1);
    EXPECT_TRUE(panel->box4Common()->isHidden());
    EXPECT_FALSE(panel->box4Android()->isHidden());
    EXPECT_TRUE(panel->box4iOS()->isHidden());
    view->showRegView(4);
    EXPECT_FALSE(panel->box4Common()->isHidden());
    EXPECT_TRUE(panel->box4Android()->isHidden());
    EXPECT_EQ(panel->optionsSelect()->selectedSegment(), 0);
    EXPECT_EQ(panel->optionsSelect()->labelForSegment(1), QStringLiteral("Android"));
    EXPECT_EQ(panel->optionsSelect()->y(), 30);
    EXPECT_EQ(panel->box4Common()->y(), 30 + panel->optionsSelect()->height() - 4);
}

TEST_F(OptionsPanel, FolderBoxes) {
    // Padded with x to exactly 44 characters; this length is shown whole, while 45 characters show
    // the first 44 followed by an ellipsis, and an empty path stays empty.
    const QString path44 = QStringLiteral("/home/someone/backups/fast/").leftJustified(44, QLatin1Char('x'));
    for (const auto& [path, shown] : std::vector<std::pair<QString, QString>>{
             {path44, path44}, {path44 + "y", path44 + "..."}, {QString(), QString()}}) {
        commonController::sharedInstance().setVar("CONST_FastBackupDir", path);
        panel->showCustomizeFastBackup(false);
        EXPECT_EQ(panel->textCustomizeFastBackup1Value()->text(), shown);
    }
    EXPECT_TRUE(panel->textCustomizeFastBackup1Value()->font().underline());

    struct Case {
        qint64 state;
        bool flag;
        bool checked, chooser;
        QString key, line;
    };
    // Status 0 means checked with chooser, 1 unchecked, 2 with the flag checked yet describing the
    // default folder, and 3 a warning with no chooser. The target folder shows only for 0 and 3.
    const std::vector<Case> cases = {
        {0, false, true, true, "Description:", "1. Your iPhone backups are now in a customized folder"},
        {1, false, false, false, "Description:", "1. Your iPhone backups are now in the default folder"},
        {2, true, true, true, "Description:", "1. Your iPhone backups are now in the default folder"},
        {3, false, true, false, "Warning:", "1. Your customized iPhone backup location is not accessible"},
    };
    commonController::sharedInstance().setVar("CONST_iTunesBackupSymLinkTargetDir", "/mnt/elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        commonController::sharedInstance().setVar("CONST_iTunesBackupSymLinkStatus", c.state);
        panel->showCustomizeFullBackup(c.flag);
        EXPECT_EQ(panel->checkboxCustomizeBackupDirFullBackup()->isChecked(), c.checked);
        EXPECT_EQ(!panel->buttonCustomizeBackupDirFullBackup()->isHidden(), c.chooser);
        EXPECT_EQ(panel->textCustomizeFullBackup2Key()->text(), c.key);
        EXPECT_EQ(panel->textCustomizeFullBackup2Value1()->text(), c.line);
        EXPECT_EQ(panel->textCustomizeFullBackup1Value()->text().startsWith("/mnt/"),
                  c.state == 0 || c.state == 3);
    }
    // A status outside these cases shows no folder and a warning.
    commonController::sharedInstance().setVar("CONST_iTunesBackupSymLinkStatus", 7);
    panel->showCustomizeFullBackup(false);
    EXPECT_EQ(panel->textCustomizeFullBackup1Value()->text(), QString());
    EXPECT_EQ(panel->textCustomizeFullBackup2Key()->text(), QStringLiteral("Warning:"));
}

// A first start shows mode 5 with the note box and records version 1, and later starts do not.
// While the controller is locked, both clicks leave mode 4 unchanged. The details button uses the
// default host while the host setting is empty.
TEST_F(OptionsPanel, PrivacyNote) {
    EXPECT_TRUE(controller.showPrivacyNoteOnFirstStart());
    EXPECT_EQ(panel->mode(), 5);
    EXPECT_FALSE(panel->box6()->isHidden());
    EXPECT_EQ(userDefault("CONST_PrivacyNoteVersion").toLongLong(), 1);
    view->showRegView(4);
    EXPECT_FALSE(controller.showPrivacyNoteOnFirstStart());
    EXPECT_EQ(panel->mode(), 4);
    controller.setDontClick(true);
    controller.privacyPolicyClick();
    controller.registerAndOptionClick();
    EXPECT_EQ(panel->mode(), 4);
    controller.setDontClick(false);
    controller.privacyPolicyClick();
    EXPECT_EQ(panel->mode(), 5);
    EXPECT_TRUE(panel->box4Common()->isHidden());

    panel->privacyDetailsButton()->click();
    commonController::sharedInstance().setVar(regView::kPrivacyHostKey, "privacy.example.org");
    panel->privacyDetailsButton()->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl("https://" + regView::kDefaultPrivacyHost + "/privacypolicy.html"));
    EXPECT_EQ(opened[1], QUrl("https://privacy.example.org/privacypolicy.html"));
}

// A current source of 0 means no history row is selected, so the panel shows no close button.
TEST_F(OptionsPanel, NoCloseButtonWhileNoHistoryRowIsSelected) {
    ASSERT_EQ(controller.getCurrentSource(), 0u);
    view->showRegView(4);
    EXPECT_TRUE(panel->buttonClose()->isHidden());
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kReg);
}

// The check starts in state 1 with the progress indicator shown. Result 3 turns each <br/> into a
// CR LF pair and hides the button and indicator. With connection status 2 the result does not
// switch the panel from mode 4; after the index view, result 2 gives mode 3 with the info button.
TEST_F(OptionsPanel, UpdateResultStates) {
    EXPECT_EQ(panel->checkUpdateState(), 1);
    EXPECT_TRUE(panel->infoButton()->isHidden());
    EXPECT_FALSE(panel->checkForUpdate()->isHidden());
    EXPECT_FALSE(panel->loadPageProgressIndicator()->isHidden());
    panel->updateCheckUpdateResult(3, QStringLiteral("Message"), QStringLiteral("One.<br/>Two."));
    EXPECT_EQ(panel->infoContent()->text(), QStringLiteral("One.\r\nTwo."));
    EXPECT_TRUE(panel->infoButton()->isHidden());
    EXPECT_TRUE(panel->checkForUpdate()->isHidden());
    EXPECT_TRUE(panel->loadPageProgressIndicator()->isHidden());
    EXPECT_FALSE(panel->infoTitle()->isHidden());

    connectionStatus = 2;
    view->showRegView(4);
    panel->showCheckUpdateResult();
    EXPECT_EQ(panel->mode(), 4);
    connectionStatus = 1;
    view->showIndexView();
    panel->updateCheckUpdateResult(2, QStringLiteral("Version 2"), QStringLiteral("Better"));
    panel->showCheckUpdateResult();
    EXPECT_EQ(panel->mode(), 3);
    EXPECT_FALSE(panel->infoButton()->isHidden());

    // No link is opened while the update URL setting is empty.
    panel->infoButton()->click();
    EXPECT_TRUE(opened.isEmpty());
    commonController::sharedInstance().setVar("CheckUpdateAppURL", "https://example.org/new.deb");
    panel->infoButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("https://example.org/new.deb"));
}

TEST_F(OptionsPanel, GrabsOfTheThreeModes) {
    controller.window()->show();
    panel->updateCheckUpdateResult(2, QStringLiteral("Pavrondel 2.0 is available"),
                                   QStringLiteral("Faster search.<br/>New export formats."));
    // Each mode is drawn in the shown window; a failed save stops the test.
    for (qint64 mode : {3, 4, 5}) {
        view->showRegView(quint64(mode));
        const QImage image = controller.window()->grab().toImage();
        ASSERT_TRUE(image.save(grabPath(QStringLiteral("options-mode%1.png").arg(mode))));
    }
    // The iPhone box, which no tab shows, drawn on its own.
    view->showRegView(4);
    // Selecting tab 1 and then handling the click hides the iPhone box again for the tabs, so it
    // is drawn while it is briefly shown.
    panel->optionsSelect()->setSelectedSegment(1);
    panel->box4iOS()->show();
    panel->optionsSelectClick();
    ASSERT_TRUE(panel->box4iOS()->grab().toImage().save(grabPath(QStringLiteral("options-iphone-box.png"))));
    // With the settings cleared, the panel opens with the fast backup box shown and reading
    // deleted messages checked.
    EXPECT_FALSE(panel->boxBackupModeFast()->isHidden());
    EXPECT_EQ(panel->checkboxReadDeletedMessage()->isChecked(), true);
}

}  // namespace
