/*
 * Implements the bubble table. setController hooks the controller's rows-changed callback, so
 * added rows extend the SSMessageRowLayout while reloadData rebuilds it; each layout change
 * refreshes the scroll range and repaints. Painting draws only the rows between the scroll value
 * and the viewport bottom, shifted up by the scroll. The mouse is handled around pressed_: a press
 * records positions, a move drags the scroll bar, and a release decides between a swipe and a
 * click. Printing cuts the rows into pages kept in printPagesInfo_ and runs the page loop behind a
 * print panel.
 */
#include "conversation/widgets/SSMessageTableView.h"

#include "conversation/SSMessagePressView.h"
#include "conversation/SSMessageViewController.h"
#include "conversation/SSMessageViewHost.h"
#include "conversation/widgets/SSMessageInfoSelect.h"
#include "conversation/widgets/SSMessagePrintDialog.h"
#include "model/commonController.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include <cmath>

namespace {

// A release counts as a swipe when it moved less than this vertically...
constexpr double kSwipeMaxVertical = 10;
// ...and more than this horizontally.
constexpr double kSwipeMinHorizontal = 30;

// Keys in the shared settings store for the time and sender columns; swipe reads them as numbers
// and writes 0, 1 or 2.
const QString kShowSender = QStringLiteral("NSNumber_SHOWINFO_SENDER");
const QString kShowDate = QStringLiteral("NSNumber_SHOWINFO_DATE");

}  // namespace

// Scrolling is vertical only, with a 20-point arrow step; the viewport is not auto-filled because
// paintEvent fills it with backgroundColor_ itself.
SSMessageTableView::SSMessageTableView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
}

void SSMessageTableView::setController(SSMessageViewController* controller) {
    // The old controller's callback is cleared first, so it can no longer call rowsAdded on this
    // table after the switch.
    if (controller_)
        controller_->setRowsChangedCallback({});
    controller_ = controller;
    if (controller_)
        controller_->setRowsChangedCallback([this] { rowsAdded(); });
    // The table lays out at once; with no controller this leaves an empty layout.
    reloadData();
}

void SSMessageTableView::reloadData() {
    // A full rebuild from the controller; without one the layout is reset, so painting, clicks and
    // paging all see zero rows.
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
    // Unlike reloadData, this asks the layout to extend rather than rebuild, then follows the new
    // total height.
    layout_.extend(*controller_);
    updateScrollRange();
    viewport()->update();
}

// The maximum is the total height rounded up, minus one page, and never below 0. For example, rows
// totalling 1000.4 in a 300-high viewport give 1001 and a range of 0..701; a conversation shorter
// than the viewport gives 0..0.
void SSMessageTableView::updateScrollRange() {
    const int page = viewport()->height();
    const int total = static_cast<int>(std::ceil(layout_.totalHeight()));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, std::max(0, total - page));
}

// Scrolls as little as needed. A row above the view gets its top at the view top; a row below gets
// its bottom at the view bottom. With a value of 100 and a height of 300, a row at 350 and 80 high
// scrolls to 130. A row already in view, or out of range, changes nothing.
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
    const double pageWidth = pageLayoutWidth_.load();
    // The width is the page layout width when it is above 0, otherwise the viewport's. The height
    // never drops below the viewport's, so a short conversation still spans it.
    return QRectF(0, 0, pageWidth > 0 ? pageWidth : viewport()->width(),
                  std::max<double>(layout_.totalHeight(), viewport()->height()));
}

void SSMessageTableView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    viewport()->update();
}

void SSMessageTableView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), backgroundColor_);
    // Without a controller only the background is painted.
    if (!controller_)
        return;
    const double scroll = verticalScrollBar()->value();
    // The rows overlapping the scroll window are drawn shifted up by the scroll value, so table y
    // maps to viewport y minus the scroll.
    const auto [first, last] = layout_.rowsIn(scroll, scroll + viewport()->height());
    layout_.paintRows(painter, *controller_, first, last, viewport()->width(), -scroll);
}

void SSMessageTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page step and the maximum depend on the viewport height, so each resize recomputes them.
    updateScrollRange();
}

// ---- mouse ---------------------------------------------------------------------------------

