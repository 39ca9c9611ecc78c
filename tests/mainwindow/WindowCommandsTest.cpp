/*
 * Drives the main window's commands directly on a mainwindowController, without a full launch, and
 * checks the settings, panels and views they change. The WindowCommands fixture installs recording
 * doubles first. These are FlickerArea for the conversation list and bubbles, RecordingPanels for
 * the list and save panels, a regView options panel with its optionsController, and an update
 * sender that does nothing. Only then does it call initAfterLaunching. Settings go through
 * commonController's shared store by way of the setting helpers, so several tests reset the keys
 * they change at their end or in TearDown. Table-driven tests run their cases in order on one
 * window, and some cases rely on the state the case before left.
 */
#include "MainWindowFixture.h"

#include "controls/radioSegmentedControl.h"
#include "mainwindow/conversationAreaStandIn.h"
#include "mainwindow/historyIndexList.h"
#include "mainwindow/listPanelsProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/optionsController.h"
#include "mainwindow/regView.h"
#include "mainwindow/rightPanelView.h"
#include "mainwindow/rightView.h"
#include "mainwindow/saveOptionPanelProtocol.h"
#include "model/commonController.h"
#include "panels/registerManager.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>

#include <vector>

namespace {

// Both helpers go through commonController's shared instance, the same store the controller's
// commands read and write, so a value set here is seen by the code under test.
QVariant setting(const char* key) {
    return commonController::sharedInstance().getVar(QString::fromLatin1(key));
}
void setSetting(const char* key, const QVariant& value) {
    commonController::sharedInstance().setVar(QString::fromLatin1(key), value);
}

// The conversation list and bubble table as the flicker sees them: rows of 61 points, a
// pressed row and a pressed bubble, with every press and redraw written down.
class FlickerArea : public conversationAreaStandIn {
public:
    // Rows are 61 points tall and the division truncates, so y = 122 gives row 2 and y = 10 gives
    // row 0; a negative x, or a row at or past rows, returns -1 for no row.
    qint64 indexRowAtPoint(const QPointF& point) const override {
        const qint64 row = qint64(point.y() / 61);
        return point.x() >= 0 && row >= 0 && row < rows ? row : -1;
    }
    qint64 pressedIndexRow() const override { return pressedRow; }
    void setPressedIndexRow(qint64 row) override { pressedRow = row; }
    // Every redraw request is appended, so a test can count the ticks that touched a row.
    void updateIndexRow(qint64 row) override { updated.append(row); }
    std::optional<quint64> bubbleCellKey(qint64 row) const override {
        // The key is the row plus 100, so cell 3 comes back as 103; rows outside 0 to rows - 1
        // have no key.
        return row >= 0 && row < rows ? std::optional<quint64>(quint64(row) + 100) : std::nullopt;
    }
    std::optional<quint64> pressedCellKey() const override { return pressedKey; }
    QString CurrentMessageRecordIndex() const override { return shownKey; }
    // Keeps the last pressed key, which may be empty to unpress, and logs each call's copy-panel
    // flag in order.
    void pressCellWithKey(std::optional<quint64> key, bool showCopyPanel) override {
        pressedKey = key;
        copyPanels.append(showCopyPanel);
    }

