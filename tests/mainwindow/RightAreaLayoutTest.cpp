/*
 * Checks the geometry of the right-hand area inside the main window at fixed window sizes. Frames
 * are read through rightView::frameBottomUp, in which a larger y lies higher up, so "above" in the
 * assertions means a larger y. The fixture builds a controller and initialises its views. layout()
 * writes the search-mode setting to the shared commonController, resizes the window and shows the
 * bubble view. Because that setting is global, TearDown resets it so it does not leak into later
 * tests.
 */
#include "controls/smsPanelView.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace {

class RightAreaLayoutTest : public ::testing::Test {
protected:
    // The right view is fetched only after initViews has built the window's views.
    void SetUp() override {
        view = controller.myMainwindowView();
        view->initViews();
        right = view->myRightView();
    }
    void TearDown() override {
        // commonController is a shared instance, so a search-mode value left true here would
        // change the layout of every later test.
        commonController::sharedInstance().setVar(QStringLiteral("CONST_inSearchMode"), false);
    }
    // The window's content at W x H, the bubbles shown (search mode is the window's setting).
    void layout(int width, int height, bool search = false) {
        // The mode is written before the resize and the showBubbleView call so that the layout
        // they trigger already sees it.
        commonController::sharedInstance().setVar(QStringLiteral("CONST_inSearchMode"), search);
        view->resize(width, height);
        view->showBubbleView(search);
    }
    // Converts a widget's frame to bottom-up coordinates, in which y counts upward.
    static QRectF frame(const QWidget* widget) { return rightView::frameBottomUp(widget); }
    // Collects the x of the visible Android and Messenger buttons in a fixed order; hidden buttons
    // are skipped, so the list has one entry per visible button.
    QList<double> buttonXs() const {
        QList<double> xs;
        for (QPushButton* button : {right->buttonAndroidSMS(), right->buttonAndroidWhatsApp(),
                                    right->buttonAndroidWABusiness(), right->buttonMessenger()})
            if (!button->isHidden()) xs << frame(button).x();
        return xs;
    }

    mainwindowController controller;
    mainwindowView* view = nullptr;
    rightView* right = nullptr;
};

}  // namespace

TEST_F(RightAreaLayoutTest, AreaSitsBesideTheHistoryListAboveTheBand) {
    layout(1200, 800);
    // For a 1200 by 800 window the area starts at x 296 and is 888 wide, ending at 1184 and
    // leaving 16 on the right; from y 50 and 750 tall, it reaches the window's top edge.
    EXPECT_EQ(frame(right), QRectF(296, 50, 888, 750));
    // The content overlaps the bottom panel by 4; the top panel overlaps the content by 1; the
    // strip of 44 lies on the top panel, 38 kept above it.
    const QRectF content = frame(right->MessageScrollView());
    const QRectF bottom = frame(right->bubbleBottomPanel());
    const QRectF top = frame(right->bubbleTopPanel());
    EXPECT_EQ(content.y(), bottom.y() + bottom.height() - 4);
    EXPECT_EQ(top.y(), content.y() + content.height() - 1);
    // Combined with the two overlaps, this puts the top panel's upper edge at bottomTop - 4 +
    // contentHeight - 1 + topHeight = 750 - 45 = 705 whatever the panel heights, so the 44-high
    // strip spans 705 to 749.
    EXPECT_EQ(content.height(), 750 - top.height() - bottom.y() - bottom.height() - 2 - 38);
    // The strip copies the top panel's x and width and starts exactly at the panel's upper edge.
    EXPECT_EQ(frame(right->messageSourceBox()), QRectF(top.x(), top.y() + top.height(), top.width(), 44));
    // The loader covers exactly the same frame as the message content.
    EXPECT_EQ(frame(right->myLoaderView()), content);
}

TEST_F(RightAreaLayoutTest, SearchListTakesTheStripsPlaceAndTheContentKeepsItsBottom) {
    layout(1200, 800);
    const QRectF normal = frame(right->MessageScrollView());
    // The list is made 888 wide, the area's width, and 200 tall; its height decides how much the
    // content gives up in search mode.
    auto* list = new QWidget;
    list->resize(888, 200);
    right->setMySearchListView(list);
    layout(1200, 800, true);
    const QRectF search = frame(right->MessageScrollView());
    // Continuing the earlier trace, the top panel's upper edge drops from 705 to 543. The list
    // then starts 1 below that edge at 542 and ends at 742, which is 200 tall, while the content's
    // bottom stays fixed.
    EXPECT_EQ(search.height(), normal.height() - 162);
    EXPECT_EQ(search.y(), normal.y());
    EXPECT_TRUE(right->messageSourceBox()->isHidden());
    EXPECT_FALSE(list->isHidden());
    const QRectF top = frame(right->bubbleTopPanel());
    // The list overlaps the top panel by 1, because top.y equals the content's top minus 1.
    EXPECT_EQ(frame(list).y(), search.y() + search.height() + top.height() - 2);
    // The list's top edge stays 8 below the area's top at 750.
    EXPECT_EQ(frame(list).y() + frame(list).height(), 750 - 8);
    // Back to normal mode: the strip returns and the list goes.
    layout(1200, 800, false);
    EXPECT_TRUE(list->isHidden());
    EXPECT_FALSE(right->messageSourceBox()->isHidden());
}

