#pragma once

#include <QRectF>
#include <QtGlobal>

#include <optional>
#include <vector>

// How the bubble table is cut into printed pages: a page ends at a row boundary whenever the
// next row does not fit, and only a row taller than a page is cut, into full slices and a
// remainder. Pure functions of the rows' heights and the page height; offsets are doubles, so
// page edges meet row edges exactly however long the conversation (in single precision,
// positions past 4,194,304 points snap to half points).
namespace SSMessagePageRange {

// One output page: its top and height in the table's coordinates.
struct Page {
    double top = 0;
    double height = 0;
    bool operator==(const Page&) const = default;
};

// The pages of rows of the given heights (none: a row without a usable cell, skipped) for a
// page height H > 0. Always at least one page; a conversation without rows gives (0, 0).
std::vector<Page> pages(const std::vector<std::optional<double>>& rowHeights, double pageHeight);

// The page height of a print job: the paper height less the top and bottom margins, divided
// by the job's scaling factor (a factor of 0 or less counts as 1).
double calculatePrintHeight(double paperHeight, double topMargin, double bottomMargin, double scalingFactor);

// The scroll view printed by itself: equal slices of the page height. The number of pages is
// the whole part of frame height / page height + 1; page n (from 1) is the slice
// y = (n - 1) x page height across the frame's x and width.
qint64 scrollViewPageCount(double frameHeight, double pageHeight);
QRectF scrollViewRectForPage(const QRectF& frame, double pageHeight, qint64 page);

}  // namespace SSMessagePageRange
