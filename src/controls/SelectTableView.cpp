/*
 * Tracks the table row under the pointer and keeps a tracking rectangle that matches the visible
 * slice of the rows. Pointer moves and viewport Leave events feed hover_, which redraws rows
 * through reloadDataForRow. Scrolling and resizing recompute the rectangle. Nothing is tracked
 * until a callback is registered.
 */
#include "controls/SelectTableView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

SelectTableView::SelectTableView(QWidget* parent)
    : QTableView(parent), hover_([this](qint64 row) { reloadDataForRow(row); }) {
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void SelectTableView::setMouseEnterRowCallback(RowCallback callback) {
    // Later registrations are ignored. The rectangle is computed at once, so it is valid before
    // the first scroll or resize.
    if (hover_.hasCallback()) return;
    hover_.setCallback(std::move(callback));
    updateTrackingAreas();
}

QRectF SelectTableView::trackingRectFor(double v, double docH, double clipH, double width) {
    // Example: docH 1000, clipH 200 and v 0.5 give a top of round(800 * 0.5) = 400 and a height of
    // 200.
    return QRectF(0, std::round((docH - clipH) * v), width, clipH);
}

void SelectTableView::updateTrackingAreas() {
    if (!hover_.hasCallback()) return;
    const QScrollBar* bar = verticalScrollBar();
    const double clipH = viewport()->height();
    const double range = bar->maximum() - bar->minimum();
    // A bar that cannot scroll (range 0) counts as the top, which avoids a division by zero.
    const double v = range > 0 ? (bar->value() - bar->minimum()) / range : 0.0;
    // The document is the rows; with per-item scrolling the bar counts rows, so measure
    // the document in points.
    double docH = clipH;
    if (model() && model()->rowCount() > 0) {
        const int last = model()->rowCount() - 1;
        // The span runs from the first row's top to the last row's bottom. It is never less than
        // the clip, so docH - clipH stays non-negative.
        docH = std::max(clipH, double(rowViewportPosition(last) - rowViewportPosition(0) + rowHeight(last)));
    }
    trackingArea_ = trackingRectFor(v, docH, clipH, viewport()->width());
}

void SelectTableView::reloadDataForRow(qint64 row) {
    if (!model() || row < 0) return;
    for (int column = 0; column < model()->columnCount(); ++column)
        viewport()->update(visualRect(model()->index(int(row), column)));
}

void SelectTableView::mouseMoved(const QPointF& viewportPos) {
    if (!hover_.hasCallback()) return;
    hover_.moved(rowAt(int(std::floor(viewportPos.y()))));
}

void SelectTableView::mouseExited() { hover_.exited(); }

void SelectTableView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    mouseMoved(event->position());
}

bool SelectTableView::viewportEvent(QEvent* event) {
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Leave) mouseExited();
    return handled;
}

void SelectTableView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    updateTrackingAreas();
}

void SelectTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    updateTrackingAreas();
}
