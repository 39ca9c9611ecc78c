/*
 * Checks how SSMessageCellInfo turns margins, theme setups and grids of sub-cells into a bubble
 * size and a row height, always on a FakeCellServices object that several tests change between
 * cells. Each test makes a cell on those services and optionally calls setMarginDefault or a
 * SetupTheme_ method. It then calls CalcPanelSize where it reads MainBubbleSize afterwards. The
 * services' fontOffset changes print margins and font sizes, and their lastSliceBox shows the box
 * of the last background request. Hit testing needs a control view, because the bubble's left edge
 * comes from the view's width.
 */
#include "FakeCellServices.h"

#include "cells/DisplayContentCell.h"
#include "cells/SSMessageCellInfo.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Makes an icon sub-cell that keeps the size it is given, as SubCellSizes shows, so grid sizes
// below follow directly from these numbers.
DisplayContentCellPtr icon(double width, double height) {
    auto cell = std::make_shared<DisplayContentCell>();
    AttributedText name;
    name.text = QStringLiteral("some-icon");
    cell->setAttributedString(name);
    cell->setCellType(DisplayContentCell::IconCell);
    cell->setCellSize(QSizeF(width, height));
    return cell;
}

TEST(SSMessageCellInfoTest, TextRowSizesWithDefaultMargins) {
    FakeCellServices services;
    SSMessageCellInfo cell(&services);
    EXPECT_TRUE(cell.canEdit());
    cell.setMarginDefault();
    // Worked numbers: 100 x 14.6 gives 121 x 32, so the width grows by 21 and the rounded height
    // of 15 grows by 17.
    EXPECT_EQ(cell.bubbleSizeForText(QSizeF(100, 14.6)), QSizeF(121, 32));
    cell.setMainBubbleSize(cell.bubbleSizeForText(QSizeF(100, 14.6)));
    // The row height is the bubble's 32 plus 12 of outer margins, the same 12 the Android date row
    // adds below.
    EXPECT_DOUBLE_EQ(cell.getHeight(), 44);
    // A text measuring to no height leaves the bubble as it was.
    SSMessageCellInfo empty(&services);
    empty.setMarginDefault();
    // A height of 0.4 counts as no height, so nothing is added and the fresh cell's 0 x 0 comes
    // back, width included.
    EXPECT_EQ(empty.bubbleSizeForText(QSizeF(0, 0.4)), QSizeF(0, 0));
}

TEST(SSMessageCellInfoTest, AndroidDateRowMeasuresItsText) {
    FakeCellServices services;
    SSMessageCellInfo cell(&services);
    cell.setMarginDefault();
    // The date row's text layout exists only after this setup, and its bubble only after
    // CalcPanelSize.
    cell.SetupTheme_AndroidSMS_Date(QStringLiteral("notusetheme"), QSizeF(72, 72), QStringLiteral("Jun 21, 2024"));
    cell.CalcPanelSize();
    ASSERT_TRUE(cell.AttributedStringInfo().has_value());
    EXPECT_EQ(cell.AttributedStringInfo()->font.pixelSize(), 10);
    EXPECT_EQ(cell.AttributedStringInfo()->color, QColor::fromRgbF(117 / 255.0, 117 / 255.0, 117 / 255.0));
    // The text is measured at the same 260 width the cell uses, so the bubble must equal the
    // margins applied to this measurement.
    const QSizeF text = TextLayer::measure(*cell.AttributedStringInfo(), 260);
    EXPECT_EQ(cell.MainBubbleSize(), cell.bubbleSizeForText(text));
    EXPECT_DOUBLE_EQ(cell.getHeight(), 12 + cell.MainBubbleSize().height());

    // On paper the date font is the normal 10 pixels moved by the font offset: 10 + (-4) = 6,
    // without calling setMarginDefault first.
    services.fontOffset = -4;
    SSMessageCellInfo printed(&services);
    printed.setPaintTarget(1);
    printed.SetupTheme_AndroidSMS_Date(QString(), QSizeF(300, 300), QStringLiteral("x"));
    EXPECT_EQ(printed.AttributedStringInfo()->font.pixelSize(), 6);
}

// With paint target 2, each step of 2 in the font offset moves every margin by 1, for example
// outer 5 at offset 0 and 3 at offset -4, while the left margin stays 0.
TEST(SSMessageCellInfoTest, PrintMarginsFollowTheFontOffset) {
    FakeCellServices services;
    const struct {
        double offset;
        qint64 outer, left, right, top, bottom;
    } cases[] = {{-4, 3, 10, 5, 5, 6}, {-2, 4, 11, 6, 6, 7}, {0, 5, 12, 7, 7, 8}, {2, 6, 13, 8, 8, 9}};
    for (const auto& c : cases) {
        services.fontOffset = c.offset;
        SSMessageCellInfo cell(&services);
        cell.setPaintTarget(2);
        cell.setMarginDefault();
        EXPECT_EQ(cell.marginLeft(), 0);
        EXPECT_EQ(cell.marginTop(), c.outer);
        EXPECT_EQ(cell.marginBottom(), c.outer);
        EXPECT_EQ(cell.marginInBubbleLeft(), c.left);
        EXPECT_EQ(cell.marginInBubbleRight(), c.right);
        EXPECT_EQ(cell.marginInBubbleTop(), c.top);
        EXPECT_EQ(cell.marginInBubbleBottom(), c.bottom);
    }
}

