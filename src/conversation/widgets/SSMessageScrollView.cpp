/*
 * Wraps the bubble table in a scroll area. Once initWithAPP has connected both scroll bars, every
 * scroll repaints the table's viewport. Printed by itself, the view either slices its own height
 * by the page height or passes the table's visible part to the table's print path.
 */
#include "conversation/widgets/SSMessageScrollView.h"

#include "conversation/SSMessagePageRange.h"
#include "conversation/widgets/SSMessageTableView.h"

#include <QScrollBar>

SSMessageScrollView::SSMessageScrollView(QWidget* parent) : QScrollArea(parent) {}

void SSMessageScrollView::initWithAPP() {
    // The guard keeps repeated calls from connecting the scroll bars a second time, which would
    // repaint twice per move.
    if (observing_) return;
    observing_ = true;
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { boundsDidChangeNotification(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { boundsDidChangeNotification(); });
}

void SSMessageScrollView::boundsDidChangeNotification() {
    if (SSMessageTableView* view = table()) view->viewport()->update();
}

SSMessageTableView* SSMessageScrollView::table() const { return qobject_cast<SSMessageTableView*>(widget()); }

qint64 SSMessageScrollView::knowsPageRange(double pageHeight) const {
    return SSMessagePageRange::scrollViewPageCount(height(), pageHeight);
}

QRectF SSMessageScrollView::rectForPage(qint64 page, double pageHeight) const {
    return SSMessagePageRange::scrollViewRectForPage(QRectF(geometry()), pageHeight, page);
}

void SSMessageScrollView::print() {
    if (SSMessageTableView* view = table()) view->printVisiblePart();
}
