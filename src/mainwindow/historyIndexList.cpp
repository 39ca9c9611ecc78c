/*
 * Wires one historyIndexView table to the historyIndexController model kept in this object. The
 * constructor makes the table, joins model and table both ways, and turns the table's row clicks
 * into the stored row callback. Most view calls check the QPointer first, so after the table is
 * destroyed they do nothing and the state getters answer 0. Button states are the checked states
 * of the table's three checkable buttons.
 */
#include "mainwindow/historyIndexList.h"

#include "mainwindow/MainWindowStyle.h"
#include "panels/widgets/historyIndexView.h"

#include <QPushButton>

historyIndexList::historyIndexList(HistoryListHost* host) : view_(new historyIndexView) {
    view_->setObjectName(QStringLiteral("myHistoryIndexView"));
    // The space below the rows shows the sidebar's colour.
    view_->setBackgroundColor(MainWindowStyle::kSidebarBackground);
    // Checkable buttons let isChecked serve as the 1 or 0 state that the protocol asks for.
    view_->openPKRVButton()->setCheckable(true);
    view_->editPKRVButton()->setCheckable(true);
    view_->openHistoryButton()->setCheckable(true);
    controller_.setHost(host);
    controller_.setMyTableView(view_);
    controller_.updateTheme();
    view_->setController(&controller_);
    // The callback is read at click time, so setRowClickCallback may come after construction, and
    // a click is dropped while none is set. The connection has the table as its context, so it
    // ends when the table does.
    QObject::connect(view_, &historyIndexView::rowClicked, view_, [this](qint64 row) {
        if (rowClick_) rowClick_(row);
    });
}

historyIndexList::~historyIndexList() {
    // The window owns the table once it is placed; a table never placed is ours to delete.
    if (view_) {
        // Model and table are detached from each other first, so that neither keeps a pointer to
        // the other while a placed table lives on in the window.
        controller_.setMyTableView(nullptr);
        view_->setController(nullptr);
        if (!view_->parent()) delete view_.data();
    }
}

QWidget* historyIndexList::myHistoryIndexView() { return view_; }

qint64 historyIndexList::getRowIdOfCell(const historyIndexCellPtr& cell) const {
    const qint64 row = controller_.getRowIdOfCell(cell);
    // The model's kNotFound is turned into the protocol's -1.
    return row == historyIndexController::kNotFound ? -1 : row;
}

void historyIndexList::reloadData() {
    if (view_) view_->reloadData();
}

void historyIndexList::redraw() {
    if (view_) view_->redraw();
}

void historyIndexList::updateTheme() {
    controller_.updateTheme();
    // Redrawing right away makes the new colours show.
    redraw();
}

QRect historyIndexList::rectOfRow(qint64 row) const {
    // The table's rect is converted with toRect, and without a table the result is an empty rect.
    return view_ ? view_->rectOfRow(row).toRect() : QRect();
}

void historyIndexList::scrollPoint(const QPoint& point) {
    if (view_) view_->scrollToPoint(point);
}

void historyIndexList::selectRow(qint64 row) {
    if (view_) view_->selectRow(row);
}

void historyIndexList::setMouseEnterRowCallback(std::function<void(qint64 row)> callback) {
    if (view_) view_->setMouseEnterRowCallback(std::move(callback));
}

void historyIndexList::showOpenHistoryButton(bool show, const QPoint& pos, qint64 row) {
    if (view_) view_->showOpenHistoryButton(show, pos, row);
}

void historyIndexList::showOpenPKRVButton(bool show, const QPoint& pos) {
    if (view_) view_->showOpenPKRVButton(show, pos);
}

void historyIndexList::showEditPKRVButton(bool show, const QPoint& pos) {
    if (view_) view_->showEditPKRVButton(show, pos);
}

void historyIndexList::setEditPKRVButtonTitle(const QString& title) {
    if (view_) view_->editPKRVButton()->setText(title);
}

void historyIndexList::setOpenPKRVButtonState(int state) {
    if (view_) view_->openPKRVButton()->setChecked(state != 0);
}

int historyIndexList::openPKRVButtonState() const {
    return view_ && view_->openPKRVButton()->isChecked() ? 1 : 0;
}

void historyIndexList::setEditPKRVButtonState(int state) {
    if (view_) view_->editPKRVButton()->setChecked(state != 0);
}

int historyIndexList::editPKRVButtonState() const {
    return view_ && view_->editPKRVButton()->isChecked() ? 1 : 0;
}

void historyIndexList::setOpenHistoryButtonState(int state) {
    if (view_) view_->openHistoryButton()->setChecked(state != 0);
}

int historyIndexList::openHistoryButtonState() const {
    return view_ && view_->openHistoryButton()->isChecked() ? 1 : 0;
}

void historyIndexList::setRowClickCallback(std::function<void(qint64 row)> callback) {
    rowClick_ = std::move(callback);
}

void historyIndexList::setButtonActions(std::function<void(qint64 row)> openHistory,
                                        std::function<void()> open, std::function<void()> edit) {
    // Without a table, nothing is connected and the actions are dropped.
    if (!view_) return;
    // The row comes from the button's "tag" property read at click time, not at the time the
    // action is set.
    QObject::connect(view_->openHistoryButton(), &QPushButton::clicked, view_, [this, openHistory] {
        openHistory(view_->openHistoryButton()->property("tag").toLongLong());
    });
    QObject::connect(view_->openPKRVButton(), &QPushButton::clicked, view_, [open] { open(); });
    QObject::connect(view_->editPKRVButton(), &QPushButton::clicked, view_, [edit] { edit(); });
}
