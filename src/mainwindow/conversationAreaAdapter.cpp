/*
 * Implements conversationAreaAdapter by handing each call to one of three members: the
 * SSMessageIndexView that lists conversations, the SSMessageTableView that shows bubbles, and the
 * SSMessageViewController that builds rows into that table. The constructor connects the index
 * view to its host and connects the table to the controller. Both views are held through QPointer,
 * so most methods first check that the view still exists and otherwise do nothing, or return -1,
 * an empty string or no value. Row-based selection calls convert between row numbers and cell
 * pointers by scanning the rows. clear and reloadData, the builder entry points, run their work
 * through Dispatch::mainSync.
 */
#include "mainwindow/conversationAreaAdapter.h"

#include "conversation/widgets/SSMessageIndexView.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "conversation/widgets/SSMessageIndexCell.h"
#include "platform/Dispatch.h"

#include <QScrollBar>

// Creates both views without a parent, so this object owns them until the window places them. Each
// object name matches its protocol accessor, so a view can be found by name.
conversationAreaAdapter::conversationAreaAdapter(SSMessageIndexHost* indexHost, SSMessageViewHost* viewHost)
    : viewController_(viewHost), index_(new SSMessageIndexView), table_(new SSMessageTableView) {
    index_->setObjectName(QStringLiteral("MessageIndexView"));
    index_->setHost(indexHost);
    table_->setObjectName(QStringLiteral("MessageTableView"));
    // The table keeps a pointer to the member controller. That pointer stays valid for as long as
    // the adapter exists, because the controller is a member and not a separate allocation.
    table_->setController(&viewController_);
}

// Deletes only views that have no parent, so a view is never deleted twice. A placed view is
// deleted by its parent. QPointer reads null if that has already happened, and then the check
// skips it.
conversationAreaAdapter::~conversationAreaAdapter() {
    // The views belong to the window's scroll areas once placed; unplaced ones are ours.
    if (index_ && !index_->parent()) delete index_.data();
    if (table_ && !table_->parent()) delete table_.data();
}

// Returns the views as plain QWidget so code that only knows the protocol can place them. A
// deleted view comes back as null through QPointer.
QWidget* conversationAreaAdapter::MessageIndexView() { return index_; }
QWidget* conversationAreaAdapter::MessageTableView() { return table_; }

// These one-line forwards use index_ without a null check. They therefore need the index view to
// still exist, unlike the guarded methods further down.
void conversationAreaAdapter::setCellSize(const QSize& size) { index_->setCellSize(QSizeF(size)); }
void conversationAreaAdapter::sizeToCells() { index_->sizeToCells(); }
double conversationAreaAdapter::currentYPos() const { return index_->currentYPos(); }
void conversationAreaAdapter::setCurrentYPos(double y) { index_->setCurrentYPos(y); }
bool conversationAreaAdapter::showdeletebubble() const { return index_->showdeletebubble(); }
void conversationAreaAdapter::setEditDone(bool editDone) { index_->setEditDone(editDone); }
void conversationAreaAdapter::clearMessageView() { viewController_.clear(); }
void conversationAreaAdapter::reloadMessageTable() { table_->reloadData(); }

// The index view tracks the pressed cell and the selected cell separately, so both must be reset
// to forget the list's selection.
void conversationAreaAdapter::clearIndexSelection() {
    index_->setMessageIndexCellPress(nullptr);
    index_->setMessageIndexCellSelect(nullptr);
}

void conversationAreaAdapter::clearIndex() { index_->clear(); }

// A missing view or no pressed cell gives an empty key.
QString conversationAreaAdapter::pressedIndexKey() const {
    const SSMessageIndexCell* cell = index_ ? index_->MessageIndexCellPress() : nullptr;
    return cell ? cell->MessageIndexRecordKey() : QString();
}

QString conversationAreaAdapter::selectedIndexKey() const {
    const SSMessageIndexCell* cell = index_ ? index_->MessageIndexCellSelect() : nullptr;
    return cell ? cell->MessageIndexRecordKey() : QString();
}