    // Shared by hit testing and bubbleCellKey, so both agree on which rows exist.
    qint64 rows = 5;
    // -1 means that no row is pressed.
    qint64 pressedRow = -1;
    QList<qint64> updated;
    std::optional<quint64> pressedKey;
    QList<bool> copyPanels;
    // What CurrentMessageRecordIndex reports as the conversation on screen; it stays empty until a
    // test sets it.
    QString shownKey;
};

// One object serves as both the list panels and the save-option panel, so calls to either land in
// a single ordered log.
class RecordingPanels : public listPanelsProtocol, public saveOptionPanelProtocol {
public:
    void showContactListView() override { calls << QStringLiteral("showContactList"); }
    void hideContactListView() override { calls << QStringLiteral("hideContactList"); }
    void hideSearchListView() override { calls << QStringLiteral("hideSearchList"); }
    // The bool is formatted as a number, so true logs save:1 and false logs save:0.
    void showSaveOptionView(bool print) override { calls << QStringLiteral("save:%1").arg(print); }
    QStringList calls;
};

// A started window with the options panel, no privacy note and no update check.
class WindowCommands : public ::testing::Test {
protected:
    // Order matters: the doubles and the options panel are installed before initAfterLaunching, so
    // the start-up it performs already sees them.
    void SetUp() override {
        UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
        controller.setCheckUpdateSender([](const QJsonObject&) {});
        // The controller takes ownership through the unique_ptr; area stays a borrowed pointer,
        // usable while controller lives.
        area = new FlickerArea;
        controller.setConversationArea(std::unique_ptr<conversationAreaProtocol>(area));
        view = controller.myMainwindowView();
        options = new regView;
        view->setPanel(mainwindowView::kReg, options);
        actions = new optionsController(options, options);
        // The restyle hook only counts its calls, which the theme-segment test compares per case.
        actions->setRestyleiOSSMS([this] { ++restyles; });
        controller.setListPanels(&panels);
        controller.setSaveOptionPanel(&panels);
        controller.initAfterLaunching();
        history = controller.myHistoryIndexController();
    }
    void TearDown() override {
        // Cleared after every test, so a flicker object or tick count left by a failing flicker
        // test cannot start the next test mid-run.
        setSetting("NSDictionary_SCROLL_TIMER_FLICKEROBJECT", QVariant());
        setSetting("NSNumber_SCROLL_TIMER_COUNT", QVariant());
    }

    // Declared first so that it is destroyed last, after the members that point into it.
    mainwindowController controller;
    FlickerArea* area = nullptr;
    mainwindowView* view = nullptr;
    regView* options = nullptr;
    optionsController* actions = nullptr;
    RecordingPanels panels;
    historyIndexControllerProtocol* history = nullptr;
    int restyles = 0;
};

}  // namespace

TEST_F(WindowCommands, ThemeSegmentsWriteTheDefaultAndCurrentKeys) {
    struct Case {
        const char* name;
        // A pointer to a regView getter, so one loop can click the segments of any of the three
        // theme controls.
        radioSegmentedControl* (regView::*control)() const;
        int segment;
        const char* defaultKey;
        const char* currentKey;
        const char* defaultValue;
        const char* currentValue;  // the current theme starts at "9"
        int restyles;
    };
    // Segment 1 stores 2 and segment 2 stores 1 in both keys. Segment 0 stores 0 as the default
    // and sets the current key to 2, except on the messages control, which leaves the preset 9.
    // Only the messages control fires the restyle hook, once per click.
    const std::vector<Case> cases = {
        {"messages 1", &regView::iOSSMSThemeSelect, 1, "CONST_DEFAULTTHEME_IOSSMS",
         "CONST_CURRENTTHEME_IOSSMS", "2", "2", 1},
        {"messages 2", &regView::iOSSMSThemeSelect, 2, "CONST_DEFAULTTHEME_IOSSMS",
         "CONST_CURRENTTHEME_IOSSMS", "1", "1", 1},
        {"messages auto", &regView::iOSSMSThemeSelect, 0, "CONST_DEFAULTTHEME_IOSSMS",
         "CONST_CURRENTTHEME_IOSSMS", "0", "9", 1},
        {"iPhone WhatsApp 1", &regView::iOSWhatsAppThemeSelect, 1, "CONST_DEFAULTTHEME_IOSWHATSAPP",
         "CONST_CURRENTTHEME_IOSWHATSAPP", "2", "2", 0},
        {"iPhone WhatsApp 2", &regView::iOSWhatsAppThemeSelect, 2, "CONST_DEFAULTTHEME_IOSWHATSAPP",
         "CONST_CURRENTTHEME_IOSWHATSAPP", "1", "1", 0},
        {"iPhone WhatsApp auto", &regView::iOSWhatsAppThemeSelect, 0, "CONST_DEFAULTTHEME_IOSWHATSAPP",
         "CONST_CURRENTTHEME_IOSWHATSAPP", "0", "2", 0},
        {"Android WhatsApp 1", &regView::androidWhatsAppThemeSelect, 1, "CONST_DEFAULTTHEME_ANDROIDWHATSAPP",
         "CONST_CURRENTTHEME_ANDROIDWHATSAPP", "2", "2", 0},
        {"Android WhatsApp auto", &regView::androidWhatsAppThemeSelect, 0,
         "CONST_DEFAULTTHEME_ANDROIDWHATSAPP", "CONST_CURRENTTHEME_ANDROIDWHATSAPP", "0", "2", 0},
    };
    // The options panel is opened once and reused by every case.
    view->showRegView(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Presetting the current key to 9 makes any write visible, and resetting restyles keeps
        // each case's count to its own click.
        setSetting(c.currentKey, QStringLiteral("9"));
        restyles = 0;
        (options->*c.control)()->click(c.segment);
        EXPECT_EQ(setting(c.defaultKey).toString(), QString::fromLatin1(c.defaultValue));
        EXPECT_EQ(setting(c.currentKey).toString(), QString::fromLatin1(c.currentValue));
        EXPECT_EQ(restyles, c.restyles);
    }
}

