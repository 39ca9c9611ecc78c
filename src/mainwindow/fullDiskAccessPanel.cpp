/*
 * Paints the panel flat in the window's background and places its guide again on each resize or
 * move. It does so only after showPanel has run once, so a guide whose texts were never filled is
 * not positioned.
 */
#include "mainwindow/fullDiskAccessPanel.h"

#include "mainwindow/MainWindowStyle.h"
#include "mainwindow/fullDiskAccessView.h"

#include <QPainter>

fullDiskAccessPanel::fullDiskAccessPanel(QWidget* parent)
    : rightPanelView(parent), guide_(new fullDiskAccessView(this)) {
    setObjectName(QStringLiteral("fullDiskAccessPanel"));
}

void fullDiskAccessPanel::showPanel(qint64) {
    // This is set before the guide is filled, so every later geometry change keeps the guide in
    // place.
    shown_ = true;
    guide_->showFullDiskAccessView();
}

void fullDiskAccessPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), MainWindowStyle::kWindowBackground);
}

// The window's layout moves and sizes the panel; the guide keeps its corner rule.
void fullDiskAccessPanel::resizeEvent(QResizeEvent* event) {
    rightPanelView::resizeEvent(event);
    if (shown_) guide_->placeInParent();
}

void fullDiskAccessPanel::moveEvent(QMoveEvent* event) {
    rightPanelView::moveEvent(event);
    if (shown_) guide_->placeInParent();
}