// The index view stores the selected cell, not its row, so the row is found by comparing that
// pointer with each row's cell in turn. A cell no longer in the list gives -1, the same as no
// selection. Example: with three rows and row 2 selected, rows 0 and 1 fail the comparison and 2
// is returned.
qint64 conversationAreaAdapter::selectedIndexRow() const {
    const SSMessageIndexCell* cell = index_ ? index_->MessageIndexCellSelect() : nullptr;
    if (!cell) return -1;
    for (int row = 0; row < index_->numberOfRows(); ++row)
        if (index_->cellAtRow(row) == cell) return row;
    return -1;
}

// Any row outside 0 to numberOfRows-1, including -1, selects no cell, so selectIndexRow(-1) clears
// the selection. The int cast is reached only after the bounds check, so it cannot truncate.
void conversationAreaAdapter::selectIndexRow(qint64 row) {
    if (!index_) return;
    index_->setMessageIndexCellSelect(row >= 0 && row < index_->numberOfRows() ? index_->cellAtRow(int(row)) : nullptr);
    // Repaints the whole list, because both the previously selected cell and the new one may need
    // redrawing.
    index_->update();
}

void conversationAreaAdapter::scrollMessageTableToEnd() {
    if (!table_) return;
    QScrollBar* bar = table_->verticalScrollBar();
    // A vertical scroll bar at its maximum puts the bottom of the table in view.
    bar->setValue(bar->maximum());
}

void conversationAreaAdapter::scrollMessageTableToRow(quint64 row) {
    // Rows at or beyond rowCount are ignored. Otherwise the bar is set to the row's top, truncated
    // to int, which brings that row's top edge to the top of the view. Example: a row whose rowTop
    // is 1240.6 sets the bar to 1240.
    if (!table_ || qint64(row) >= table_->rowLayout().rowCount()) return;
    table_->verticalScrollBar()->setValue(int(table_->rowLayout().rowTop(qint64(row))));
}

// Each source kind has its own fill method on the index view. The WhatsApp fill also passes the
// source number, because more than one source number uses it.
void conversationAreaAdapter::addIndexiOSSMS(const MessageManager::IndexSortList* list) { index_->addIndexiOSSMS(list); }

void conversationAreaAdapter::addIndexAndroidSMS(const MessageManager::IndexSortList* list) {
    index_->addIndexAndroidSMS(list);
}

void conversationAreaAdapter::addIndexMessenger(const MessageManager::IndexSortList* list) {
    index_->addIndexMessenger(list);
}

void conversationAreaAdapter::addIndexWhatsappWABusiness(quint64 source, const MessageManager::IndexSortList* list) {
    index_->addIndexWhatsappWABusiness(source, list);
}

// Maps a source number to one of the controller's settings calls. Sources 1 and 2 share the iOS
// WhatsApp settings, and 5 and 6 share the Android ones. These numbers agree with the ones
// conversationAreaStandIn records for the SMS and Messenger fills: 0, 4 and 3.
void conversationAreaAdapter::applySourceSettings(quint64 source) {
    switch (source) {
        case 0:
            viewController_.ApplySettings_iOSSMS();
            break;
        case 1:
        case 2:
            viewController_.ApplySettings_iOSWhatsAppWABusiness();
            break;
        case 3:
            viewController_.ApplySettings_Messenger();
            break;
        case 4:
            viewController_.ApplySettings_AndroidSMS();
            break;
        case 5:
        case 6:
            viewController_.ApplySettings_AndroidWhatsAppWABusiness();
            break;
        // Any other source number leaves the current settings unchanged.
        default:
            break;
    }
}

// If the list has already been deleted, a theme change does nothing.
void conversationAreaAdapter::updateIndexTheme() {
    if (index_) index_->updateTheme();
}

void conversationAreaAdapter::setMessageTableBackgroundColor(const QColor& color) {
    if (table_) table_->setBackgroundColor(color);
}

// Both builder-side entry points run their work through Dispatch::mainSync, because the builder
// protocol may be called from any thread.
void conversationAreaAdapter::clear() { Dispatch::mainSync([this] { viewController_.clear(); }); }

void conversationAreaAdapter::reloadData() {
    Dispatch::mainSync([this] {
        // The QPointer check runs inside the lambda, so it tests the table at the moment the
        // reload actually runs.
        if (table_) table_->reloadData();
    });
}

