/*
 * Keeps each row's top as a running sum in tops_, whose first entry is 0 and whose last is the
 * table's height, so a row's height is the difference of two neighbouring tops. rebuild and extend
 * fill the sums from the controller's row heights, rowAt and rowsIn find rows by binary search
 * over them, pages groups rows by them, and paintRows draws the controller's cells at them.
 */
#include "conversation/SSMessageRowLayout.h"

#include "conversation/SSMessageViewController.h"

#include <QPainter>

#include <algorithm>

void SSMessageRowLayout::rebuild(const SSMessageViewController& controller) {
    tops_.assign(1, 0.0);
    extend(controller);
}

void SSMessageRowLayout::extend(const SSMessageViewController& controller) {
    const qint64 rows = controller.numberOfRows();
    // When the controller has fewer rows than are laid out, the sums restart from the single 0
    // entry and every row is summed again; otherwise the tops already summed are kept as they are.
    if (rows < rowCount()) {
        tops_.assign(1, 0.0);
    }
    tops_.reserve(static_cast<size_t>(rows) + 1);
    for (qint64 row = rowCount(); row < rows; ++row)
        tops_.push_back(tops_.back() + controller.heightOfRow(row));
}

qint64 SSMessageRowLayout::rowAt(double y) const {
    if (y < 0 || y >= totalHeight())
        return -1;
    // The last top not above y.
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    // With tops 0, 10, 30 and y = 10, upper_bound stops at the 30 at index 2, giving row 1: a row
    // owns its top edge, and its bottom edge belongs to the next row.
    return static_cast<qint64>(it - tops_.begin()) - 1;
}

std::pair<qint64, qint64> SSMessageRowLayout::rowsIn(double top, double bottom) const {
    const qint64 count = rowCount();
    if (count == 0 || bottom <= 0 || top >= totalHeight() || bottom <= top)
        return {0, -1};
    const qint64 first = std::max<qint64>(0, rowAt(std::max(0.0, top)));
    const auto it = std::lower_bound(tops_.begin(), tops_.end(), bottom);
    // lower_bound makes bottom exclusive: with tops 0, 10, 30 and bottom 10, it stops at the 10 at
    // index 1, so last is row 0.
    const qint64 last = std::min(count - 1, static_cast<qint64>(it - tops_.begin()) - 1);
    return {first, last};
}

std::vector<std::pair<qint64, qint64>> SSMessageRowLayout::pages(double pageHeight) const {
    std::vector<std::pair<qint64, qint64>> result;
    const qint64 count = rowCount();
    qint64 first = 0;
    while (first < count) {
        qint64 last = first;
        // rowTop(last + 2) is the bottom of the row after last. Because last starts at first, a
        // row taller than the page still gets a page alone, and first always advances.
        while (last + 1 < count && rowTop(last + 2) - rowTop(first) <= pageHeight)
            ++last;
        result.emplace_back(first, last);
        first = last + 1;
    }
    return result;
}

void SSMessageRowLayout::paintRows(QPainter& painter, const SSMessageViewController& controller, qint64 first,
                                   qint64 last, double width, double yOffset) const {
    last = std::min(last, rowCount() - 1);
    for (qint64 row = std::max<qint64>(0, first); row <= last; ++row) {
        const SSMessageCellPtr cell = controller.cellAtRow(row);
        // A row without a cell keeps its space in the layout but is left blank.
        if (!cell)
            continue;
        painter.save();
        cell->drawWithFrame(painter, QRectF(0, rowTop(row) + yOffset, width, rowHeight(row)));
        painter.restore();
    }
}
