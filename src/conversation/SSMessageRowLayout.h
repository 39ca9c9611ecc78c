#pragma once

#include <QRectF>
#include <QtGlobal>

#include <utility>
#include <vector>

class QPainter;
class SSMessageViewController;

// The vertical layout of the bubble table's rows: the top of every row as a prefix sum of
// the heights the cells measured, so finding the rows in view is a binary search and a
// table of 100,000 rows scrolls as fast as one of ten. Rows only grow at the end while a
// conversation is built, so the sums are extended rather than redone. Main thread.
class SSMessageRowLayout {
public:
    // Recomputes every row's top from the controller.
    void rebuild(const SSMessageViewController& controller);
    // Adds the rows the controller has beyond those laid out; a shorter row list rebuilds.
    void extend(const SSMessageViewController& controller);

    qint64 rowCount() const { return static_cast<qint64>(tops_.size()) - 1; }
    double totalHeight() const { return tops_.back(); }
    double rowTop(qint64 row) const { return tops_[static_cast<size_t>(row)]; }
    double rowHeight(qint64 row) const { return rowTop(row + 1) - rowTop(row); }
    // The row under y, or -1 outside every row.
    qint64 rowAt(double y) const;
    // The rows that meet [top, bottom): first and last, or (0, -1) when none.
    std::pair<qint64, qint64> rowsIn(double top, double bottom) const;

    // Cuts the rows into pages of at most pageHeight: a page ends before the row that
    // would not fit; a row taller than a page gets a page of its own. Each page is
    // (first row, last row).
    std::vector<std::pair<qint64, qint64>> pages(double pageHeight) const;

    // The one paint path of the rows, for the window, a printout, a PDF page and a PNG:
    // rows first to last, each at its layout top moved by yOffset, across the width.
    // Only the given rows are painted; the painter is saved and restored around each.
    void paintRows(QPainter& painter, const SSMessageViewController& controller, qint64 first, qint64 last,
                   double width, double yOffset) const;

private:
    std::vector<double> tops_{0.0};
};