TEST_F(WindowCommands, DateAndSenderLinesGoToBothStores) {
    struct Case {
        const char* name;
        bool date;
        bool checked;
        int segment;
        qint64 value;
    };
    // value is what both stores must hold at the end: 2 for segment 0, 1 for segment 1, and 0
    // whenever the box is off, whatever the segment.
    const std::vector<Case> cases = {
        {"date long", true, true, 0, 2},     {"date short", true, true, 1, 1},
        {"date off", true, false, 1, 0},     {"sender long", false, true, 0, 2},
        {"sender short", false, true, 1, 1}, {"sender off", false, false, 0, 0},
    };
    view->showRegView(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCheckBox* box = c.date ? options->showDateInfo() : options->showSenderInfo();
        radioSegmentedControl* select = c.date ? options->dateInfoSelect() : options->senderInfoSelect();
        const char* key = c.date ? "NSNumber_SHOWINFO_DATE" : "NSNumber_SHOWINFO_SENDER";
        const QString userKey = c.date ? QStringLiteral("SHOWINFO_DATE") : QStringLiteral("SHOWINFO_SENDER");
        // The segment first (with the box on), then the box as the case has it.
        if (!box->isChecked()) box->click();
        select->click(c.segment);
        // While the box is still on, the store holds the segment's own value: in the sender off
        // case, segment 0 gives 2, which the box click below turns into 0.
        EXPECT_EQ(setting(key).toLongLong(), c.checked ? c.value : (c.segment == 0 ? 2 : 1));
        if (!c.checked) box->click();
        EXPECT_EQ(setting(key).toLongLong(), c.value);
        // The same value must also reach UserDefaults, under the shorter key.
        EXPECT_EQ(UserDefaults::standard().value(userKey).toLongLong(), c.value);
        // The segment control is hidden exactly while its box is off.
        EXPECT_EQ(select->isHidden(), !c.checked);
    }
}

TEST_F(WindowCommands, OneSettingOptions) {
    view->showRegView(4);
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* key;
        QVariant value;
    };
    // Each on case first clears its box with setChecked, which emits no clicked signal, then
    // clicks it. Each off case clicks once more, so it depends on the on case just before it
    // having left the box checked.
    const std::vector<Case> cases = {
        {"read deleted on",
         [this] {
             options->checkboxReadDeletedMessage()->setChecked(false);
             options->checkboxReadDeletedMessage()->click();
         },
         "NSNumber_READ_DELETEDMESSAGE", true},
        {"read deleted off", [this] { options->checkboxReadDeletedMessage()->click(); },
         "NSNumber_READ_DELETEDMESSAGE", false},
        {"ignore attachments on",
         [this] {
             options->checkboxIgnoreAllMMS()->setChecked(false);
             options->checkboxIgnoreAllMMS()->click();
         },
         "CONST_IgnoreMMS", "1"},
        {"ignore attachments off", [this] { options->checkboxIgnoreAllMMS()->click(); }, "CONST_IgnoreMMS",
         "0"},
        {"grouping 0", [this] { options->threadUnderSelect()->click(0); }, "CONST_DEFAULTTHREADUNDER", "0"},
        {"grouping 1", [this] { options->threadUnderSelect()->click(1); }, "CONST_DEFAULTTHREADUNDER", "1"},
        {"grouping 2", [this] { options->threadUnderSelect()->click(2); }, "CONST_DEFAULTTHREADUNDER", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // Compared as strings, so a stored bool true matches the expected true by its text, and
        // "1" matches "1".
        EXPECT_EQ(setting(c.key).toString(), c.value.toString());
    }
}

