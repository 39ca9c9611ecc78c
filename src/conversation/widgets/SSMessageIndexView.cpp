/*
 * Shows the conversation list as a column of equal rows inside a scroll area's viewport. The view
 * owns one cell per row, with row i at i times the row height. fill reuses cells in place and
 * tells each record its row and position. Painting lays out and draws every row the dirty rect
 * touches, each time. The theme update stores the colours and loads the images that the cells read
 * when drawing, so it has to run before rows are painted. Mouse presses, drags and releases, the
 * keyboard row and the wheel work through the pressed and selected cell pointers and the host.
 */
#include "conversation/widgets/SSMessageIndexView.h"

#include "conversation/widgets/SSMessageIndexCell.h"
#include "conversation/widgets/SSMessageIndexHost.h"
#include "model/commonController.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

struct ListColors {
    QColor addressNormal, dateNormal, textNormal, clicked;
};

QColor listBlue() { return QColor::fromRgbF(0.17647f, 0.46274f, 0.85098f, 1.0f); }

}  // namespace

// The cell width is the frame width less 28, and the row height is fixed at kRowHeight.
SSMessageIndexView::SSMessageIndexView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    cellSize_ = QSizeF(frame.width() - 28, kRowHeight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
}

SSMessageIndexView::~SSMessageIndexView() = default;

void SSMessageIndexView::updateTheme() {
    auto& store = commonController::sharedInstance();
    const quint64 source = host_ ? host_->CurrentMessageSourceDisplay() : 0;
    // The iOS 7 look applies only to source 0 with theme 2, and an unset theme counts as 2. Every
    // other source uses the plain colours.
    const bool ios7 =
        source == 0 &&
        store.getVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2")).toString() ==
            QLatin1String("2");
    // The system's gray is 50 % white.
    const QColor gray(128, 128, 128);
    // The clicked colour is shared by all three texts: black on the iOS 7 backgrounds and white
    // otherwise.
    const ListColors colors = ios7 ? ListColors{Qt::black, gray, gray, Qt::black}
                                   : ListColors{Qt::black, listBlue(), gray, Qt::white};
    store.setVar(QStringLiteral("NSColor_SMSINDEXADDRESS_NORMAL"), colors.addressNormal);
    store.setVar(QStringLiteral("NSColor_SMSINDEXDATE_NORMAL"), colors.dateNormal);
    store.setVar(QStringLiteral("NSColor_SMSINDEXTEXT_NORMAL"), colors.textNormal);
    store.setVar(QStringLiteral("NSColor_SMSINDEXADDRESS_CLICKED"), colors.clicked);
    store.setVar(QStringLiteral("NSColor_SMSINDEXDATE_CLICKED"), colors.clicked);
    store.setVar(QStringLiteral("NSColor_SMSINDEXTEXT_CLICKED"), colors.clicked);

    const QString suffix = ios7 ? QStringLiteral("_ios7") : QString();
    // Each image is looked up under its name with "_ios7" appended in that theme, as a bmp
    // resource.
    auto load = [&](const char* name) {
        return store.getResourceByName(QLatin1String(name) + suffix, QStringLiteral("bmp"));
    };
    indexBack1_ = load("indexback1");
    indexBack2_ = load("indexback2");
    indexArrow1_ = load("indexarrow1");
    indexArrow2_ = load("indexarrow2");
    indexDeleteBubble1_ = load("indexdeletebubble1");
    indexDeleteBubble2_ = load("indexdeletebubble2");
    update();
}

void SSMessageIndexView::addIndexiOSSMS(const MessageManager::IndexSortList* list) { fill(0, list); }

void SSMessageIndexView::addIndexAndroidSMS(const MessageManager::IndexSortList* list) { fill(4, list); }

void SSMessageIndexView::addIndexWhatsappWABusiness(quint64 source,
                                                    const MessageManager::IndexSortList* list) {
    fill(source, list);
}

void SSMessageIndexView::addIndexMessenger(const MessageManager::IndexSortList* list) { fill(3, list); }

