/*
 * Drives an SSMessageTableView with synthetic mouse, wheel and key events over thirty fixed-height
 * rows, then checks cells, the scroll bar, the copy pop-up count and the shared show-info
 * settings. SetUp seeds the controller's row list with MouseCell rows, whose bubble test is purely
 * geometric. It also wires in a CountingPressView that counts pop-up hides and a SegmentChoice
 * that picks the panel form, then resets both show-info values to 2. The send and gesture helpers
 * post events to the viewport in viewport coordinates. TearDown puts the shared settings back to 2
 * so later tests start from the same state.
 */
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessagePressView.h"
#include "conversation/SSMessageViewController.h"
#include "conversation/widgets/SSMessageInfoSelect.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

// Rows are 40 high in both MouseCell and CountingPressView, so row n spans content y 40n to
// 40n+40: y 50 is in row 1 and y 90 is in row 2.
constexpr double kRowHeight = 40;

// A row whose bubble spans x 50 to 250 of its frame.
class MouseCell : public SSMessageCellProtocol {
public:
    bool mouseInBubble(QPointF point) const override {
        // The rectangle is built from the cell's own key, so it matches the row only while keys
        // equal row indexes, as SetUp arranges. Key 1 gives x 50..250 and y 40..80: (100,50) hits
        // the bubble and (300,50) misses it.
        const double top = kRowHeight * double(Key());
        return QRectF(50, top, 200, kRowHeight).contains(point);
    }
    double getHeight() const override { return kRowHeight; }
    void CalcPanelSize() override {}
    void drawWithFrame(QPainter&, const QRectF&) override {}
};

class CountingPressView : public SSMessagePressView {
public:
    void redrawRow(quint64) override {}
    QRectF rectOfRow(quint64 row) const override { return {0, kRowHeight * double(row), 400, kRowHeight}; }
    QRectF rightViewFrame() const override { return {}; }
    QRectF messageScrollViewFrame() const override { return {}; }
    QRectF messageClipViewBounds() const override { return {}; }
    void showCopyView(QPointF, const QList<QVariantMap>&) override {}
    // Tests read this before and after a gesture to tell whether a click fell beside a bubble.
    void hideCopyView() override { ++hidden; }
    int hidden = 0;
};

class SegmentChoice : public SSMessageInfoSelect {
public:
    // Both getters return the same field, so one assignment picks the sender and date forms
    // together.
    int senderInfoSelect() const override { return segment; }
    int dateInfoSelect() const override { return segment; }
    int segment = 0;
};

class TableMouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller.setHost(&host);
        controller.setPressView(&pressView);
        // rows() hands back a const reference, so the fixture writes through a cast to seed rows
        // without a reader.
        auto& dictionary = const_cast<SSMessageViewController::MessageCellsDictionary&>(controller.rows());
        for (quint64 i = 0; i < 30; ++i) {
            auto cell = std::make_shared<MouseCell>();
            cell->setKey(i);
            // Even rows can be edited and odd rows cannot; the edit-mode test relies on row 1 and
            // row 2 differing.
            cell->setCanEdit(i % 2 == 0);
            dictionary.push_back(cell);
        }
        // 30 rows of 40 make 1200 points of content under a viewport of at most 300, so the
        // vertical bar has room to scroll.
        table.resize(400, 300);
        table.show();
        table.setController(&controller);
        table.setInfoSelect(&choice);
        // Both settings start at 2 so that any swipe shows up as a change.
        setShow(2, 2);
    }
    void TearDown() override { setShow(2, 2); }

    static void setShow(qint64 sender, qint64 date) {
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), sender);
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), date);
    }
    static std::pair<qint64, qint64> shown() {
        auto& store = commonController::sharedInstance();
        // A missing entry reads as 2, the same as the reset value, so an unset key never looks
        // like a change.
        return {store.getVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 2).toLongLong(),
                store.getVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), 2).toLongLong()};
    }

    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* viewport = table.viewport();
        // The local, window and global positions all come from one viewport point, so they agree
        // whichever one the table reads.
        QMouseEvent event(type, pos, viewport->mapTo(viewport->window(), pos), viewport->mapToGlobal(pos),
                          button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    // Press at `from`, optionally move, release at from + delta.
    void gesture(QPointF from, QPointF delta, bool drag = false) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // A move is sent only for drags; without it, press and release alone decide between click
        // and swipe.
        if (drag) send(QEvent::MouseMove, from + delta, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + delta, Qt::LeftButton, Qt::NoButton);
    }
    SSMessageCellPtr cell(qint64 row) const { return controller.cellAtRow(row); }

    ReaderViewHost host;
    SSMessageViewController controller;
    CountingPressView pressView;
    SegmentChoice choice;
    SSMessageTableView table;
};

}  // namespace