TEST(WindowCommandsClose, ClosingTheOptionsPanelRestoresThePreviousView) {
    struct Case {
        const char* name;
        std::function<void(mainwindowView&)> show;
        // The right-hand view type expected as the previous one once the options panel is open; -1
        // means that none was recorded.
        qint64 type;
    };
    const std::vector<Case> cases = {
        {"loader",
         [](mainwindowView& v) { v.showLoaderView(false, false, "Text", QString(), false, QString()); }, 0},
        {"conversation list", [](mainwindowView& v) { v.showIndexView(); }, 1},
        {"bubbles", [](mainwindowView& v) { v.showBubbleView(); }, 2},
        {"backup password", [](mainwindowView& v) { v.showNeedBackupPasswordView(); }, 3},
        {"trust guide", [](mainwindowView& v) { v.showTrustIDeviceView(2); }, 5},
        {"Full Disk Access guide", [](mainwindowView& v) { v.showFullDiskAccessView(); }, 6},
        {"Android guide", [](mainwindowView& v) { v.showADeviceInfoView(3); }, 7},
        {"Messenger guide", [](mainwindowView& v) { v.showFacebookView(); }, 8},
        {"nothing before", [](mainwindowView&) {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller for each case, so no case inherits the view history of the one
        // before.
        mainwindowController controller;
        mainwindowView& view = *controller.myMainwindowView();
        view.initViews();
        // Shown so that isVisible reflects the panels' own visibility rather than a hidden window.
        controller.window()->show();
        c.show(view);
        view.showRegView(4);
        view.showRegView(4);  // opened twice, it still closes to what it covered
        // On a mismatch, ASSERT ends the whole test, not only this case.
        ASSERT_EQ(view.previousRightViewType(), c.type);
        controller.registerAndOptionCloseClick();
        // With nothing recorded, closing has nowhere to go and the options panel stays on screen.
        if (c.type < 0) {
            EXPECT_TRUE(view.myRegView()->isVisible());
            EXPECT_EQ(view.currentRightViewType(), mainwindowView::kReg);
            continue;
        }
        EXPECT_FALSE(view.myRegView()->isVisible());
        // For the loader case only its visibility is checked, not the view type.
        if (c.type == 0) {
            EXPECT_TRUE(view.myLoaderView()->isVisible());
        } else {
            EXPECT_EQ(view.currentRightViewType(), c.type);
        }
        // The guides must come back in the modes they were opened with.
        if (c.type == 5) {
            EXPECT_EQ(view.myTrustiDeviceView()->mode(), 2);
        }
        if (c.type == 7) {
            EXPECT_EQ(view.myADeviceInfoView()->mode(), 3);
        }
    }
}

TEST_F(WindowCommands, DeletingTheSelectedArchiveRowAndAnother) {
    QTemporaryDir dir;
    QStringList paths;
    // Each archive exists on disk as an empty file; the temporary QFile closes it at the end of
    // the statement.
    for (const char* name : {"a.pkra", "b.pkra", "c.pkra"}) {
        paths << dir.filePath(QString::fromLatin1(name));
        QFile(paths.last()).open(QIODevice::WriteOnly);
        controller.myHistoryModelMorvax()->addToHistory(paths.last(), QString::fromLatin1(name),
                                                        QDateTime::currentDateTime());
    }
    // Switches the list to the archive history and builds its rows, whose keys are 3- followed by
    // the path.
    controller.showHistoryIndexMorvax(false);
    controller.showHistoryIndex();
    // Gives -1 when the path has no row, which is how a deletion is detected below.
    auto rowOf = [this](const QString& path) {
        return history->historyCellsSort().indexOf(QStringLiteral("3-") + path);
    };

    // The selected row's own delete button.
    history->selectRow(rowOf(paths[1]));
    history->setDeleteButtonRowID(rowOf(paths[1]));
    controller.deleteHistoryByFilePath(paths[1]);
    EXPECT_EQ(rowOf(paths[1]), -1);
    EXPECT_EQ(history->getCellSelected(), nullptr);
    // Losing the selected archive also returns the right-hand side to the loader, with a removal
    // message.
    EXPECT_EQ(view->myLoaderView()->mainLoaderText()->text(), QStringLiteral("PKRA File Removed"));

    // Another row's: the selection stays on its cell, at the cell's new row.
    history->selectRow(rowOf(paths[2]));
    // Deleting a row other than the selected one shifts the rows; the selection must follow its
    // cell, identified by its path.
    history->setDeleteButtonRowID(rowOf(paths[0]));
    controller.deleteHistoryByFilePath(paths[0]);
    ASSERT_NE(history->getCellSelected(), nullptr);
    EXPECT_EQ(history->getCellSelected()->indexPath(), paths[2]);
    EXPECT_TRUE(controller.myHistoryModelMorvax()->history().contains(paths[2]));
    EXPECT_FALSE(controller.myHistoryModelMorvax()->history().contains(paths[0]));
    // The first deletion still holds in the model.
    EXPECT_FALSE(controller.myHistoryModelMorvax()->history().contains(paths[1]));
}

TEST_F(WindowCommands, EditDoneUnderTheLockOnlySetsTheButtonOn) {
    auto* list = dynamic_cast<historyIndexList*>(history);
    ASSERT_NE(list, nullptr);
    // Under the lock the click only records the button as on (state 1) and does not enter edit
    // mode.
    controller.setDontClick(true);
    history->setEditPKRVButtonState(0);
    controller.historyIndexEditDoneClick();
    EXPECT_EQ(history->editPKRVButtonState(), 1);
    EXPECT_FALSE(history->showdeletebubble());

    controller.setDontClick(false);
    // A pending delete-button row is set so that the test can see edit mode reset it to -1.
    history->setDeleteButtonRowID(4);
    controller.historyIndexEditDoneClick();
    EXPECT_TRUE(history->showdeletebubble());
    EXPECT_EQ(list->view()->editPKRVButton()->text(), QStringLiteral(" Done  "));
    EXPECT_EQ(history->deleteButtonRowID(), -1);
    // While editing, the menu's Open item is hidden; leaving edit mode shows it again.
    EXPECT_FALSE(controller.menuItemOpen()->isVisible());
    controller.historyIndexEditDoneClick();
    EXPECT_FALSE(history->showdeletebubble());
    // The labels keep their padding spaces, and the comparison is exact.
    EXPECT_EQ(list->view()->editPKRVButton()->text(), QStringLiteral(" Edit  "));
    EXPECT_TRUE(controller.menuItemOpen()->isVisible());
}

TEST_F(WindowCommands, OpenInTheFileViewerRevealsAFileAndOpensAFolder) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kept.pkra"));
    QFile(file).open(QIODevice::WriteOnly);
    controller.myHistoryModelMorvax()->addToHistory(file, QStringLiteral("kept.pkra"),
                                                    QDateTime::currentDateTime());
    controller.showHistoryIndexMorvax(false);
    controller.showHistoryIndex();
    QList<std::pair<QString, bool>> shown;
    // Captures the path and the reveal flag instead of opening a file viewer.
    controller.setFileViewer([&](const QString& path, bool reveal) { shown.append({path, reveal}); });
    const qint64 row = history->historyCellsSort().indexOf(QStringLiteral("3-") + file);
    controller.openHistoryButtonClick(row);
    ASSERT_EQ(shown.size(), 1);
    // A file is passed as its absolute path, with reveal set to true.
    EXPECT_EQ(shown[0], std::make_pair(QFileInfo(file).absoluteFilePath(), true));
    EXPECT_EQ(history->openHistoryButtonState(), 1);
    // The row still exists once the file is removed, but a click on it must not reach the viewer,
    // and neither may a click on row -1.
    QFile::remove(file);
    controller.openHistoryButtonClick(row);  // gone: nothing
    controller.openHistoryButtonClick(-1);
    EXPECT_EQ(shown.size(), 1);
}

TEST(WindowCommandsAbout, CreditsNameTheBuildsProcessor) {
    // The real architecture, never another platform's processor names.
    EXPECT_EQ(mainwindowController::aboutCredits(),
              QStringLiteral("Built for ") + QSysInfo::buildCpuArchitecture());
    mainwindowController controller;
    QStringList shown;
    // The about panel receives the application name and the same credits string.
    controller.setAboutPanel([&](const QString& name, const QString& credits) { shown << name << credits; });
    controller.menuAboutClick();
    EXPECT_EQ(shown, (QStringList{"Pavrondel", mainwindowController::aboutCredits()}));
}

TEST_F(WindowCommands, ButtonsAndListsWithTheLock) {
    // Back to the conversation list: not under the lock.
    view->showBubbleView();
    view->myRightView()->contactName()->setText(QStringLiteral("Ann"));
    // With the lock on, the return to the list, the privacy policy and the options button all
    // leave the bubbles on screen.
    controller.setDontClick(true);
    controller.bubbleMessagesClick();
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kBubble);
    controller.privacyPolicyClick();
    controller.registerAndOptionClick();
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kBubble);

    // The contact list only over the bubbles.
    controller.ContactNameClick();
    controller.setDontClick(false);
    controller.bubbleMessagesClick();
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kIndex);
    // Leaving the bubbles clears the contact name that was shown for them.
    EXPECT_EQ(view->myRightView()->contactName()->text(), QString());
    controller.ContactNameClick();
    controller.ContactListCloseClick();
    controller.SearchListCloseClick();
    // Argument 0 opens the save panel with print true (save:1), and argument 1 with print false
    // (save:0).
    controller.printAndCopyClick(0);
    controller.printAndCopyClick(1);
    EXPECT_EQ(panels.calls,
              (QStringList{"showContactList", "hideContactList", "hideSearchList", "save:1", "save:0"}));

    // The menu's options open under the lock too.
    controller.setDontClick(true);
    // Unlike the options button, the menu item opens the options panel even under the lock, in
    // mode 4.
    controller.menuOptionsClick();
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kReg);
    EXPECT_EQ(view->myRegView()->mode(), 4);
    controller.setDontClick(false);
}