void SSMessageIndexView::fill(quint64 source, const MessageManager::IndexSortList* list) {
    // A null list leaves the rows as they were.
    if (!list) return;
    const int rows = static_cast<int>(list->size());
    // Rows beyond the new count go; a pressed or selected one must not dangle.
    while (numberOfRows() > rows) {
        const SSMessageIndexCell* last = cells_.back().get();
        if (messageIndexCellPress_ == last) messageIndexCellPress_ = nullptr;
        if (messageIndexCellSelect_ == last) messageIndexCellSelect_ = nullptr;
        cells_.pop_back();
    }
    while (numberOfRows() < rows) cells_.push_back(std::make_unique<SSMessageIndexCell>());
    // The keyboard row is reset because the row it named may now hold another conversation.
    keyRow_ = -1;
    // The view is resized before the loop so that the row frames given to the records match the
    // new height.
    sizeToCells();
    for (int i = 0; i < rows; ++i) {
        const MessageManager::IndexSortEntry& entry = (*list)[i];
        SSMessageIndexCell* cell = cells_[i].get();
        // A reused row that now shows another conversation must not keep the picture it
        // made for the old one: the looks keep a picture between passes where they find none.
        if (cell->MessageIndexRecordKey() != entry.MessageIndexRecordKey || cell->MessageSource() != source)
            cell->setIconImage(QImage());
        cell->setTag(i);
        cell->setControlView(this);
        cell->setMessageSource(source);
        cell->setMessageIndexRecordKey(entry.MessageIndexRecordKey);
        if (entry.MessageIndexRecord) {
            // Each record learns its row's y position and index, which it keeps for later use.
            entry.MessageIndexRecord->setCellYPos(cellFrameAtRow(i).y());
            entry.MessageIndexRecord->setCellRowID1(i);
        }
    }
    update();
}

void SSMessageIndexView::clear() {
    // The pointers are cleared before the cells are destroyed so that they never point at a freed
    // cell.
    messageIndexCellPress_ = nullptr;
    messageIndexCellSelect_ = nullptr;
    keyRow_ = -1;
    while (!cells_.empty()) cells_.pop_back();
    sizeToCells();
    update();
}

void SSMessageIndexView::setEditDone(bool editDone) {
    // Turning edit mode on or off repaints the list, since the cells read the mode while drawing.
    showdeletebubble_ = editDone;
    update();
}

void SSMessageIndexView::setShowdeletebubble(bool show) {
    // Unlike setEditDone, this changes the mode without asking for a repaint.
    if (show != showdeletebubble_) showdeletebubble_ = show;
}

void SSMessageIndexView::setMessageIndexCellPress(SSMessageIndexCell* cell) { messageIndexCellPress_ = cell; }

void SSMessageIndexView::sizeToCells() {
    // For example, 3 rows of 60 points make the view 180 points tall.
    resize(static_cast<int>(std::lround(cellSize_.width())),
           static_cast<int>(std::lround(cellSize_.height() * numberOfRows())));
}

SSMessageIndexCell* SSMessageIndexView::cellAtRow(int row) const {
    return row >= 0 && row < numberOfRows() ? cells_[row].get() : nullptr;
}

QRectF SSMessageIndexView::cellFrameAtRow(int row) const {
    return QRectF(0, cellSize_.height() * row, cellSize_.width(), cellSize_.height());
}

int SSMessageIndexView::rowAtPoint(const QPointF& point) const {
    // Points left or right of the cells, above the first row, or any point when the row height is
    // not positive give -1.
    if (point.x() < 0 || point.x() >= cellSize_.width() || point.y() < 0 || cellSize_.height() <= 0)
        return -1;
    // For example, y = 125 with 60-point rows gives row 2, and points below the last row give -1.
    const int row = static_cast<int>(std::floor(point.y() / cellSize_.height()));
    return row < numberOfRows() ? row : -1;
}

