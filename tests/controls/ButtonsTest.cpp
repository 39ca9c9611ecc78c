/*
 * Tests for the four iDeviceButton views drive them with synthetic Qt mouse events, then check
 * their draw state, their action calls and their themed bitmaps. The theme and the caption colours
 * live in the shared commonController instance: setTheme writes a variable there, a button's
 * updateTheme reads it, and storedColor reads back the colour the button stored. The
 * DisplayedSource provider is process-wide as well, so the fixture clears it after each test. The
 * theme test sets theme "2" again at its end, but the slice test leaves theme "1" set.
 */
#include "controls/DisplayedSource.h"
#include "controls/iDeviceButton1View.h"
#include "controls/iDeviceButton2View.h"
#include "controls/iDeviceButton3View.h"
#include "controls/iDeviceButton4View.h"
#include "model/commonController.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// The event is sent straight to the widget instead of being posted to the event loop, so each call
// takes effect before it returns. A move reports no triggering button but the left button held,
// and a release reports no buttons held, which is how a real drag looks.
void mouse(QWidget& widget, QEvent::Type type, QPointF pos) {
    QMouseEvent event(type, pos, widget.mapTo(widget.window(), pos), widget.mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The point (20, 15) lies inside every size the tests give a button, so the release lands inside
// and completes a click.
void click(QWidget& widget) {
    mouse(widget, QEvent::MouseButtonPress, {20, 15});
    mouse(widget, QEvent::MouseButtonRelease, {20, 15});
}

void setTheme(const char* theme) {
    commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"),
                                              QString::fromLatin1(theme));
}

QImage bitmap(const char* name) {
    return commonController::sharedInstance().getResourceByName(QString::fromLatin1(name),
                                                                QStringLiteral("bmp"));
}

QColor storedColor(const char* key) {
    return commonController::sharedInstance().getVar(QString::fromLatin1(key)).value<QColor>();
}

// Clearing the provider in TearDown means a provider installed by one test cannot change what the
// next test's buttons draw.
class ButtonTest : public ::testing::Test {
protected:
    void TearDown() override { DisplayedSource::setProvider({}); }
};

}  // namespace

TEST_F(ButtonTest, EditButtonFlipsBeforeItsActionEachClick) {
    iDeviceButton1View button;
    button.resize(80, 30);
    std::vector<bool> seen;
    // The action records edit() at the moment it runs, so the expected true on the first click
    // shows the flag flips before the action is called.
    button.setAction([&] { seen.push_back(button.edit()); });
    EXPECT_EQ(button.drawState(), iDeviceButtonView::Normal);
    click(button);
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_EQ(button.drawState(), iDeviceButtonView::Selected);  // "Done"
    click(button);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(button.drawState(), iDeviceButtonView::Normal);
    EXPECT_EQ(button.text1(), QStringLiteral("Done"));
    EXPECT_EQ(button.text2(), QStringLiteral("Edit"));
}

// Each of the four button classes gets the same sequence: press, a small move, a move outside, a
// move back inside, then a release.
TEST_F(ButtonTest, DragOutCancelsThePressForGood) {
    iDeviceButton1View one;
    iDeviceButton2View two;
    // The delete button starts out disabled, as the next test shows, so it has to be enabled
    // before it can be pressed.
    two.setEnabled(true);
    iDeviceButton3View three;
    iDeviceButton4View four;
    for (iDeviceButtonView* button : std::initializer_list<iDeviceButtonView*>{&one, &two, &three, &four}) {
        SCOPED_TRACE(button->metaObject()->className());
        button->resize(100, 30);
        int sent = 0;
        button->setAction([&] { ++sent; });
        mouse(*button, QEvent::MouseButtonPress, {50, 15});
        EXPECT_TRUE(button->pressed());
        EXPECT_EQ(button->drawState(), iDeviceButtonView::Pressed);
        mouse(*button, QEvent::MouseMove, {50, 20});
        EXPECT_TRUE(button->pressed());
        // y 45 lies below the 30-point-high button, so this move leaves the widget and drops the
        // press.
        mouse(*button, QEvent::MouseMove, {50, 45});
        EXPECT_FALSE(button->pressed());
        // Coming back inside does not restore the press, which is why the release afterwards sends
        // nothing.
        mouse(*button, QEvent::MouseMove, {50, 15});
        EXPECT_FALSE(button->pressed());
        mouse(*button, QEvent::MouseButtonRelease, {50, 15});
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(button->drawState(), iDeviceButtonView::Normal);
    }
    // The cancelled press never toggled the edit flag.
    EXPECT_FALSE(one.edit());
}

TEST_F(ButtonTest, DisabledButtonsDrawTheirDisabledSetAndIgnoreClicks) {
    iDeviceButton2View del;
    del.resize(100, 30);
    int sent = 0;
    del.setAction([&] { ++sent; });
    EXPECT_FALSE(del.isEnabled());
    EXPECT_EQ(del.drawState(), iDeviceButtonView::Disabled);
    // A click on a disabled button neither calls the action nor leaves the button pressed.
    click(del);
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(del.pressed());
    del.setEnabled(true);
    EXPECT_EQ(del.drawState(), iDeviceButtonView::Normal);
    click(del);
    EXPECT_EQ(sent, 1);

    iDeviceButton4View print;
    print.setEnabled(false);
    EXPECT_EQ(print.drawState(), iDeviceButtonView::Disabled);
}