TEST_F(WindowCommands, PrintCommandsAndHomePage) {
    QList<bool> printed;
    // Receives true for printing the whole conversation and false for printing the page.
    controller.setPrintCommand([&](bool whole) { printed.append(whole); });
    // No conversation on screen: both commands are off and print nothing.
    view->showIndexView();
    EXPECT_FALSE(controller.menuItemPrintPage()->isEnabled());
    EXPECT_FALSE(controller.menuItemPrintAll()->isEnabled());
    controller.printPageClick();
    controller.printAllClick();
    EXPECT_TRUE(printed.isEmpty());
    // A conversation shown as bubbles prints under its own name.
    auto conversation = std::make_shared<TMessageIndexRecord>();
    conversation->setKey(QStringLiteral("c1"));
    conversation->setDisplayName(QStringLiteral("Ann Lee"));
    // The record goes into the index list for the currently displayed source and database type,
    // where the lookup of the shown key c1 then finds it.
    controller.GetMessageIndexList(controller.CurrentMessageSourceDisplay(), controller.CurrentDBTypeMainDisplay())->insert(QStringLiteral("c1"), conversation);
    area->shownKey = QStringLiteral("c1");
    // A stale name is stored first to show that printing replaces it with the shown conversation's
    // display name.
    setSetting("CURRENT_PRINT_NAME", QStringLiteral("a conversation saved earlier"));
    // With a known conversation shown as bubbles, both print items become enabled.
    view->showBubbleView(false);
    EXPECT_TRUE(controller.menuItemPrintPage()->isEnabled());
    EXPECT_TRUE(controller.menuItemPrintAll()->isEnabled());
    controller.printPageClick();
    controller.printAllClick();
    EXPECT_EQ(printed, (QList<bool>{false, true}));
    EXPECT_EQ(setting("CURRENT_PRINT_NAME").toString(), QStringLiteral("Ann Lee"));
    setSetting("CURRENT_PRINT_NAME", QVariant());

    QList<QUrl> opened;
    controller.setUrlOpener([&](const QUrl& url) { opened.append(url); });
    // An empty service address means no home page at all.
    setSetting("CONST_UpdateServiceURL", QString());
    controller.web();
    EXPECT_TRUE(opened.isEmpty());  // no service, no home page
    setSetting("CONST_UpdateServiceURL", QStringLiteral("https://updates.example.org/"));
    controller.web();
    ASSERT_EQ(opened.size(), 1);
    // The home page is the service address followed by index.php and a query string.
    EXPECT_TRUE(opened[0].toString().startsWith(QStringLiteral("https://updates.example.org/index.php?")));
    setSetting("CONST_UpdateServiceURL", QVariant());
}