void SSMessageIndexView::drawRow(QPainter& painter, int row) {
    SSMessageIndexCell* cell = cellAtRow(row);
    if (!cell) return;
    painter.save();
    // The layout is computed again at every paint, so the row always shows the record's current
    // state. save and restore keep the cell's painter changes from leaking into the next row.
    cell->calcDrawInfo();
    cell->drawWithFrame(painter);
    painter.restore();
}

void SSMessageIndexView::updateRow(const SSMessageIndexCell* cell) {
    // A null cell is ignored, so callers can pass a pressed pointer that may be empty.
    if (cell) update(cellFrameAtRow(static_cast<int>(cell->tag())).toAlignedRect());
}

QAbstractScrollArea* SSMessageIndexView::scrollArea() const {
    // A scroll area's document sits in its viewport.
    QWidget* viewport = parentWidget();
    // This is null when the view is not inside a scroll area. Scrolling, paging and wheel
    // forwarding then fall back or do nothing.
    return viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
}

QPointF SSMessageIndexView::visibleOrigin() const {
    const QAbstractScrollArea* area = scrollArea();
    if (!area) return {};
    // Without a scroll area the origin is (0, 0).
    return QPointF(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
}

void SSMessageIndexView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF dirty = event->rect();
    for (int row = 0; row < numberOfRows(); ++row)
        if (cellFrameAtRow(row).intersects(dirty)) drawRow(painter, row);
    if (hasFocus() && cellAtRow(keyRow_)) {
        // The keyboard's row: a frame in the list's blue, inside the row.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(listBlue(), kFocusFrameWidth));
        painter.setBrush(Qt::NoBrush);
        const QRectF frame = cellFrameAtRow(keyRow_);
        // Insetting by half the pen width keeps the whole stroke inside the row's band.
        const double inset = kFocusFrameWidth / 2.0;
        painter.drawRect(frame.adjusted(inset, inset, -inset, -inset));
    }
}

void SSMessageIndexView::setKeyRow(int row) {
    const int old = keyRow_;
    // A row that does not exist clears the keyboard row; the old row is still repainted.
    keyRow_ = cellAtRow(row) ? row : -1;
    if (old >= 0) update(cellFrameAtRow(old).toAlignedRect());
    if (keyRow_ < 0) return;
    update(cellFrameAtRow(keyRow_).toAlignedRect());
    // The row comes into view, at the top when above it, at the bottom when below.
    if (QAbstractScrollArea* area = scrollArea()) {
        QScrollBar* bar = area->verticalScrollBar();
        const QRectF frame = cellFrameAtRow(keyRow_);
        const int visible = area->viewport()->height();
        // For example, a row from 600 to 660 with the bar at 0 and a 500-point viewport sets the
        // bar to 160.
        if (frame.top() < bar->value())
            bar->setValue(static_cast<int>(std::floor(frame.top())));
        else if (frame.bottom() > bar->value() + visible)
            bar->setValue(static_cast<int>(std::ceil(frame.bottom() - visible)));
    }
}

