/*
 * Tests how the main window switches its right-hand side between panels, along with a few of the
 * behaviours those panels carry. Types 0 to 2 (loader, index list, bubbles) are shown inside
 * rightView, while types 3 to 8 are separate panels. The step table walks one switch sequence and
 * after each step checks the recorded current and previous types and that exactly one panel is
 * visible. The other tests cover the index list's scroll position and edit modes, the search
 * button for the deleted-messages display, the delete button text, the start/stop button's states
 * and whether a resize repositions the source buttons.
 */
#include "controls/iDeviceButton1View.h"
#include "controls/iDeviceButton2View.h"
#include "controls/iDeviceButton4View.h"
#include "MainWindowFixture.h"

#include "mainwindow/conversationAreaStandIn.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/placeholderPanelView.h"
#include "mainwindow/rightView.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>

namespace {

// One switch step: the action, then the current and previous right-view types expected after it.
struct Step {
    const char* name;
    std::function<void(mainwindowView&)> show;
    qint64 current;
    qint64 previous;
};

}  // namespace

TEST(RightArea, StartsWithNoPanel) {
    mainwindowController controller;
    // -1 in both fields means no panel has been shown yet.
    EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), -1);
    EXPECT_EQ(controller.myMainwindowView()->previousRightViewType(), -1);
}

TEST(RightArea, SwitchSequenceRecordsCurrentAndPreviousAndShowsOnePanel) {
    mainwindowController controller;
    mainwindowView& view = *controller.myMainwindowView();
    view.initViews();
    controller.window()->show();

    // The previous type records the panel being left. Reopening the panel that is already showing
    // keeps the old previous type, so 4 still returns to 2.
    const std::vector<Step> steps = {
        {"loader", [](mainwindowView& v) { v.showLoaderView(QStringLiteral("Loading"), QString(), QString()); }, 0, -1},
        {"index", [](mainwindowView& v) { v.showIndexView(); }, 1, 0},
        {"bubbles", [](mainwindowView& v) { v.showBubbleView(false); }, 2, 1},
        {"options", [](mainwindowView& v) { v.showRegView(4); }, 4, 2},
        // Opened again, the options still close back to the bubbles.
        {"options again", [](mainwindowView& v) { v.showRegView(4); }, 4, 2},
        // Page 3 while the panel is on screen changes nothing.
        {"update page", [](mainwindowView& v) { v.showRegView(3); }, 4, 2},
        {"android guide", [](mainwindowView& v) { v.showADeviceInfoView(2); }, 7, 4},
        {"messenger guide", [](mainwindowView& v) { v.showFacebookView(); }, 8, 7},
        {"full disk access", [](mainwindowView& v) { v.showFullDiskAccessView(); }, 6, 8},
        {"trust guide", [](mainwindowView& v) { v.showTrustIDeviceView(1); }, 5, 6},
        {"password", [](mainwindowView& v) { v.showNeedBackupPasswordView(); }, 3, 5},
        {"loader again", [](mainwindowView& v) { v.showLoaderView(QStringLiteral("x"), QString(), QString()); }, 0, 3},
    };
    // Indexed by type. Slots 0 to 2 stay null because those views live inside rightView and are
    // checked one by one; the loop below reads only slots 3 to 8.
    rightPanelView* panelOfType[9] = {nullptr,
                                      nullptr,
                                      nullptr,
                                      view.myNeedBackupPasswordView(),
                                      view.myRegView(),
                                      view.myTrustiDeviceView(),
                                      view.myFullDiskAccessView(),
                                      view.myADeviceInfoView(),
                                      view.myFacebookView()};
    rightView* right = view.myRightView();
    for (const Step& step : steps) {
        step.show(view);
        SCOPED_TRACE(step.name);
        EXPECT_EQ(view.currentRightViewType(), step.current);
        EXPECT_EQ(view.previousRightViewType(), step.previous);
        const qint64 t = step.current;
        // The right view itself is visible only for types 0 to 2; any separate panel replaces it.
        EXPECT_EQ(right->isVisible(), t <= 2);
        EXPECT_EQ(right->myLoaderView()->isVisible(), t == 0);
        EXPECT_EQ(right->smsIndexScrollView()->isVisible(), t == 1);
        EXPECT_EQ(right->MessageScrollView()->isVisible(), t == 2);
        for (qint64 type = 3; type <= 8; ++type) EXPECT_EQ(panelOfType[type]->isVisible(), type == t) << type;
        // The print and copy button is shown only with the index list and the bubbles.
        EXPECT_EQ(view.printAndCopyButton()->isVisible(), t == 1 || t == 2);
    }
    // The mode passed to showADeviceInfoView(2) is still held after later switches away from that
    // panel.
    EXPECT_EQ(static_cast<placeholderPanelView*>(view.myADeviceInfoView())->mode(), 2);
    EXPECT_EQ(static_cast<placeholderPanelView*>(view.myNeedBackupPasswordView())->notification(),
              QStringLiteral("Backup Password Required.\r\rPlease enter the password when you backup this iDevice"));
}