void SSMessageTableView::mousePressEvent(QMouseEvent* event) {
    // Only remembered: the table's own press handling would select rows.
    MouseDownPosInWindow_ = event->scenePosition();
    // MouseDownPosInWindow_ anchors the swipe test on release, while preMousePos_ together with
    // preScrollerPos_ anchors the drag.
    preMousePos_ = event->scenePosition();
    preScrollerPos_ = QPointF(0, verticalScrollBar()->value());
    // Moves and releases are treated as drags, swipes or clicks only after a press recorded here.
    pressed_ = true;
    event->accept();
}

void SSMessageTableView::mouseMoveEvent(QMouseEvent* event) {
    // Without a recorded press, or with the left button up, moves go to the base class.
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // The conversation follows the pointer: moving up by d scrolls d further into it.
    const double y = preScrollerPos_.y() + (preMousePos_.y() - event->scenePosition().y());
    // Pressed at y 500 with the scroll at 200 and the pointer now at 440: 200 + (500 − 440) = 260,
    // which setValue clamps to the range.
    verticalScrollBar()->setValue(int(std::lround(y)));
    event->accept();
}

void SSMessageTableView::wheelEvent(QWheelEvent* event) {
    // The copy pop-up is hidden before wheel scrolling, as it is for Home and End.
    hideCopyView();
    QAbstractScrollArea::wheelEvent(event);
}

void SSMessageTableView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    // Home and End jump to the ends of the scroll range; every other key gets the base class's
    // scrolling.
    if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
        hideCopyView();
        bar->setValue(event->key() == Qt::Key_Home ? bar->minimum() : bar->maximum());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void SSMessageTableView::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no recorded press goes to the base class.
    if (!pressed_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // Cleared first, so a later move without a new press does not drag.
    pressed_ = false;
    // Classified by the movement since the press. With a vertical move under 10 in size, dx over
    // 30 swipes right and dx under −30 swipes left. So dx 45, dy −4 swipes right, while dx 45, dy
    // 12 or dx 20, dy 0 clicks. A drag that scrolled also ends as a click at the release point.
    const QPointF delta = event->scenePosition() - MouseDownPosInWindow_;
    const double dx = delta.x();
    const double dy = delta.y();
    if (std::abs(dy) < kSwipeMaxVertical && dx > kSwipeMinHorizontal)
        swipe(true);
    else if (std::abs(dy) < kSwipeMaxVertical && dx < -kSwipeMinHorizontal)
        swipe(false);
    else
        click(event->position());
    event->accept();
}

void SSMessageTableView::swipe(bool toTheRight) {
    commonController& store = commonController::sharedInstance();
    // Without an options panel both segments read as 0.
    const int sender = infoSelect_ ? infoSelect_->senderInfoSelect() : 0;
    const int date = infoSelect_ ? infoSelect_->dateInfoSelect() : 0;
    // To the right the time column goes first, then the sender column comes back; to the left
    // the mirror. The forms come from the options panel: segment 0 the long form.
    const QString& first = toTheRight ? kShowDate : kShowSender;
    const QString& second = toTheRight ? kShowSender : kShowDate;
    const int segment = toTheRight ? sender : date;
    // The default of 2 makes an unset key count as set. Swiping right, a nonzero time setting
    // becomes 0; once it is 0, the sender setting becomes 2 for segment 0 and 1 for any other
    // segment. Swiping left does the mirror with the keys swapped.
    if (store.getVar(first, 2).toLongLong() != 0)
        store.setVar(first, 0);
    else
        store.setVar(second, segment == 0 ? 2 : 1);
    // Column settings change the rows' layout, so every row is laid out again.
    reloadData();
}

void SSMessageTableView::click(QPointF viewportPoint) {
    if (!controller_) return;
    // The scroll value is added to move the point from viewport to table coordinates, matching the
    // layout's row tops.
    const QPointF point(viewportPoint.x(), viewportPoint.y() + verticalScrollBar()->value());
    const qint64 row = layout_.rowAt(point.y());
    // A point below the last row, or a row without a cell, ends the click with nothing done.
    if (row < 0) return;
    const SSMessageCellPtr cell = controller_->cellAtRow(row);
    if (!cell) return;
    // In edit mode only editable cells are selected by key and the pop-up is left alone. Otherwise
    // a hit inside the bubble presses the cell and a miss hides the copy pop-up.
    if (controller_->edit()) {
        if (cell->canEdit()) controller_->selectCellWithKey(true, cell->Key());
    } else if (cell->mouseInBubble(point)) {
        controller_->pressCellWithKey(cell->Key(), true);
    } else {
        hideCopyView();
    }
}

