/*
 * Draws a scrolling list of history rows whose cells, heights and row count come from
 * historyIndexController. It turns mouse presses, drags and releases into selection, cell
 * tracking, row clicks and the delete button's action. Rows vary in height, so every row lookup
 * walks the heights from the top, and content coordinates are viewport coordinates shifted by the
 * scroll bar's value. The selection is held as a row key from historyCellsSort rather than a row
 * number. Three action buttons sit on the viewport; their content positions are kept as a property
 * and turned into viewport positions whenever the list scrolls or its range changes.
 */
#include "panels/widgets/historyIndexView.h"

#include "panels/HistoryListHost.h"
#include "panels/historyIndexController.h"
#include "platform/AppFont.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <cmath>

namespace {

// The buttons' look, in one place.
struct HistoryViewStyle {
    static constexpr double kButtonFontSize = 11;
    static constexpr QSize kOpenHistorySize{92, 18};
    static constexpr QSize kOpenSize{40, 18};
    static constexpr QSize kEditSize{42, 18};
    static constexpr const char* kButtonSheet =
        "QPushButton { color: #808080; background: #fbfbfb; border: 1px solid #b8b8b8;"
        " border-radius: 4px; padding: 0px 2px; }"
        "QPushButton:pressed { background: #e4e4e4; }";
};

// This is the name of the button property that holds the button's position in content coordinates.
const char* const kContentPos = "historyContentPos";

QPushButton* makeButton(QWidget* parent, const QSize& size) {
    auto* button = new QPushButton(parent);
    button->setFont(AppFont::font(HistoryViewStyle::kButtonFontSize));
    button->setStyleSheet(QString::fromLatin1(HistoryViewStyle::kButtonSheet));
    button->setFixedSize(size);
    // The buttons take no focus, so clicking one leaves keyboard focus where it was. They stay
    // hidden until placed.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->hide();
    return button;
}

}  // namespace

// hover_ gets a function that repaints the viewport and ignores the row it is given. The buttons
// are children of the viewport, so they are clipped to the visible rows.
historyIndexView::historyIndexView(QWidget* parent)
    : QAbstractScrollArea(parent),
      hover_([this](qint64) { viewport()->update(); }),
      openHistoryButton_(makeButton(viewport(), HistoryViewStyle::kOpenHistorySize)),
      openPKRVButton_(makeButton(viewport(), HistoryViewStyle::kOpenSize)),
      editPKRVButton_(makeButton(viewport(), HistoryViewStyle::kEditSize)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With tracking on, moves without a button pressed still reach mouseMoveEvent, so the hover
    // row follows the pointer.
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    // Arrow keys and wheel steps scroll 20 pixels.
    verticalScrollBar()->setSingleStep(20);
}

historyIndexView::~historyIndexView() = default;

void historyIndexView::setController(historyIndexController* controller) {
    controller_ = controller;
    // A new controller means new rows, so the scroll range and the picture are redone.
    reloadData();
}

void historyIndexView::setBackgroundColor(const QColor& color) {
    background_ = color;
    viewport()->update();
}

qint64 historyIndexView::selectedRow() const {
    // The selection is the row's key: rows added or removed above it leave it on the same row.
    if (!controller_ || selectedKey_.isEmpty()) return -1;
    // indexOf gives -1 once the key is gone from the list.
    return controller_->historyCellsSort().indexOf(selectedKey_);
}

void historyIndexView::selectRow(qint64 row) {
    const qint64 count = controller_ ? controller_->numberOfRows() : 0;
    // An out-of-range row, such as 5 when there are 5 rows, or a missing controller clears the
    // selection.
    selectedKey_ = row >= 0 && row < count ? controller_->historyCellsSort().at(row) : QString();
    viewport()->update();
}

void historyIndexView::reloadData() {
    updateScrollRange();
    viewport()->update();
}

// repaint paints now, unlike update, which waits for the event loop.
void historyIndexView::redraw() { viewport()->repaint(); }

void historyIndexView::updateCellWithRowID(qint64 row, bool reCalc) {
    // Without reCalc, with a negative row or with no controller, nothing happens. Otherwise the
    // cell re-measures itself and the list is repainted.
    if (row < 0 || !reCalc || !controller_) return;
    if (const historyIndexCellPtr cell = controller_->getCellByRowID(row)) {
        cell->calcRectInfo();
        viewport()->update();
    }
}

double historyIndexView::contentHeight() const {
    if (!controller_) return 0;
    double height = 0;
    // Every call sums all the rows, so its cost grows with the row count.
    for (qint64 row = 0, count = controller_->numberOfRows(); row < count; ++row)
        height += controller_->heightOfRow(row);
    return height;
}

