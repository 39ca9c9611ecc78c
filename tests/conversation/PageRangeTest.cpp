#include "conversation/SSMessagePageRange.h"

#include <gtest/gtest.h>

#include <cmath>

using SSMessagePageRange::Page;

namespace {

std::vector<std::optional<double>> rows(std::initializer_list<double> heights) {
    std::vector<std::optional<double>> out;
    for (double h : heights) out.emplace_back(h);
    return out;
}

struct RangeCase {
    const char* name;
    std::vector<std::optional<double>> heights;
    double pageHeight;
    std::vector<Page> pages;
};

}  // namespace

TEST(PageRange, CutsRowsIntoPagesAsTheExamplesShow) {
    const std::vector<RangeCase> cases = {
        {"three rows, two fit", rows({40, 40, 40}), 100, {{0, 80}, {80, 40}}},
        // A tall row opening a page keeps its last piece alone: an empty page follows.
        {"single tall row", rows({250}), 100, {{0, 100}, {100, 100}, {200, 50}, {250, 0}}},
        // A tall row after others moves to a new page; its remainder shares with the next row.
        {"tall row between", rows({30, 250, 20}), 100, {{0, 30}, {30, 100}, {130, 100}, {230, 70}}},
        {"rows of a page each", rows({100, 100, 100}), 100, {{0, 100}, {100, 100}, {200, 100}}},
        {"no rows", {}, 100, {{0, 0}}},
        {"row without a cell is skipped", {40, std::nullopt, 70}, 100, {{0, 40}, {40, 70}}},
        // A tall last row after another: cut by the end step.
        {"tall last row", rows({30, 250}), 100, {{0, 30}, {30, 100}, {130, 100}, {230, 50}}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SSMessagePageRange::pages(c.heights, c.pageHeight), c.pages);
    }
}

TEST(PageRange, PageEdgesMeetRowEdgesFarIntoALongConversation) {
    // 100,000 rows of 61.25 points (exact in binary): beyond 4,194,304 points single precision
    // snaps to half points and the page edges would miss the quarter-point row edges.
    std::vector<std::optional<double>> heights(100000, 61.25);
    const auto pages = SSMessagePageRange::pages(heights, 700);
    double rowTop = 0;
    size_t row = 0;
    for (const Page& page : pages) {
        // Every page starts exactly at a row's top.
        while (row < heights.size() && rowTop < page.top) rowTop += *heights[row++];
        ASSERT_EQ(page.top, rowTop);
        ASSERT_LE(page.height, 700);
    }
    EXPECT_GT(pages.back().top, 4194304.0 * 1.4);
    EXPECT_EQ(pages.back().top + pages.back().height, 100000 * 61.25);
}

TEST(PageRange, PrintHeightAndScrollViewSlices) {
    EXPECT_DOUBLE_EQ(SSMessagePageRange::calculatePrintHeight(842, 40, 40, 1), 762);
    EXPECT_DOUBLE_EQ(SSMessagePageRange::calculatePrintHeight(842, 40, 40, 0.5), 1524);
    // Whole part of (frame height / page height + 1): 250 / 100 gives 3 pages, 200 / 100 too.
    EXPECT_EQ(SSMessagePageRange::scrollViewPageCount(250, 100), 3);
    EXPECT_EQ(SSMessagePageRange::scrollViewPageCount(200, 100), 3);
    EXPECT_EQ(SSMessagePageRange::scrollViewPageCount(99, 100), 1);
    EXPECT_EQ(SSMessagePageRange::scrollViewRectForPage(QRectF(5, 40, 300, 250), 100, 3),
              QRectF(5, 200, 300, 100));
}