TEST_F(ButtonTest, DeleteCaptionOffsetByLength) {
    // Lengths up to 9 give 40, each extra character from 10 to 15 takes 4 off (12 gives 40 − 12 =
    // 28), and 16 jumps back to 40.
    const std::pair<qsizetype, int> cases[] = {{6, 40},  {9, 40},  {10, 36}, {11, 32}, {12, 28},
                                               {13, 24}, {14, 20}, {15, 16}, {16, 40}};
    for (const auto& [length, offset] : cases)
        EXPECT_EQ(iDeviceButton2View::captionOffset(length), offset) << length;
    // "Delete (12)" has 11 characters, so it takes the 32 entry.
    EXPECT_EQ(iDeviceButton2View::captionOffset(QStringLiteral("Delete (12)").size()), 32);
}

TEST_F(ButtonTest, ThemeChoosesBitmapsAndCaptionColour) {
    const QColor blue = QColor::fromRgbF(0.17647f, 0.46274f, 0.85098f);
    iDeviceButton1View edit;
    setTheme("2");
    // With theme "2", the Edit button loads the _ios7 bitmaps and stores the blue caption colour.
    edit.updateTheme(false);
    EXPECT_EQ(edit.pic1N(), bitmap("b1n_ios7"));
    EXPECT_EQ(edit.pic3S(), bitmap("b3s_ios7"));
    EXPECT_EQ(storedColor("NSColor_BUTTON1_NORMAL"), blue);
    setTheme("1");
    edit.updateTheme(false);
    EXPECT_EQ(edit.pic1N(), bitmap("b1n"));
    EXPECT_EQ(storedColor("NSColor_BUTTON1_NORMAL"), QColor(Qt::white));
    // Passing true forces the _ios7 set even though theme "1" is still current.
    edit.updateTheme(true);
    EXPECT_EQ(edit.pic2P(), bitmap("b2p_ios7"));

    // Members 2 and 3 follow the source on screen: any source but iOS Messages is iOS style.
    DisplayedSource::setProvider([] { return quint64(4); });
    iDeviceButton3View message;
    message.updateTheme();
    // With source 4 the back button takes the _ios7 bitmaps and the blue colour, but the delete
    // button below stores white under the same source.
    EXPECT_EQ(message.pic1N(), bitmap("a1n_ios7"));
    EXPECT_EQ(message.pic2N(), bitmap("b2n_ios7"));
    EXPECT_EQ(storedColor("NSColor_BUTTON3_NORMAL"), blue);
    iDeviceButton2View del;
    del.updateTheme();
    EXPECT_EQ(del.pic1D(), bitmap("r21d_ios7"));
    EXPECT_EQ(storedColor("NSColor_BUTTON2_NORMAL"), QColor(Qt::white));
    DisplayedSource::setProvider([] { return quint64(0); });
    // Source 0 under theme "1" takes the back button back to the plain bitmaps and a white
    // caption.
    message.updateTheme();
    EXPECT_EQ(message.pic1P(), bitmap("a1p"));
    EXPECT_EQ(storedColor("NSColor_BUTTON3_NORMAL"), QColor(Qt::white));

    iDeviceButton4View print;
    print.updateTheme(false);
    EXPECT_EQ(print.pic3D(), bitmap("b3d"));
    EXPECT_EQ(storedColor("NSColor_BUTTON4_NORMAL"), QColor(Qt::white));

    // Every bitmap is there, 30 points high, caps of their widths.
    for (const char* suffix : {"", "_ios7"})
        for (const auto& [name, width] : {std::pair{"b1n", 6},
                                          {"b1p", 6},
                                          {"b1s", 6},
                                          {"b1d", 6},
                                          {"r21n", 6},
                                          {"r21p", 6},
                                          {"r21d", 6},
                                          {"a1n", 15},
                                          {"a1p", 15},
                                          {"b2n", 1},
                                          {"r22d", 1},
                                          {"b3s", 6},
                                          {"r23p", 6}}) {
            // Each name is tried bare and with the _ios7 suffix; the caps are 6 or 15 wide and the
            // stretched middle pieces are 1 wide.
            const QImage image = bitmap((std::string(name) + suffix).c_str());
            // ASSERT ends the test at the first missing bitmap, so the size checks never run on a
            // null image.
            ASSERT_FALSE(image.isNull()) << name << suffix;
            EXPECT_EQ(image.height(), 30);
            EXPECT_EQ(image.width(), width) << name;
        }
    setTheme("2");
}

TEST_F(ButtonTest, SlicesSpanTheWidth) {
    iDeviceButton4View plain;
    plain.resize(100, 30);
    auto rects = plain.sliceRects();
    // The caps keep their bitmap widths, and the middle fills the rest: 100 − 6 − 6 = 88.
    EXPECT_EQ(rects[0], QRectF(0, 0, 6, 30));
    EXPECT_EQ(rects[1], QRectF(6, 0, 88, 30));
    EXPECT_EQ(rects[2], QRectF(94, 0, 6, 30));
    iDeviceButton3View back;
    back.resize(100, 34);  // anchored at the bottom edge
    rects = back.sliceRects();
    // The back button's left cap is 15 wide, so the middle is 100 − 15 − 6 = 79, and the 30-high
    // slices sit at y 34 − 30 = 4.
    EXPECT_EQ(rects[0], QRectF(0, 4, 15, 30));
    EXPECT_EQ(rects[1], QRectF(15, 4, 79, 30));
    EXPECT_EQ(rects[2], QRectF(94, 4, 6, 30));

    // The slices are drawn where they belong.
    setTheme("1");
    plain.updateTheme(false);
    const QImage shot = plain.grab().toImage();
    // x 50 falls in the middle slice, which stretches pic2N across the button, so the grabbed
    // pixel matches that bitmap's pixel in the same row.
    EXPECT_EQ(shot.pixelColor(50, 4), plain.pic2N().pixelColor(0, 4));
}