QRectF historyIndexView::rectOfRow(qint64 row) const {
    if (!controller_ || row < 0 || row >= controller_->numberOfRows()) return {};
    double y = 0;
    // The row's top is the sum of the heights above it: heights 40 and 60 put row 2 at y 100.
    for (qint64 r = 0; r < row; ++r) y += controller_->heightOfRow(r);
    return QRectF(0, y, tableWidth(), controller_->heightOfRow(row));
}

qint64 historyIndexView::rowAtPoint(const QPointF& point) const {
    // Points left of the list, above it or over the scroll bar hit no row.
    if (!controller_ || point.y() < 0 || point.x() < 0 || point.x() >= tableWidth()) return -1;
    double y = 0;
    for (qint64 row = 0, count = controller_->numberOfRows(); row < count; ++row) {
        const double h = controller_->heightOfRow(row);
        // Each row covers [top, top + height). With heights 40 and 60, y 40 falls in row 1, and y
        // 100, past both rows, gives -1.
        if (point.y() < y + h) return row;
        y += h;
    }
    return -1;
}

double historyIndexView::tableWidth() const {
    // Worked out from the frame rather than the viewport, whose size lags until the view is
    // first shown: the list is built and its buttons placed before the window appears.
    const bool bar = verticalScrollBar()->isVisibleTo(this);
    return contentsRect().width() - (bar ? verticalScrollBar()->sizeHint().width() : 0);
}

double historyIndexView::scrollPosition() const { return verticalScrollBar()->value(); }

void historyIndexView::scrollToPoint(const QPointF& point) {
    // Only y counts, and the scroll bar clamps it to its range.
    verticalScrollBar()->setValue(static_cast<int>(point.y()));
}

QPointF historyIndexView::contentPoint(const QPointF& viewportPoint) const {
    return viewportPoint + QPointF(0, scrollPosition());
}

void historyIndexView::updateScrollRange() {
    // Example: content 1000.4 high in a 300-pixel viewport gives a range of 0–701. Content shorter
    // than the viewport gives 0–0, and the as-needed bar then hides.
    const int overflow = static_cast<int>(std::ceil(contentHeight())) - viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, overflow));
    // A page step of one viewport height makes paging move a screenful.
    verticalScrollBar()->setPageStep(viewport()->height());
    // The buttons are moved again, since the new range can change the scroll value.
    layoutButtons();
}

void historyIndexView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // The background is filled even with no controller, so an empty list still shows the set
    // colour.
    painter.fillRect(viewport()->rect(), background_);
    if (!controller_) return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating by the scroll value lets cells draw at content coordinates; top and bottom bound
    // the visible band.
    painter.translate(0, -scrollPosition());
    const double top = scrollPosition();
    const double bottom = top + viewport()->height();
    const double width = tableWidth();
    double y = 0;
    // The walk stops at the first row starting at or below the bottom edge, and it skips rows
    // ending at or above the top.
    for (qint64 row = 0, count = controller_->numberOfRows(); row < count && y < bottom; ++row) {
        const double h = controller_->heightOfRow(row);
        if (y + h > top) {
            if (const historyIndexCellPtr cell = controller_->dataCellForRow(row)) {
                // save and restore keep one cell's painter changes from leaking into the next.
                painter.save();
                cell->drawWithFrame(painter, QRectF(0, y, width, h), width);
                painter.restore();
            }
        }
        y += h;
    }
}

void historyIndexView::mousePressEvent(QMouseEvent* event) {
    const QPointF point = contentPoint(event->position());
    const bool left = event->button() == Qt::LeftButton;
    leftDown_ = left;
    if (left) {
        pressedRow_ = -1;
        // The selection before a left press is kept, so a given-up click can put it back.
        selectionBeforePress_ = selectedKey_;
    }
    if (!controller_) return;
    const qint64 row = rowAtPoint(point);
    if (row < 0) return;
    if (left) pressedRow_ = row;
    // The table's own handling first: selection, then the row's cell tracks the press.
    if (left && controller_->shouldSelectRow(row)) selectRow(row);
    // A press with any button reaches the cell, with left telling it which button; only a left
    // press selects.
    if (controller_->shouldTrackCell(row))
        if (const historyIndexCellPtr cell = controller_->dataCellForRow(row)) cell->trackMouse(point, left);
    viewport()->update();
}

void historyIndexView::mouseDragged(const QPointF& point) {
    // This acts only while the delete button is held. Moving off that cell's delete button, or
    // losing the cell, releases it, and moving back does not arm it again.
    if (!controller_ || !controller_->deleteButtonPressed()) return;
    const historyIndexCellPtr cell = controller_->getCellByRowID(controller_->deleteButtonRowID());
    if (!cell || !cell->posInDeleteButton(point)) {
        controller_->setDeleteButtonPressed(false);
        viewport()->update();
    }
}