TEST(WindowCommandsUpdateService, WithoutAServiceTheUpdateAndWebItemsAreOffAndNothingSpins) {
    UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
    // Both service keys are emptied before the controller is built, so its start-up sees no
    // service.
    setSetting("CONST_UpdateServiceURL", QString());
    setSetting("CONST_UpdatePublicKey", QString());
    mainwindowController controller;
    auto* options = new regView;
    controller.myMainwindowView()->setPanel(mainwindowView::kReg, options);
    controller.initAfterLaunching();
    ASSERT_TRUE(controller.menuItemCheckForUpdates());
    ASSERT_TRUE(controller.menuItemWebsite());
    EXPECT_FALSE(controller.menuItemCheckForUpdates()->isEnabled());
    EXPECT_FALSE(controller.menuItemWebsite()->isEnabled());
    // No check was sent, so none is shown as running: the loader is hidden and not busy.
    EXPECT_NE(options->checkUpdateState(), 1);
    EXPECT_TRUE(options->loadPageProgressIndicator()->isHidden());
    // A QProgressBar with a maximum of 0 shows a busy indicator, so a nonzero maximum means that
    // it is not spinning.
    EXPECT_NE(options->loadPageProgressIndicator()->maximum(), 0);
    const qint64 before = controller.myMainwindowView()->currentRightViewType();
    controller.softwareUpdate();
    // Without a service, softwareUpdate leaves the right-hand view as it was.
    EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), before);

    // With a service (an address for the home page; with its key for the check) they work.
    setSetting("CONST_UpdateServiceURL", QStringLiteral("https://updates.example.org/"));
    // The items follow the settings when the menu is about to show, so the signal is emitted after
    // each change.
    controller.menuMain()->aboutToShow();
    EXPECT_TRUE(controller.menuItemWebsite()->isEnabled());
    // An address alone enables the home page but not the update check, which also needs the public
    // key.
    EXPECT_FALSE(controller.menuItemCheckForUpdates()->isEnabled());
    setSetting("CONST_UpdatePublicKey", QStringLiteral("a2V5"));
    controller.menuMain()->aboutToShow();
    EXPECT_TRUE(controller.menuItemCheckForUpdates()->isEnabled());
    controller.softwareUpdate();
    EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), mainwindowView::kReg);
    // With both keys set, softwareUpdate opens the options panel in mode 3.
    EXPECT_EQ(options->mode(), 3);
    setSetting("CONST_UpdateServiceURL", QVariant());
    setSetting("CONST_UpdatePublicKey", QVariant());
}