TEST_F(RightAreaLayoutTest, VisibleButtonsAreCentredAsARow) {
    // The area is the window width minus 312 (1200 - 312 = 888 earlier), so a window of 912 gives
    // a strip 600 wide.
    layout(600 + 312, 800);  // a strip 600 wide
    ASSERT_EQ(frame(right->messageSourceBox()).width(), 600);
    struct Case {
        bool sms, whatsApp, business, messenger;
        QList<double> xs;
    };
    // In every case consecutive visible buttons sit 157 apart; only where the row starts changes
    // with the number of buttons shown.
    const Case cases[] = {
        {true, false, false, false, {221}},
        {false, true, false, true, {142, 299}},
        {true, true, true, false, {63, 220, 377}},
        // Never offered; the row of four is centred: nearest((600 - 629) / 2) = -15.
        {true, true, true, true, {-15, 142, 299, 456}},
    };
    for (const Case& c : cases) {
        // Hiding first clears the previous case's buttons, which showMessageSourceButtons would
        // otherwise leave visible.
        right->hideMessageSourceButtons();
        right->showMessageSourceButtons(true, true, true, c.sms, c.whatsApp, c.business, c.messenger);
        // Sizes for combination 4 are applied before the origins are placed, the order the layout
        // code uses.
        right->updateMessageSourceButtonsSize(4);
        right->updateMessageSourceButtonsOrigin();
        EXPECT_EQ(buttonXs(), c.xs);
        // The vertical position of the SMS button is -2 in every case, whichever other buttons are
        // shown.
        EXPECT_EQ(frame(right->buttonAndroidSMS()).y(), -2);
    }
    // The iPhone flags show nothing.
    right->hideMessageSourceButtons();
    // Only the first three flags are set, and the loop over source indices 0 to 6 confirms that no
    // source button appears.
    right->showMessageSourceButtons(true, true, true, false, false, false, false);
    for (quint64 source = 0; source < 7; ++source)
        EXPECT_TRUE(right->sourceButton(source)->isHidden()) << source;
}

// Combination 5 resizes only the three Android buttons (WhatsApp 38 high, the other two 32) and
// leaves the iPhone SMS and Messenger buttons at their first sizes. Combination 1 resizes the
// iPhone pair. Combination 9 is stored but changes no size, so the iPhone WhatsApp button keeps
// the size that combination 1 gave it.
TEST_F(RightAreaLayoutTest, ButtonSizesFollowTheSourcesFamily) {
    const QSize iPhone = right->buttoniOSSMS()->size();
    const QSize messenger = right->buttonMessenger()->size();
    right->updateMessageSourceButtonsSize(5);
    EXPECT_EQ(right->currentMessageSourceButtonsCombination(), 5);
    EXPECT_EQ(right->buttonAndroidWhatsApp()->size(), QSize(158, 38));
    EXPECT_EQ(right->buttonAndroidSMS()->size(), QSize(158, 32));
    EXPECT_EQ(right->buttonAndroidWABusiness()->size(), QSize(158, 32));
    EXPECT_EQ(right->buttoniOSSMS()->size(), iPhone);
    EXPECT_EQ(right->buttonMessenger()->size(), messenger);
    right->updateMessageSourceButtonsSize(1);
    EXPECT_EQ(right->buttoniOSWhatsApp()->size(), QSize(158, 38));
    EXPECT_EQ(right->buttoniOSSMS()->size(), QSize(158, 32));
    right->updateMessageSourceButtonsSize(9);  // only stored
    EXPECT_EQ(right->currentMessageSourceButtonsCombination(), 9);
    EXPECT_EQ(right->buttoniOSWhatsApp()->size(), QSize(158, 38));
}

// The segmented control starts 8 from the panel's left edge and the search button ends 8 from its
// right edge. Beyond this, the test checks that the control has two segments with an image on the
// second, and that the search button has an image on its segment 0.
TEST_F(RightAreaLayoutTest, TopPanelControlsKeepEightFromTheSides) {
    layout(1200, 800);
    const QRectF panel = frame(right->bubbleTopPanel());
    const QRectF segments = frame(right->segmentControlDBTypeMain());
    const QRectF search = frame(right->buttonSearch());
    EXPECT_EQ(segments.x(), 8);
    EXPECT_EQ(search.x() + search.width(), panel.width() - 8);
    EXPECT_EQ(right->segmentControlDBTypeMain()->segmentCount(), 2);
    EXPECT_FALSE(right->segmentControlDBTypeMain()->imageForSegment(1).isNull());
    EXPECT_FALSE(right->buttonSearch()->imageForSegment(0).isNull());
}
