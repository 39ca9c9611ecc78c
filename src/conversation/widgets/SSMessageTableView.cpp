#include "conversation/widgets/SSMessageTableView.h"

#include "conversation/SSMessageViewController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

SSMessageTableView::SSMessageTableView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
}

void SSMessageTableView::setController(SSMessageViewController* controller) {
    if (controller_)
        controller_->setRowsChangedCallback({});
    controller_ = controller;
    if (controller_)
        controller_->setRowsChangedCallback([this] { rowsAdded(); });
    reloadData();
}

void SSMessageTableView::reloadData() {
    if (controller_)
        layout_.rebuild(*controller_);
    else
        layout_ = SSMessageRowLayout();
    updateScrollRange();
    viewport()->update();
}

void SSMessageTableView::rowsAdded() {
    if (!controller_)
        return;
    layout_.extend(*controller_);
    updateScrollRange();
    viewport()->update();
}

void SSMessageTableView::updateScrollRange() {
    const int page = viewport()->height();
    const int total = static_cast<int>(std::ceil(layout_.totalHeight()));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, std::max(0, total - page));
}

void SSMessageTableView::scrollRowToVisible(qint64 row) {
    if (row < 0 || row >= layout_.rowCount())
        return;
    const double top = layout_.rowTop(row);
    const double bottom = top + layout_.rowHeight(row);
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(static_cast<int>(top));
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(static_cast<int>(std::ceil(bottom - viewport()->height())));
}

QRectF SSMessageTableView::bounds() const {
    return QRectF(0, 0, viewport()->width(), std::max<double>(layout_.totalHeight(), viewport()->height()));
}

void SSMessageTableView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    if (!controller_)
        return;
    const double scroll = verticalScrollBar()->value();
    const auto [first, last] = layout_.rowsIn(scroll, scroll + viewport()->height());
    layout_.paintRows(painter, *controller_, first, last, viewport()->width(), -scroll);
}

void SSMessageTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void SSMessageTableView::mousePressEvent(QMouseEvent* event) {
    // Pressing and selecting bubbles belongs to the copy pop-up; the table only finds the
    // bubble under the mouse and shows it pressed.
    if (!controller_ || controller_->edit())
        return;
    const QPointF point(event->position().x(), event->position().y() + verticalScrollBar()->value());
    const qint64 row = layout_.rowAt(point.y());
    const SSMessageCellPtr cell = controller_->cellAtRow(row);
    if (!cell || !cell->mouseInBubble(point))
        return;
    if (const auto previous = controller_->pressedCellKey())
        if (const SSMessageCellPtr old = controller_->cellAtRow(static_cast<qint64>(*previous)))
            old->setPressed(false);
    cell->setPressed(true);
    controller_->setPressedCellKey(cell->Key());
    viewport()->update();
}