TEST_F(WindowCommands, FlickerOfAConversationRowTickByTick) {
    struct Case {
        const char* name;
        qint64 pressedAtStart;
        QList<qint64> pressedAfterTicks;  // ticks 1 to 4
    };
    // The flicker targets row 2, since CellYPos 122 / 61 = 2. Each tick toggles the press, so
    // unpressed gives 2, -1, 2, -1, while already pressed gives -1, 2, -1 and then stays unpressed
    // on the fourth tick.
    const std::vector<Case> cases = {
        {"unpressed", -1, {2, -1, 2, -1}},
        {"already pressed", 2, {-1, 2, -1, -1}},  // the fourth tick presses no more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->pressedRow = c.pressedAtStart;
        area->updated.clear();
        setSetting("NSDictionary_SCROLL_TIMER_FLICKEROBJECT",
                   QVariantMap{{"type", "messageindex"}, {"CellYPos", 2 * 61.0}});
        // startScrollTimer reads the flicker object from the store, so the object is written
        // first.
        controller.startScrollTimer();
        EXPECT_TRUE(controller.scrollTimerRunning());
        for (qint64 expected : c.pressedAfterTicks) {
            controller.scrollTimerOnTime();
            EXPECT_EQ(area->pressedRow, expected);
        }
        // Every one of the four ticks redraws row 2, whether or not it changed the press.
        EXPECT_EQ(area->updated, (QList<qint64>{2, 2, 2, 2}));
        controller.scrollTimerOnTime();  // the fifth ends it
        EXPECT_FALSE(controller.scrollTimerRunning());
        // Ending the timer also leaves neither flicker key set in the store.
        EXPECT_FALSE(setting("NSDictionary_SCROLL_TIMER_FLICKEROBJECT").isValid());
        EXPECT_FALSE(setting("NSNumber_SCROLL_TIMER_COUNT").isValid());
        EXPECT_EQ(area->pressedRow, c.pressedAfterTicks.last());
    }
}