void SSMessageIndexView::keyPressEvent(QKeyEvent* event) {
    const int rows = numberOfRows();
    if (rows == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int current = keyRow_;
    const QAbstractScrollArea* area = scrollArea();
    // The page is how many whole rows fit in the viewport, at least 1. For example, 500 / 60 gives
    // 8.
    const int page =
        std::max(1, static_cast<int>((area ? area->viewport()->height() : height()) / kRowHeight));
    switch (event->key()) {
        case Qt::Key_Down:
            // With no keyboard row yet, Down and Up both start at the first row.
            setKeyRow(current < 0 ? 0 : std::min(current + 1, rows - 1));
            break;
        case Qt::Key_Up:
            setKeyRow(current < 0 ? 0 : std::max(current - 1, 0));
            break;
        case Qt::Key_PageDown:
            // PageDown from no row counts from row 0, and both page keys clamp to the list's ends.
            setKeyRow(std::min(std::max(current, 0) + page, rows - 1));
            break;
        case Qt::Key_PageUp:
            setKeyRow(std::max(current - page, 0));
            break;
        case Qt::Key_Home:
            setKeyRow(0);
            break;
        case Qt::Key_End:
            setKeyRow(rows - 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // As a click on the row: press, then release (nothing opens in edit mode).
            SSMessageIndexCell* cell = cellAtRow(keyRow_);
            if (!cell || showdeletebubble_ || !host_) break;
            messageIndexCellPress_ = cell;
            // The host reads the pressed row while this call runs, so the press is cleared only
            // afterwards.
            host_->messageIndexPanelClick();
            messageIndexCellPress_ = nullptr;
            updateRow(cell);
            break;
        }
        default:
            // Other keys go to QWidget unaccepted, so parent widgets can still handle them.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void SSMessageIndexView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Coming back to the list, the keyboard starts on the open conversation's row.
    if (keyRow_ < 0) {
        const SSMessageIndexCell* open = messageIndexCellSelect_;
        // With no open conversation the keyboard starts at the first row. setKeyRow also scrolls
        // that row into view.
        setKeyRow(open ? static_cast<int>(open->tag()) : 0);
    }
    if (keyRow_ >= 0) update(cellFrameAtRow(keyRow_).toAlignedRect());
}

void SSMessageIndexView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (keyRow_ >= 0) update(cellFrameAtRow(keyRow_).toAlignedRect());
}

void SSMessageIndexView::mousePressEvent(QMouseEvent* event) {
    // Window coordinates with y upwards, so that a drag upwards counts positive.
    const QWidget* top = window();
    // The scene y is turned into window-height minus y, so a drag upwards gives a positive change.
    preMousePos_ = QPointF(event->scenePosition().x(), top->height() - event->scenePosition().y());
    // The scroll position at the press is the base that mouseMoveEvent adds the drag distance to.
    preScrollerPos_ = visibleOrigin();
    const int row = rowAtPoint(event->position());
    if (SSMessageIndexCell* cell = cellAtRow(row)) {
        cell->trackMouse(event->button());
        updateRow(cell);
        // The keyboard goes on from the pressed row (without scrolling under the pointer).
        if (keyRow_ >= 0) update(cellFrameAtRow(keyRow_).toAlignedRect());
        // The keyboard row is set directly, without setKeyRow, so the list does not scroll; this
        // happens for any button.
        keyRow_ = row;
    }
    event->accept();
}

void SSMessageIndexView::mouseMoveEvent(QMouseEvent* event) {
    const double pointerY = window()->height() - event->scenePosition().y();
    const double dy = pointerY - preMousePos_.y();
    // A drag beyond the threshold cancels both the press and the selection, so the release then
    // opens nothing.
    if (std::abs(dy) > kDragThreshold) {
        SSMessageIndexCell* pressed = messageIndexCellPress_;
        messageIndexCellPress_ = nullptr;
        messageIndexCellSelect_ = nullptr;
        updateRow(pressed);
    }
    // The content follows the pointer: dragging upwards reveals rows further down.
    if (QAbstractScrollArea* area = scrollArea()) {
        area->horizontalScrollBar()->setValue(0);
        // The new scroll value is the value at the press plus the drag distance, and the
        // horizontal scroll is pinned to 0.
        area->verticalScrollBar()->setValue(static_cast<int>(std::lround(preScrollerPos_.y() + dy)));
    }
    event->accept();
}

void SSMessageIndexView::mouseReleaseEvent(QMouseEvent* event) {
    // A press still set at release means no drag cancelled it, so the host opens that
    // conversation.
    if (messageIndexCellPress_ && host_) host_->messageIndexPanelClick();
    SSMessageIndexCell* pressed = messageIndexCellPress_;
    messageIndexCellPress_ = nullptr;
    updateRow(pressed);
    event->accept();
}

void SSMessageIndexView::wheelEvent(QWheelEvent* event) {
    // The scroll area's own wheel handling scrolls the list first.
    if (QAbstractScrollArea* area = scrollArea())
        QCoreApplication::sendEvent(area->viewport(), event);
    else
        event->ignore();
    // Any wheel turn over the list closes the save and print panel, whether or not a scroll area
    // took the event.
    if (host_) host_->closeSaveOptionView();
}
