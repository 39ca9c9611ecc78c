#pragma once

#include <QtGlobal>

#include <functional>

// The hover rules shared by the lists that follow the pointer: the row under the pointer is
// kept; moving onto another row redraws the new row, then the old one, then reports the new
// row (the report still sees the old row as current); moving below the last row redraws the
// old row and forgets it without a report; leaving the list reports -1. Without a registered
// callback nothing is tracked. Only the first registration counts. Main thread only.
class MouseEnterRowTracker {
public:
    using RowCallback = std::function<void(qint64 row)>;
    using RowRedraw = std::function<void(qint64 row)>;

    explicit MouseEnterRowTracker(RowRedraw redraw) : redraw_(std::move(redraw)) {}

    // Only the first registration takes effect.
    void setCallback(RowCallback callback) {
        if (!callback_) callback_ = std::move(callback);
    }
    bool hasCallback() const { return static_cast<bool>(callback_); }

    qint64 mouseEnterRow() const { return mouseEnterRow_; }
    void setMouseEnterRow(qint64 row) { mouseEnterRow_ = row; }

    // The pointer moved over `row` (-1: over no row).
    void moved(qint64 row);
    // The pointer left the list.
    void exited();

private:
    RowRedraw redraw_;
    RowCallback callback_;
    qint64 mouseEnterRow_ = -1;
};