// Each Generate method calls the controller's builder of the same name and passes table_ as the
// view to build into. All other arguments pass through unchanged. next is a non-const reference,
// so the builder can hand a record back to the caller.
bool conversationAreaAdapter::GenerateMessagePaneliOSSMS(const TMessageIndexRecord& index,
                                                         const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                                                         TMessageRecordPtr& next, quint64 target, quint64 min,
                                                         quint64 max) {
    return viewController_.GenerateMessagePaneliOSSMS(index, pre, cur, next, target, table_, min, max);
}

bool conversationAreaAdapter::GenerateMessagePanelAndroidSMS(const TMessageIndexRecord& index,
                                                             const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                                                             TMessageRecordPtr& next, quint64 target, quint64 min,
                                                             quint64 max) {
    return viewController_.GenerateMessagePanelAndroidSMS(index, pre, cur, next, target, table_, min, max);
}

bool conversationAreaAdapter::GenerateMessagePanelMessenger(const TMessageIndexRecord& index,
                                                            const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                                                            TMessageRecordPtr& next, quint64 target, quint64 min,
                                                            quint64 max) {
    return viewController_.GenerateMessagePanelMessenger(index, pre, cur, next, target, table_, min, max);
}

// The WhatsApp builders also take the source number and dateStringPreMessage. dateStringPreMessage
// is passed by reference, so the controller can update it for the caller's next call.
bool conversationAreaAdapter::GenerateMessagePaneliOSWhatsAppWABusiness(
    quint64 source, const TMessageIndexRecord& index, const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
    TMessageRecordPtr& next, quint64 target, QString& dateStringPreMessage, quint64 min, quint64 max) {
    return viewController_.GenerateMessagePaneliOSWhatsAppWABusiness(source, index, pre, cur, next, target, table_,
                                                                     dateStringPreMessage, min, max);
}

bool conversationAreaAdapter::GenerateMessagePanelAndroidWhatsAppWABusiness(
    quint64 source, const TMessageIndexRecord& index, const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
    TMessageRecordPtr& next, quint64 target, QString& dateStringPreMessage, quint64 min, quint64 max) {
    return viewController_.GenerateMessagePanelAndroidWhatsAppWABusiness(source, index, pre, cur, next, target,
                                                                         table_, dateStringPreMessage, min, max);
}

// Returns -1 once the list is gone; otherwise it returns whatever rowAtPoint reports.
qint64 conversationAreaAdapter::indexRowAtPoint(const QPointF& point) const {
    return index_ ? index_->rowAtPoint(point) : -1;
}

// Uses the same linear scan as selectedIndexRow, but for the pressed cell.
qint64 conversationAreaAdapter::pressedIndexRow() const {
    const SSMessageIndexCell* pressed = index_ ? index_->MessageIndexCellPress() : nullptr;
    if (!pressed) return -1;
    for (int row = 0; row < index_->numberOfRows(); ++row)
        if (index_->cellAtRow(row) == pressed) return row;
    return -1;
}

// An out-of-range row releases the press. Unlike selectIndexRow, this does not repaint;
// updateIndexRow redraws a single row.
void conversationAreaAdapter::setPressedIndexRow(qint64 row) {
    if (!index_) return;
    index_->setMessageIndexCellPress(row >= 0 && row < index_->numberOfRows() ? index_->cellAtRow(int(row)) : nullptr);
}

void conversationAreaAdapter::updateIndexRow(qint64 row) {
    // Repaints only that row's frame, rounded outward to whole pixels by toAlignedRect. Rows
    // outside the list are ignored.
    if (index_ && row >= 0 && row < index_->numberOfRows()) index_->update(index_->cellFrameAtRow(int(row)).toAlignedRect());
}

// Returns no value when the controller has no cell for the row, so a key of 0 can still be told
// apart from a missing cell.
std::optional<quint64> conversationAreaAdapter::bubbleCellKey(qint64 row) const {
    const SSMessageCellPtr cell = viewController_.cellAtRow(row);
    return cell ? std::optional<quint64>(cell->Key()) : std::nullopt;
}