TEST_F(WindowCommands, FlickerOfABubbleTickByTick) {
    auto record = std::make_shared<TMessageRecord>();
    // With cell key 3, the expected press is 103, which is what FlickerArea's bubbleCellKey
    // returns for 3.
    record->setCellKey(3);
    controller.setCurrentMessageSourceDisplay(0);
    // Stored under m1 in list (0, 0), matching the source set just above, so the flicker object's
    // messagerecordkey finds it.
    controller.GetMessageRecordList(0, 0)->insert(QStringLiteral("m1"), record);
    setSetting("NSDictionary_SCROLL_TIMER_FLICKEROBJECT",
               QVariantMap{{"type", "message"}, {"messagerecordkey", "m1"}});
    controller.startScrollTimer();
    const QList<std::optional<quint64>> expected = {103, std::nullopt, 103, std::nullopt};
    for (const auto& key : expected) {
        controller.scrollTimerOnTime();
        EXPECT_EQ(area->pressedKey, key);
    }
    // The flicker never asks for the copy panel.
    EXPECT_EQ(area->copyPanels, (QList<bool>{false, false, false, false}));
    controller.scrollTimerOnTime();
    EXPECT_FALSE(controller.scrollTimerRunning());

    // An unknown key, or no object at all: the ticks only count, then the timer ends.
    setSetting("NSDictionary_SCROLL_TIMER_FLICKEROBJECT",
               QVariantMap{{"type", "message"}, {"messagerecordkey", "gone"}});
    controller.startScrollTimer();
    for (int tick = 1; tick <= 4; ++tick) controller.scrollTimerOnTime();
    // Four ticks leave the counter at 5 while no press is made, as the unchanged copyPanels size
    // of 4 shows.
    EXPECT_EQ(setting("NSNumber_SCROLL_TIMER_COUNT").toLongLong(), 5);
    EXPECT_EQ(area->copyPanels.size(), 4);
    // Removing the object before the fifth tick still lets that tick end the timer.
    setSetting("NSDictionary_SCROLL_TIMER_FLICKEROBJECT", QVariant());
    controller.scrollTimerOnTime();
    EXPECT_FALSE(controller.scrollTimerRunning());
    // The record is removed from the shared list so that it does not reach later tests.
    controller.GetMessageRecordList(0, 0)->remove(QStringLiteral("m1"));
}

TEST_F(WindowCommands, FlickerRunsOnItsTimer) {
    area->pressedRow = -1;
    setSetting("NSDictionary_SCROLL_TIMER_FLICKEROBJECT",
               QVariantMap{{"type", "messageindex"}, {"CellYPos", 10.0}});
    controller.startScrollTimer();
    // Here the real timer drives the ticks, and waitFor polls until the timer stops itself.
    EXPECT_TRUE(waitFor([this] { return !controller.scrollTimerRunning(); }));
    EXPECT_EQ(area->updated.size(), 4);
    // Four toggles starting from unpressed end unpressed.
    EXPECT_EQ(area->pressedRow, -1);
}
