/*
 * Tests for the smaller themed controls: the panel bar's bitmap choice and three-slice layout,
 * NSTextField2's click colours and shown enabled state, the segmented control's per-segment text
 * attributes, and the customised text and header cells. Like the button tests, they share the
 * theme through commonController and the source through the DisplayedSource provider, and the
 * panel bitmap test puts both back at its end. Unlike the helper in the button tests, this mouse
 * helper passes the widget-local point as the window point as well.
 */
#include "controls/CustomizedTableHeaderCell.h"
#include "controls/CustomizedTextFieldCell.h"
#include "controls/DisplayedSource.h"
#include "controls/NSCustomSegmentedControl.h"
#include "controls/NSTextField2.h"
#include "controls/smsPanelView.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

void setTheme(const char* theme) {
    commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"),
                                              QString::fromLatin1(theme));
}

QImage bitmap(const QString& name) {
    return commonController::sharedInstance().getResourceByName(name, QStringLiteral("bmp"));
}

void mouse(QWidget& widget, QEvent::Type type, QPointF pos) {
    QMouseEvent event(type, pos, pos, widget.mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

TEST(SmsPanelView, BitmapByTypeThemeAndSource) {
    struct Case {
        quint64 type;
        const char* theme;
        quint64 source;
        const char* name;
    };
    const Case cases[] = {
        {2, "2", 0, "panelbackbottom_ios7"}, {0, "2", 0, "panelbackbottom_ios7"}, {1, "1", 0, "panelbacktop"},
        {1, "1", 4, "panelbacktop_ios7"},    {2, "1", 3, "panelbackbottom_ios7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTheme(c.theme);
        // The provider refers to the current case, so it has to be cleared before the cases go out
        // of scope, which the end of the test does.
        DisplayedSource::setProvider([&c] { return c.source; });
        smsPanelView bar;
        bar.setPanelType(c.type);
        bar.updateTheme();
        const QImage expected = bitmap(QString::fromLatin1(c.name));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(bar.panelBack(), expected);
        // The source rectangle always covers the whole chosen bitmap.
        EXPECT_EQ(bar.panelBackRectS(), QRect(QPoint(0, 0), expected.size()));
    }
    DisplayedSource::setProvider({});
    setTheme("2");
}

TEST(SmsPanelView, ThreeSlicesAlongTheBottom) {
    smsPanelView bar;
    bar.resize(300, 50);
    // Before the first updateTheme there is no bitmap, so the first slice has no target.
    EXPECT_EQ(bar.slices()[0].target, QRectF());  // nothing before the first theme update
    bar.updateTheme();
    const int ih = bar.panelBack().height();
    ASSERT_EQ(bar.panelBack().width(), 21);
    const auto s = bar.slices();
    // The slices are anchored to the bottom edge of the 50-high bar.
    const double top = 50 - ih;
    EXPECT_EQ(s[0].source, QRect(0, 0, 10, ih));
    EXPECT_EQ(s[0].target, QRectF(0, top, 10, ih));
    EXPECT_EQ(s[1].source, QRect(10, 0, 1, ih));
    // The 1-column middle piece at x 10 of the 21-wide bitmap stretches from x 10 to the right
    // edge at 300, and the right cap is drawn over its last 10 points.
    EXPECT_EQ(s[1].target, QRectF(10, top, 290, ih));
    EXPECT_EQ(s[2].source, QRect(11, 0, 10, ih));
    EXPECT_EQ(s[2].target, QRectF(290, top, 10, ih));
}

TEST(NSTextField2, ColoursFollowClicksAndTheShownState) {
    NSTextField2 label(QStringLiteral("Open folder"));
    const QColor base = label.shownTextColor();
    int sent = 0;
    label.setAction([&] { ++sent; });
    // Without colours the text keeps its colour through a click.
    mouse(label, QEvent::MouseButtonPress, {2, 2});
    mouse(label, QEvent::MouseButtonRelease, {2, 2});
    // A click with no colours set leaves the shown colour alone but still calls the action.
    EXPECT_EQ(label.shownTextColor(), base);
    EXPECT_EQ(sent, 1);

    label.setTextColorMouseNormal(Qt::blue);
    label.setTextColorMouseDown(Qt::red);
    mouse(label, QEvent::MouseButtonPress, {2, 2});
    EXPECT_EQ(label.shownTextColor(), QColor(Qt::red));
    // The release point is far outside the label, yet the action is still expected to run.
    mouse(label, QEvent::MouseButtonRelease, {500, 500});  // released anywhere: still sent
    EXPECT_EQ(label.shownTextColor(), QColor(Qt::blue));
    EXPECT_EQ(sent, 2);

    // Shown disabled without a disabled colour: the default colour; clicks still count.
    label.setEnabled(false);
    EXPECT_EQ(label.shownTextColor(), QApplication::palette(&label).color(QPalette::WindowText));
    // setEnabled on the label changes only the shown state: the QWidget stays enabled, which is
    // why clicks keep counting below.
    EXPECT_TRUE(label.QWidget::isEnabled());
    label.setTextColorDisable(Qt::gray);
    label.setEnabled(false);
    EXPECT_EQ(label.shownTextColor(), QColor(Qt::gray));
    mouse(label, QEvent::MouseButtonPress, {2, 2});
    mouse(label, QEvent::MouseButtonRelease, {2, 2});
    EXPECT_EQ(sent, 3);
    label.setEnabled(true);
    EXPECT_EQ(label.shownTextColor(), QColor(Qt::blue));
}

TEST(NSCustomSegmentedControl, SelectedSegmentGetsTheSelectedAttributes) {
    NSCustomSegmentedControl control;
    control.resize(300, 24);
    control.setLabels({QStringLiteral("All"), QStringLiteral("Deleted"), QStringLiteral("Search")});
    const SegmentTextAttributes normal{AppFont::font(12), QColor(255, 255, 255)};
    const SegmentTextAttributes selected{AppFont::font(14), QColor(0, 0, 0)};
    control.setAttributesNormal(normal);
    control.setAttributesSelected(selected);
    QImage image(300, 24, QImage::Format_ARGB32);
    QPainter painter(&image);
    auto drawn = [&](int segment) {
        control.cell().drawSegment(painter, segment, control.segmentFrame(segment), control);
        return control.cell().attributedStringValue();
    };
    control.setSelectedSegment(1);
    // drawSegment leaves the drawn segment's text and attributes in the cell's
    // attributedStringValue, so each call of drawn reads back what was just drawn.
    EXPECT_EQ(drawn(1).attributes, selected);
    EXPECT_EQ(drawn(1).text, QStringLiteral("Deleted"));
    EXPECT_EQ(drawn(0).attributes, normal);
    EXPECT_EQ(drawn(2).attributes, normal);
    // −1 selects no segment, so every segment draws with the normal attributes.
    control.setSelectedSegment(-1);
    for (int segment = 0; segment < 3; ++segment) EXPECT_EQ(drawn(segment).attributes, normal);

    int sent = 0;
    control.setAction([&] { ++sent; });
    mouse(control, QEvent::MouseButtonPress, {250, 10});
    mouse(control, QEvent::MouseButtonRelease, {250, 10});
    // A click at x 250 of the 300-wide control is expected to select the last segment and to call
    // the action once.
    EXPECT_EQ(control.selectedSegment(), 2);
    EXPECT_EQ(sent, 1);
}

TEST(CustomizedCells, TextCentredAndHeaderFilledRed) {
    // Only the y changes, by 2.5 here, for 14-point text in a 20-high box.
    EXPECT_EQ(CustomizedTextFieldCell::titleRectForBounds(QRectF(10, 40, 200, 20), 14),
              QRectF(10, 42.5, 200, 20));
    // The header title is inset 15 from the left and 5 from the top, so 120 − 15 leaves a width of
    // 105.
    EXPECT_EQ(CustomizedTableHeaderCell::titleRect(QRectF(0, 0, 120, 24)), QRectF(15, 5, 105, 24));

    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Date")});
    QTableView table;
    table.setModel(&model);
    table.setHorizontalHeader(new CustomizedTableHeaderCell(Qt::Horizontal, &table));
    table.setItemDelegate(new CustomizedTextFieldCell(&table));
    table.resize(300, 120);
    table.show();
    const QImage header = table.horizontalHeader()->grab().toImage();
    // Row 2 at a quarter of the width lies in the header's background, away from the titles.
    EXPECT_EQ(header.pixelColor(header.width() / 4, 2), QColor(Qt::red));
}