// Worked example: row 1 holds 40 + 60 = 100 wide and 16 high, row 2 holds 30 wide and 12 high, so
// the widest row is 100 + 21 = 121 and the rows stack to 16 + 12 + 17 = 45.
TEST(SSMessageCellInfoTest, GridSizesAndGaps) {
    FakeCellServices services;
    SSMessageCellInfo cell(&services);
    cell.setMarginDefault();
    cell.addCell(icon(40, 14), 1, 1);
    cell.addCell(icon(60, 16), 1, 2);
    cell.addCell(icon(30, 12), 2, 1);
    cell.CalcPanelSize();
    EXPECT_EQ(cell.MainBubbleSize(), QSizeF(121, 45));

    // Columns 1 and 3 without 2: the loop runs to the entry count, so column 3 is not reached.
    SSMessageCellInfo gap(&services);
    gap.addCell(icon(40, 14), 1, 1);
    gap.addCell(icon(60, 16), 1, 3);
    // No margins were set on this cell, so only column 1's icon, 40 x 14, makes up the bubble.
    gap.CalcPanelSize();
    EXPECT_EQ(gap.MainBubbleSize(), QSizeF(40, 14));
}

TEST(SSMessageCellInfoTest, SubCellSizes) {
    // Each side is rounded up on its own: 37.2 becomes 38 and 14.6 becomes 15.
    EXPECT_EQ(DisplayContentCell::roundedUp(QSizeF(37.2, 14.6)), QSizeF(38, 15));
    DisplayContentCellPtr cell = icon(12, 12);
    cell->calcCellSize();  // an icon keeps the size it was given
    EXPECT_EQ(cell->cellSize(), QSizeF(12, 12));
    DisplayContentCell text;
    AttributedText value;
    value.text = QStringLiteral("Missed voice call");
    value.font = QFont(QStringLiteral("DejaVu Sans"));
    value.font.setPixelSize(10);
    text.setAttributedString(value);
    text.calcCellSize();
    // A text sub-cell is measured at a width of 512 and then rounded up to whole points.
    EXPECT_EQ(text.cellSize(), DisplayContentCell::roundedUp(TextLayer::measure(value, 512)));
}

TEST(SSMessageCellInfoTest, BackgroundKeysAndHitTest) {
    FakeCellServices services;
    SSMessageCellInfo cell(&services);
    cell.setMarginDefault();
    cell.SetupTheme_iOSWhatsApp_Date(QStringLiteral("2"), QSizeF(72, 72), QStringLiteral("TODAY"));
    EXPECT_FALSE(cell.bubbleConfigKey().isEmpty());
    // The WhatsApp date background asks the services for a 28 x 28 slice box, which the fake
    // records.
    EXPECT_EQ(services.lastSliceBox, QSizeF(28, 28));
    cell.CalcPanelSize();
    QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Painting succeeds with a theme key, and also with "nobubble" once a resource name is set,
    // but fails once the key is empty.
    EXPECT_TRUE(cell.PaintOnCanvas_Bubble_New(painter, QRectF(0, 0, 50, 20)));
    cell.setBubbleConfigKey(QStringLiteral("nobubble"));
    cell.setResourceName(QStringLiteral("whatsapppurple"));
    EXPECT_TRUE(cell.PaintOnCanvas_Bubble_New(painter, QRectF(0, 0, 50, 20)));
    cell.setBubbleConfigKey(QString());
    EXPECT_FALSE(cell.PaintOnCanvas_Bubble_New(painter, QRectF(0, 0, 50, 20)));
    painter.end();

    struct View : SSMessageControlView {
        // Only the width of these bounds matters to the hit test below.
        QRectF bounds() const override { return {0, 0, 300, 100}; }
    } view;
    cell.setControlView(&view);
    // The bubble is centred in the 300-wide view and its left edge is rounded.
    const double left = std::round((300 - cell.MainBubbleSize().width()) / 2);
    // Only x is checked, and both edges count as inside, so the right edge at left plus the width
    // is a hit.
    EXPECT_TRUE(cell.mouseInBubble(QPointF(left, -50)));  // height does not count
    EXPECT_TRUE(cell.mouseInBubble(QPointF(left + cell.MainBubbleSize().width(), 0)));
    EXPECT_FALSE(cell.mouseInBubble(QPointF(left - 1, 0)));
}

TEST(SSMessageCellInfoTest, MissedCallRowIsAnIconAndUnderlinedText) {
    FakeCellServices services;
    SSMessageCellInfo cell(&services);
    cell.SetupTheme_iOSWhatsApp_Notification(QStringLiteral("2"), QSizeF(72, 72), 10, 1, QStringLiteral("Missed voice call"));
    // Row "1" of the notification holds a 12 x 12 icon in column "1" and the underlined text in
    // column "2".
    const auto row = cell.cells().value(QStringLiteral("1"));
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row.value(QStringLiteral("1"))->cellType(), DisplayContentCell::IconCell);
    EXPECT_EQ(row.value(QStringLiteral("1"))->cellSize(), QSizeF(12, 12));
    EXPECT_TRUE(row.value(QStringLiteral("2"))->AttributedString().underline);
    EXPECT_FALSE(cell.bubbleConfigKey().isEmpty());

    SSMessageCellInfo older(&services);
    // With version "1" the notification has no resource name and its text is black.
    older.SetupTheme_iOSWhatsApp_Notification(QStringLiteral("1"), QSizeF(72, 72), 10, 5, QStringLiteral("x"));
    EXPECT_TRUE(older.ResourceName().isEmpty());
    EXPECT_EQ(older.AttributedStringInfo()->color, QColor(Qt::black));
}

} // namespace
