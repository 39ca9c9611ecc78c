#include "controls/MouseEnterRowTracker.h"

void MouseEnterRowTracker::moved(qint64 row) {
    if (!callback_) return;
    if (row == -1) {
        if (mouseEnterRow_ != -1 && redraw_) redraw_(mouseEnterRow_);
        mouseEnterRow_ = -1;
        return;
    }
    if (row == mouseEnterRow_) return;
    // The callback still sees the old row in mouseEnterRow: the history list's handler
    // compares them.
    if (redraw_) {
        redraw_(row);
        if (mouseEnterRow_ != -1) redraw_(mouseEnterRow_);
    }
    callback_(row);
    mouseEnterRow_ = row;
}

void MouseEnterRowTracker::exited() {
    if (!callback_) return;
    callback_(-1);
    mouseEnterRow_ = -1;
}