bool historyIndexView::mouseUp() {
    // Returns true only when the host was asked to delete the cell's archive. Whenever a delete
    // press was held, the press and its row ID are cleared, even when nothing was removed.
    if (!controller_ || !controller_->deleteButtonPressed()) return false;
    controller_->setDeleteButtonPressed(false);
    bool removed = false;
    if (const historyIndexCellPtr cell = controller_->getCellByRowID(controller_->deleteButtonRowID())) {
        if (HistoryListHost* host = controller_->host()) {
            host->deleteHistoryByFilePath(cell->indexPath());
            removed = true;
        }
    }
    controller_->setDeleteButtonRowID(-1);
    viewport()->update();
    return removed;
}

void historyIndexView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = contentPoint(event->position());
    // Drag handling needs the left button held since a press in this view. The hover is updated on
    // every move, with -1 off the rows.
    if (leftDown_ && (event->buttons() & Qt::LeftButton)) mouseDragged(point);
    hover_.moved(rowAtPoint(point));
}

void historyIndexView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the release of a left press that began here counts.
    if (event->button() != Qt::LeftButton || !leftDown_) return;
    leftDown_ = false;
    const qint64 pressed = pressedRow_;
    pressedRow_ = -1;
    // A removed archive rebuilt the rows: the row numbers of the press mean nothing now.
    if (mouseUp()) return;
    const QPointF point = contentPoint(event->position());
    const bool inside = viewport()->rect().contains(event->position().toPoint());
    // A click is a release inside the viewport over the pressed row. Press row 3, release over row
    // 4, and no rowClicked is sent.
    if (pressed >= 0 && inside && rowAtPoint(point) == pressed) {
        emit rowClicked(pressed);
        return;
    }
    // The click was given up: the row shown before keeps the selection.
    if (selectedKey_ != selectionBeforePress_) {
        selectedKey_ = selectionBeforePress_;
        viewport()->update();
    }
}

void historyIndexView::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    // Leaving the view ends the hover.
    hover_.exited();
}

void historyIndexView::setMouseEnterRowCallback(std::function<void(qint64)> callback) {
    hover_.setCallback(std::move(callback));
}

void historyIndexView::placeButton(QPushButton* button, const QPointF& pos, bool show) {
    // A point with a zero coordinate is not stored, so the button shows at its last stored
    // position.
    if (pos.x() != 0 && pos.y() != 0) button->setProperty(kContentPos, pos);
    button->setVisible(show);
    if (!show) return;
    const QPointF at = button->property(kContentPos).toPointF();
    // Example: a stored y of 300 with the list scrolled by 120 puts the button at viewport y 180.
    button->move(QPoint(qRound(at.x()), qRound(at.y() - scrollPosition())));
    button->raise();
}

void historyIndexView::showOpenHistoryButton(bool show, const QPointF& pos, qint64 rowID) {
    placeButton(openHistoryButton_, pos, show);
    if (!show) return;
    openHistoryButton_->setText(QStringLiteral("Open Folder"));
    // The row ID rides on the button's "tag" property for the code that handles its click.
    openHistoryButton_->setProperty("tag", rowID);
}

void historyIndexView::showOpenPKRVButton(bool show, const QPointF& pos) {
    placeButton(openPKRVButton_, pos, show);
    if (show) openPKRVButton_->setText(QStringLiteral("Open"));
}

void historyIndexView::showEditPKRVButton(bool show, const QPointF& pos) {
    placeButton(editPKRVButton_, pos, show);
    // The text is set only while empty, so text already on the button is kept.
    if (show && editPKRVButton_->text().isEmpty()) editPKRVButton_->setText(QStringLiteral("Edit"));
}

void historyIndexView::layoutButtons() {
    for (QPushButton* button : {openHistoryButton_, openPKRVButton_, editPKRVButton_}) {
        // Hidden buttons are skipped; placeButton positions them when they are shown.
        if (!button->isVisible()) continue;
        const QPointF at = button->property(kContentPos).toPointF();
        button->move(QPoint(qRound(at.x()), qRound(at.y() - scrollPosition())));
    }
}

void historyIndexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport height changes the range and the page step.
    updateScrollRange();
}

void historyIndexView::scrollContentsBy(int, int) {
    // Cells are painted from the scroll value, so a scroll needs only the buttons moved and a
    // repaint, not a pixel copy.
    layoutButtons();
    viewport()->update();
}
