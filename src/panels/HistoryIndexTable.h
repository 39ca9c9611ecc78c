#pragma once

#include <QtGlobal>

// The table that shows the history list, as its controller drives it. The history view
// implements it; tests may substitute a plain one. Main thread only.
class HistoryIndexTable {
public:
    virtual ~HistoryIndexTable() = default;

    // The selected row, -1 when none.
    virtual qint64 selectedRow() const = 0;
    // Selects exactly this row (the selection is replaced); -1 clears it.
    virtual void selectRow(qint64 row) = 0;
    // Re-reads the row count and heights and redraws.
    virtual void reloadData() = 0;
    // Redraws every row at once.
    virtual void redraw() = 0;
    // With reCalc, the row's cell recomputes its layout (and the row is redrawn);
    // without it nothing happens. Negative rows are ignored.
    virtual void updateCellWithRowID(qint64 row, bool reCalc) = 0;
};
