/*
 * Answers the bubble-press code's questions about the main window: a row's rectangle, the frames
 * of two areas, the visible clip, and showing or hiding the copy pop-up. The constructor builds
 * the pop-up with this as its host, gives it to the main window view, and registers this as the
 * view controller's press view. The destructor deletes the pop-up. Frames are measured in the main
 * window view, with y counted up from its bottom.
 */
#include "mainwindow/bubblePressAdapter.h"

#include "conversation/SSMessageViewController.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "conversation/widgets/copyViewDesktopDialogs.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"

#include <QScrollArea>
#include <QScrollBar>

bubblePressAdapter::bubblePressAdapter(mainwindowController* controller, SSMessageTableView* table,
                                       SSMessageViewController& viewController, copyViewDialogs* dialogs)
    : controller_(controller), table_(table), viewController_(viewController) {
    // Without dialogs from the caller, desktop dialogs on the controller's window are made and
    // kept for this object's life.
    if (!dialogs) {
        ownDialogs_ = std::make_unique<copyViewDesktopDialogs>(controller_->window());
        dialogs = ownDialogs_.get();
    }
    mainwindowView* view = controller_->myMainwindowView();
    copyView_ = new copyView(this, dialogs, view);
    view->setMyCopyView(copyView_);
    viewController_.setPressView(this);
}

// The view controller may already be gone (the program ends its wiring after the controller),
// so it is not told; the pop-up goes with this.
bubblePressAdapter::~bubblePressAdapter() { delete copyView_.data(); }

void bubblePressAdapter::redrawRow(quint64 row) {
    if (!table_) return;
    const QRectF rect = rectOfRow(row);
    const int offset = table_->verticalScrollBar()->value();
    // Row rectangles are in content coordinates, and subtracting the scroll offset moves them into
    // the viewport. For example, a row at 500 with the bar at 320 redraws at 180.
    table_->viewport()->update(rect.translated(0, -offset).toAlignedRect());
}

QRectF bubblePressAdapter::rectOfRow(quint64 row) const {
    // A row past the layout's end gives an empty rectangle. Every row spans the viewport's full
    // width.
    if (!table_ || qint64(row) >= table_->rowLayout().rowCount()) return {};
    const SSMessageRowLayout& layout = table_->rowLayout();
    return {0, layout.rowTop(qint64(row)), double(table_->viewport()->width()),
            layout.rowHeight(qint64(row))};
}

QRectF bubblePressAdapter::bottomUpFrame(const QWidget* widget) const {
    const mainwindowView* view = controller_->myMainwindowView();
    if (!widget || !view) return {};
    const QPoint topLeft = widget->mapTo(view, QPoint(0, 0));
    // Flips y. In an 800-high view, a widget whose top is 100 down and which is 200 high gets y
    // 500.
    return {double(topLeft.x()), double(view->height() - topLeft.y() - widget->height()),
            double(widget->width()), double(widget->height())};
}

QRectF bubblePressAdapter::rightViewFrame() const {
    return bottomUpFrame(controller_->myMainwindowView()->myRightView());
}

QRectF bubblePressAdapter::messageScrollViewFrame() const {
    return bottomUpFrame(controller_->myMainwindowView()->myRightView()->MessageScrollView());
}

QRectF bubblePressAdapter::messageClipViewBounds() const {
    if (!table_) return {};
    // The table's visible part in content coordinates, so its top is the scroll offset.
    return {0, double(table_->verticalScrollBar()->value()), double(table_->viewport()->width()),
            double(table_->viewport()->height())};
}

void bubblePressAdapter::showCopyView(QPointF point, const QList<QVariantMap>& copyArray) {
    if (!copyView_) return;
    // The window's theme operations, which restyle the pop-up when a source is shown, are not
    // part of the window yet: the look is picked for the source on screen at every showing.
    copyView_->updateTheme();
    copyView_->showCopyView(point, copyArray);
}

// Hiding goes through the main window view, which holds the pop-up.
void bubblePressAdapter::hideCopyView() { controller_->myMainwindowView()->hideCopyView(); }

QWidget* bubblePressAdapter::copyViewSuperview() { return controller_->myMainwindowView(); }

quint64 bubblePressAdapter::CurrentMessageSourceDisplay() const {
    return controller_->CurrentMessageSourceDisplay();
}