void SSMessageTableView::hideCopyView() {
    // Does nothing when there is no controller or the controller has no press view.
    if (controller_ && controller_->pressView()) controller_->pressView()->hideCopyView();
}

// ---- paging and printing --------------------------------------------------------------------

double SSMessageTableView::calculatePrintHeight(const QPageLayout& layout, double scalingFactor) {
    // The full page height in points and the top and bottom margins go to the shared helper along
    // with the scale.
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    return SSMessagePageRange::calculatePrintHeight(layout.fullRect(QPageLayout::Point).height(),
                                                    margins.top(), margins.bottom(), scalingFactor);
}

qint64 SSMessageTableView::knowsPageRange(double pageHeight) {
    std::vector<std::optional<double>> heights;
    if (controller_) {
        // One entry per row that both the controller and the layout have. A row whose cell is
        // missing is passed as nullopt instead of a height, so the helper decides how it affects
        // the cut.
        const qint64 rows = std::min(controller_->numberOfRows(), layout_.rowCount());
        heights.reserve(size_t(rows));
        for (qint64 row = 0; row < rows; ++row)
            heights.push_back(controller_->cellAtRow(row) ? std::optional<double>(layout_.rowHeight(row))
                                                          : std::nullopt);
    }
    // Kept so that rectForPage answers for this same cut.
    printPagesInfo_ = SSMessagePageRange::pages(heights, pageHeight);
    return qint64(printPagesInfo_.size());
}

QRectF SSMessageTableView::rectForPage(qint64 page) const {
    if (page < 1 || page > qint64(printPagesInfo_.size())) return {};
    const SSMessagePageRange::Page& record = printPagesInfo_[size_t(page - 1)];
    // The full viewport width, with the page's top and height in table points.
    return QRectF(0, record.top, viewport()->width(), record.height);
}

SSMessagePageLoop::Decoration SSMessageTableView::pageDecoration() const {
    SSMessagePageLoop::Decoration decoration;
    // The name is read from the shared settings store. The font offset and logo are filled only
    // with a controller, and the logo only when that controller has a host.
    decoration.printName =
        commonController::sharedInstance().getVar(QStringLiteral("CURRENT_PRINT_NAME"), QString()).toString();
    if (controller_) {
        decoration.fontSizeOffset = controller_->printFontSizeOffset();
        if (SSMessageViewHost* host = controller_->host()) decoration.logo = host->saveOptionLogoChecked();
    }
    return decoration;
}

void SSMessageTableView::printThroughPanel(
    const std::function<SSMessagePageLoop::Result(QPrinter&, const SSMessagePageLoop::Decoration&)>& paint) {
    if (!controller_) return;
    QPrinter printer(QPrinter::HighResolution);
    // The header and the page number keep their room above and below the rows.
    printer.setPageMargins(SSMessagePageLoop::pageMargins(), QPageLayout::Point);
    // Built before the panel so its print name can name the document.
    const SSMessagePageLoop::Decoration decoration = pageDecoration();
    // The panel suggests a file named after the document.
    printer.setDocName(decoration.printName);
    // A dialog set through setPrintDialog takes precedence over the desktop one.
    SSMessagePrintDialog& dialog = printDialog_ ? *printDialog_ : SSMessagePrintDialog::desktop();
    // When the panel is cancelled nothing is printed and printPagesInfo_ keeps its previous pages.
    if (!dialog.exec(printer, this)) return;
    // The loop's pages replace the kept cut, so rectForPage then describes the pages actually
    // printed.
    printPagesInfo_ = paint(printer, decoration).pages;
}

void SSMessageTableView::print() {
    printThroughPanel([this](QPrinter& printer, const SSMessagePageLoop::Decoration& decoration) {
        // Every row, laid out at the viewport's current width.
        return SSMessagePageLoop::print(printer, *controller_, layout_, viewport()->width(), decoration);
    });
}

void SSMessageTableView::printVisiblePart() {
    printThroughPanel([this](QPrinter& printer, const SSMessagePageLoop::Decoration& decoration) {
        // Only the span from the scroll value down one viewport height is printed.
        return SSMessagePageLoop::printPart(printer, *controller_, layout_, viewport()->width(),
                                            verticalScrollBar()->value(), viewport()->height(), decoration);
    });
}