// The cases bracket the thresholds in both directions. dx 31 with dy 9 swipes, but dx 30 or dy 10
// does not, so a swipe needs more than 30 across and under 10 down. A non-swipe is a click beside
// row 1's bubble and hides the pop-up once; a swipe hides nothing.
TEST_F(TableMouseTest, ASwipeIsShortVerticallyAndLongHorizontally) {
    struct Case {
        double dx, dy;
        bool swipe;
    };
    // From beside the bubble of row 1, so a click only hides the pop-up.
    for (const Case c : {Case{31, 9, true}, Case{30, 9, false}, Case{31, 10, false}, Case{-31, -9, true},
                         Case{-30, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        setShow(2, 2);
        const int hidden = pressView.hidden;
        gesture(QPointF(300, 50), QPointF(c.dx, c.dy));
        // A change to either setting counts as a swipe.
        const bool changed = shown() != std::pair<qint64, qint64>(2, 2);
        EXPECT_EQ(changed, c.swipe);
        EXPECT_EQ(pressView.hidden, hidden + (c.swipe ? 0 : 1));
    }
}

TEST_F(TableMouseTest, SwipesHideAColumnThenShowTheOtherInThePanelsForm) {
    for (const int segment : {0, 1}) {
        SCOPED_TRACE(segment);
        choice.segment = segment;
        // Segment 0 brings a column back in form 2 and segment 1 in form 1.
        const qint64 form = segment == 0 ? 2 : 1;
        setShow(0, 2);
        gesture(QPointF(300, 50), QPointF(60, 0));  // right: the time column goes
        EXPECT_EQ(shown(), std::make_pair(qint64(0), qint64(0)));
        gesture(QPointF(300, 50), QPointF(60, 0));  // right again: the sender column comes back
        EXPECT_EQ(shown(), std::make_pair(form, qint64(0)));
        gesture(QPointF(300, 50), QPointF(-60, 0));  // left: the sender column goes
        EXPECT_EQ(shown(), std::make_pair(qint64(0), qint64(0)));
        gesture(QPointF(300, 50), QPointF(-60, 0));  // left again: the time column comes back
        EXPECT_EQ(shown(), std::make_pair(qint64(0), form));
    }
}

TEST_F(TableMouseTest, AClickPressesABubbleOrHidesThePopUp) {
    // The press alone presses nothing.
    send(QEvent::MouseButtonPress, QPointF(100, 50), Qt::LeftButton, Qt::LeftButton);
    // Pressing waits for the release, so a press that becomes a drag or swipe marks no bubble.
    EXPECT_FALSE(cell(1)->pressed());
    send(QEvent::MouseButtonRelease, QPointF(100, 50), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(cell(1)->pressed());
    EXPECT_EQ(controller.pressedCellKey(), std::optional<quint64>(1));

    const int hidden = pressView.hidden;
    gesture(QPointF(320, 90), QPointF(0, 0));  // beside row 2's bubble
    EXPECT_EQ(pressView.hidden, hidden + 1);
    EXPECT_FALSE(cell(2)->pressed());
    EXPECT_FALSE(cell(2)->selected());
}

TEST_F(TableMouseTest, InEditModeOnlyCellsThatCanEditAreSelected) {
    controller.setEdit(true);
    gesture(QPointF(100, 50), QPointF(0, 0));  // row 1 cannot edit
    EXPECT_FALSE(cell(1)->selected());
    EXPECT_FALSE(cell(1)->pressed());
    gesture(QPointF(320, 90), QPointF(0, 0));  // row 2 can, also beside its bubble
    EXPECT_TRUE(cell(2)->selected());
    gesture(QPointF(320, 90), QPointF(0, 0));
    EXPECT_FALSE(cell(2)->selected());
    // In edit mode no click hid the pop-up, not even one beside a bubble.
    EXPECT_EQ(pressView.hidden, 0);
}

TEST_F(TableMouseTest, ADragScrollsLikePaperAndItsEndCountsAsAClick) {
    QScrollBar* bar = table.verticalScrollBar();
    bar->setValue(200);
    // Up by 50: 50 further into the conversation; the release lands on row 10's bubble.
    gesture(QPointF(100, 200), QPointF(0, -50), true);
    // Dragging up by 50 scrolls 50 further, from 200 to 250. The release at viewport y 150 lands
    // on content y 400, which is row 10 at x 100 inside its bubble.
    EXPECT_EQ(bar->value(), 250);
    const qint64 row = qint64((150 + 250) / kRowHeight);
    EXPECT_TRUE(cell(row)->pressed());
    // Down by 80 from there.
    gesture(QPointF(300, 100), QPointF(0, 80), true);
    // The drag down by 80 scrolls back from 250 to 170.
    EXPECT_EQ(bar->value(), 170);
}

TEST_F(TableMouseTest, TheWheelHidesThePopUp) {
    QWheelEvent wheel(QPointF(100, 100), table.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table.viewport(), &wheel);
    EXPECT_EQ(pressView.hidden, 1);
    // A negative vertical angle delta scrolls towards the end, so the value leaves 0.
    EXPECT_GT(table.verticalScrollBar()->value(), 0);
}

// Home and End go to the conversation's first and last rows and close the copy pop-up; the
// other keys keep the scroll area's own paging.
TEST_F(TableMouseTest, HomeAndEndGoToTheConversationsEnds) {
    QScrollBar* bar = table.verticalScrollBar();
    ASSERT_EQ(bar->maximum(), int(30 * kRowHeight) - table.viewport()->height());
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(pressView.hidden, 1);
    QTest::keyClick(&table, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(pressView.hidden, 2);
    QTest::keyClick(&table, Qt::Key_PageDown);
    // PageDown from the top moves by exactly one page step.
    EXPECT_EQ(bar->value(), bar->pageStep());
}
