/*
 * Tests for SelectTableView's hover tracking and tracking rectangle, and for the two cell classes
 * that draw from the table's state. RecordingTable logs each reload before passing it on, and the
 * hover callbacks log into the same list, so a test can check the order in which reloads and
 * callbacks happen. The fixture fills a six-row, two-column model with rows 20 points high and
 * hides both headers, so row 0 starts at y 0.
 */
#include "controls/SelectTableView.h"
#include "controls/SelectTableViewCell.h"
#include "controls/SelectTableViewCell2.h"

#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// Records reloads and callbacks in the order they happen.
class RecordingTable : public SelectTableView {
public:
    void reloadDataForRow(qint64 row) override {
        events.push_back("reload " + std::to_string(row));
        // Passing the call on keeps the table's own reload behaviour, so the log only observes it.
        SelectTableView::reloadDataForRow(row);
    }
    std::vector<std::string> events;
};

class SelectTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int row = 0; row < 6; ++row)
            model.appendRow(
                {new QStandardItem(QStringLiteral("r%1").arg(row)), new QStandardItem(QStringLiteral("x"))});
        table.setModel(&model);
        table.resize(200, 400);
        table.verticalHeader()->setDefaultSectionSize(20);
        table.horizontalHeader()->hide();
        table.verticalHeader()->hide();
    }
    // Five points into a 20-point row keeps the point inside that row.
    QPointF rowPoint(int row) const { return QPointF(10, table.rowViewportPosition(row) + 5); }

    QStandardItemModel model;
    RecordingTable table;
};

}  // namespace

TEST_F(SelectTableTest, HoverReloadsNewThenOldRowThenCallsBack) {
    table.setMouseEnterRowCallback([this](qint64 row) {
        table.events.push_back("callback " + std::to_string(row) + " while " +
                               std::to_string(table.mouseEnterRow()));
    });
    table.mouseMoved(rowPoint(3));
    table.events.clear();
    // A move within the row already hovered neither reloads nor calls back.
    table.mouseMoved(rowPoint(3));  // the same row: nothing
    EXPECT_TRUE(table.events.empty());
    table.mouseMoved(rowPoint(4));
    // The new row is reloaded first, then the old one, and the callback still reads 3 from
    // mouseEnterRow, so the stored row is updated only after the callback.
    EXPECT_EQ(table.events, (std::vector<std::string>{"reload 4", "reload 3", "callback 4 while 3"}));
    EXPECT_EQ(table.mouseEnterRow(), 4);

    // Below the last row: the old row is reloaded, no callback.
    table.events.clear();
    // Six rows of 20 points end at y 120, so y 390 is below the last row.
    table.mouseMoved(QPointF(10, 390));
    EXPECT_EQ(table.events, std::vector<std::string>{"reload 4"});
    EXPECT_EQ(table.mouseEnterRow(), -1);

    // Leaving the table reports -1 and reloads nothing.
    table.mouseMoved(rowPoint(2));
    table.events.clear();
    table.mouseExited();
    // On exit the callback gets −1 while mouseEnterRow still reports the row that was left.
    EXPECT_EQ(table.events, std::vector<std::string>{"callback -1 while 2"});
    EXPECT_EQ(table.mouseEnterRow(), -1);
}

TEST_F(SelectTableTest, OnlyTheFirstCallbackCountsAndNoneMeansNoTracking) {
    // No callback is set yet, so the move is not tracked at all.
    table.mouseMoved(rowPoint(1));
    EXPECT_EQ(table.mouseEnterRow(), -1);
    EXPECT_TRUE(table.events.empty());
    EXPECT_TRUE(table.trackingArea().isEmpty());

    int first = 0, second = 0;
    table.setMouseEnterRowCallback([&](qint64) { ++first; });
    // The second callback does not replace the first.
    table.setMouseEnterRowCallback([&](qint64) { ++second; });
    table.mouseMoved(rowPoint(1));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(table.trackingArea().isEmpty());

    table.setIgnoreSelect(true);
    EXPECT_TRUE(table.ignoreSelect());
}

TEST(SelectTableViewTracking, VisiblePartOfAScrolledDocument) {
    // The rectangle's y is the scroll fraction of the hidden height: 0.5 × (1000 − 400) = 300,
    // with the visible height and the width kept.
    EXPECT_EQ(SelectTableView::trackingRectFor(0.5, 1000, 400, 250), QRectF(0, 300, 250, 400));
    EXPECT_EQ(SelectTableView::trackingRectFor(0, 1000, 400, 250), QRectF(0, 0, 250, 400));
    // 0.3333 × (700 − 400) = 99.99, which is expected to round to 100.
    EXPECT_EQ(SelectTableView::trackingRectFor(0.3333, 700, 400, 250).y(), 100);  // 99.99 rounds
}

TEST_F(SelectTableTest, CheckBoxMirrorsTheRowSelection) {
    table.selectRow(2);
    QImage image(40, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    SelectTableViewCell rowTwo, rowOne;
    rowTwo.setCellRowID(2);
    rowTwo.setFData(QStringLiteral("record"));
    rowOne.setCellRowID(1);
    // Drawing a cell reads the table's selection, so only the cell for selected row 2 ends up
    // checked.
    rowTwo.drawWithFrame(painter, QRect(0, 0, 16, 16), table);
    rowOne.drawWithFrame(painter, QRect(0, 20, 16, 16), table);
    EXPECT_TRUE(rowTwo.isChecked());
    EXPECT_FALSE(rowOne.isChecked());
    EXPECT_TRUE(rowTwo.isEnabled());
    EXPECT_EQ(rowTwo.FData(), QVariant(QStringLiteral("record")));

    // A cell drawn in a disabled table stays disabled.
    table.setEnabled(false);
    rowTwo.drawWithFrame(painter, QRect(0, 0, 16, 16), table);
    EXPECT_FALSE(rowTwo.isEnabled());
    table.setEnabled(true);
    rowTwo.drawWithFrame(painter, QRect(0, 0, 16, 16), table);
    // Enabling the table again does not re-enable a cell that was drawn while the table was
    // disabled.
    EXPECT_FALSE(rowTwo.isEnabled());
}

TEST(SelectTableViewCell2, WhiteWhenSelectedElseSecondary) {
    SelectTableViewCell2 cell;
    cell.resize(200, 24);
    cell.setStringValue(QStringLiteral("Anna"));
    EXPECT_EQ(cell.textColor(), SelectTableViewCell2::secondaryLabelColor());
    cell.setIsSelected(true);
    EXPECT_EQ(cell.textColor(), QColor(Qt::white));
    // The line is centred vertically: drawn pixels only in the middle band.
    cell.setAutoFillBackground(true);
    QPalette palette = cell.palette();
    palette.setColor(QPalette::Window, Qt::black);
    cell.setPalette(palette);
    const QImage shot = cell.grab().toImage();
    // top starts below the last row and bottom above the first, so the ASSERT fails if no light
    // pixel is found.
    int top = 24, bottom = -1;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x)
            if (shot.pixelColor(x, y).lightness() > 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_LE(top, bottom);
    // The middle of the lit rows has to lie within 3 pixels of row 12, the centre of the 24-pixel
    // cell.
    EXPECT_NEAR((top + bottom) / 2.0, 12, 3);
}
