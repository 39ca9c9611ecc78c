#pragma once

#include "controls/MouseEnterRowTracker.h"

#include <QTableView>

#include <functional>

// A table that follows the pointer: it redraws the rows the pointer enters and leaves and
// reports each newly entered row (and -1 when the pointer leaves) to one callback. The
// first registered callback stays for good. `ignoreSelect` is only stored: the owners'
// models read it to refuse selection changes. Main thread only.
class SelectTableView : public QTableView {
    Q_OBJECT
public:
    using RowCallback = std::function<void(qint64 row)>;

    explicit SelectTableView(QWidget* parent = nullptr);

    // Only the first registration takes effect.
    void setMouseEnterRowCallback(RowCallback callback);
    bool hasMouseEnterRowCallback() const { return hover_.hasCallback(); }

    qint64 mouseEnterRow() const { return hover_.mouseEnterRow(); }
    void setMouseEnterRow(qint64 row) { hover_.setMouseEnterRow(row); }
    bool ignoreSelect() const { return ignoreSelect_; }
    void setIgnoreSelect(bool ignore) { ignoreSelect_ = ignore; }

    // The tracked rectangle (table coordinates) after the last updateTrackingAreas; empty
    // without a callback.
    QRectF trackingArea() const { return trackingArea_; }
    void updateTrackingAreas();
    // The visible part of a document docH high in a clip clipH high, scroller at v (0 to 1).
    static QRectF trackingRectFor(double v, double docH, double clipH, double width);

    // Pointer movement at a point of the viewport, and the pointer leaving it.
    void mouseMoved(const QPointF& viewportPos);
    void mouseExited();

    // Redraws a row's cells in all columns; the hover steps go through it.
    virtual void reloadDataForRow(qint64 row);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MouseEnterRowTracker hover_;
    QRectF trackingArea_;
    bool ignoreSelect_ = false;
};