TEST(RightArea, IndexViewKeepsOrForgetsTheListPositionAndEndsBubbleEditing) {
    mainwindowController controller;
    mainwindowView& view = *controller.myMainwindowView();
    view.initViews();
    // The cast relies on the controller in this test build handing out a conversationAreaStandIn.
    auto* area = static_cast<conversationAreaStandIn*>(controller.conversationArea());

    area->setCurrentYPos(120.0);
    // true forgets the position by storing -1; false takes the list's actual position, which is 0
    // here because the content is at its top.
    view.setMessageIndexYPos(true);
    EXPECT_EQ(area->currentYPos(), -1.0);
    view.setMessageIndexYPos(false);
    EXPECT_EQ(area->currentYPos(), 0.0);  // the list's content is at its top

    // With the edit button set to edit, the toggle puts the conversation area into edit mode and
    // reveals Clear All.
    view.bubbleEditCancelButton()->setEdit(true);
    view.toggleSMSBubbleEditCancel();
    EXPECT_TRUE(area->edit());
    EXPECT_FALSE(view.bubbleClearAllButton()->isHidden());
    const int deselected = area->deselectCount();
    // Showing the index list ends bubble editing: edit goes off, one more deselect is counted and
    // Clear All is hidden again.
    view.showIndexView();
    EXPECT_FALSE(area->edit());
    EXPECT_EQ(area->deselectCount(), deselected + 1);  // switching edit off deselects too
    EXPECT_TRUE(view.bubbleClearAllButton()->isHidden());

    // Two toggles leave the list in its first edit state.
    const bool first = area->showdeletebubble();
    // Each call flips the list's edit state, so an even number of calls restores it.
    view.toggleSMSIndexEditDone();
    view.toggleSMSIndexEditDone();
    EXPECT_EQ(area->showdeletebubble(), first);
}

TEST(RightArea, SearchButtonStaysHiddenForDeletedMessages) {
    mainwindowController controller;
    mainwindowView& view = *controller.myMainwindowView();
    view.initViews();
    view.showIndexView();
    EXPECT_FALSE(view.myRightView()->buttonSearch()->isHidden());
    // Under display type 1 the index view hides the search button.
    controller.setCurrentDBTypeMainDisplay(1);
    view.showIndexView();
    EXPECT_TRUE(view.myRightView()->buttonSearch()->isHidden());
}

TEST(RightArea, DeleteButtonTextFollowsTheCount) {
    mainwindowController controller;
    mainwindowView& view = *controller.myMainwindowView();
    // A positive count is shown in brackets and enables the button; zero gives the plain label and
    // disables it.
    view.updateBubbleDeleteButtonText(3);
    EXPECT_EQ(view.bubbleDeleteButton()->text(), QStringLiteral("Delete (3)"));
    EXPECT_TRUE(view.bubbleDeleteButton()->isEnabled());
    view.updateBubbleDeleteButtonText(0);
    EXPECT_EQ(view.bubbleDeleteButton()->text(), QStringLiteral("Delete"));
    EXPECT_FALSE(view.bubbleDeleteButton()->isEnabled());
}

TEST(RightArea, StartStopButtonStates) {
    mainwindowController controller;
    mainwindowView& view = *controller.myMainwindowView();
    view.initViews();
    QPushButton* button = view.myLoaderView()->startStopReadDeletedMessage();
    const QPoint before = button->pos();
    // State 0 hides the button and leaves its position where it was.
    view.showLoaderView(false, QStringLiteral("Deleted"), QStringLiteral("note"), false, 0, QString());
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(button->pos(), before);
    // State 1 offers to start and places the note below the button; in Qt widget coordinates a
    // larger y means lower on screen.
    view.showLoaderView(false, QStringLiteral("Deleted"), QStringLiteral("note"), false, 1, QString());
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->text(), QStringLiteral("Start Reading Deleted Message"));
    // The note moves below the button.
    EXPECT_GT(view.myLoaderView()->noteLoaderText()->y(), button->geometry().bottom());
    // State 2 offers to stop, and the button moves below the main progress bar.
    view.showLoaderView(true, QStringLiteral("Deleted"), QString(), false, 2, QString());
    EXPECT_EQ(button->text(), QStringLiteral("Stop Reading Deleted Message"));
    EXPECT_GT(button->y(), view.myLoaderView()->mainProgress()->geometry().bottom());

    // The button's action: state 2 asks the running scan to stop.
    button->click();
    EXPECT_EQ(controller.stopReadDeletedMessageFlag(), 1);
}

TEST(RightArea, ResizeEndReplacesSourceButtonsOnlyForListAndBubbles) {
    mainwindowController controller;
    mainwindowView& view = *controller.myMainwindowView();
    view.initViews();
    rightView* right = view.myRightView();
    // While the loader is showing, the resize end leaves the source buttons where they are, so the
    // stray position survives.
    view.showLoaderView(QStringLiteral("x"), QString(), QString());
    right->showMessageSourceButtons(false, false, false, true, false, false, false);
    right->buttonAndroidSMS()->move(3, 3);
    controller.windowDidEndResize();
    EXPECT_EQ(right->buttonAndroidSMS()->pos(), QPoint(3, 3));

    // With the bubbles showing, the resize end lays the buttons out again, which moves the SMS
    // button off 3,3.
    view.showBubbleView(false);
    right->buttonAndroidSMS()->move(3, 3);
    controller.windowDidEndResize();
    EXPECT_NE(right->buttonAndroidSMS()->pos(), QPoint(3, 3));
}
