/*
 * Builds the participants panel, lays out its three children by hand on every resize, paints its
 * rounded frame and moves it by mouse drags. A press records the pointer in window coordinates
 * through dragStart, and each left-button move hands the new point to dragTo, which moves the
 * panel by the difference. Window coordinates stay put while the panel moves, so that difference
 * is the pointer's true travel.
 */
#include "panels/widgets/ContactListView.h"

#include "controls/SelectTableView.h"
#include "panels/ContactListGridModel.h"
#include "platform/AppFont.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

ContactListView::ContactListView(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(QStringLiteral("Participants"), this)),
      contactListGrid_(new SelectTableView(this)),
      contactListClose_(new QPushButton(QStringLiteral("Close"), this)) {
    setObjectName(QStringLiteral("ContactListView"));
    title_->setFont(AppFont::font(13, true));
    contactListClose_->setObjectName(QStringLiteral("contactListClose"));
    contactListClose_->setFont(AppFont::font(12));
    contactListGrid_->setObjectName(QStringLiteral("contactListGrid"));
    contactListGrid_->setFont(AppFont::font(12));
    contactListGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    contactListGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    contactListGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    contactListGrid_->setShowGrid(false);
    contactListGrid_->setWordWrap(false);
    contactListGrid_->verticalHeader()->hide();
    contactListGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With Fixed mode and both the minimum and the default set to the model's row height, every
    // row keeps that height.
    contactListGrid_->verticalHeader()->setMinimumSectionSize(ContactListGridModel::kRowHeight);
    contactListGrid_->verticalHeader()->setDefaultSectionSize(ContactListGridModel::kRowHeight);
    contactListGrid_->horizontalHeader()->setFont(AppFont::font(12));
    contactListGrid_->horizontalHeader()->setStretchLastSection(true);
    resize(480, 220);
    move(kStartOrigin);
}

void ContactListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Close hugs the right edge with a 12-pixel margin, and the title gets the width less 108
    // pixels. At 480 wide, Close spans 396–468 and the title 12–384, leaving 12 pixels between
    // them.
    contactListClose_->setGeometry(width() - 12 - 72, 8, 72, 26);
    title_->setGeometry(12, 8, std::max(0, width() - 108), 26);
    // The grid fills the area below the title row, 12 pixels in from the sides and the bottom: 456
    // by 166 at the starting 480 by 220. Its column widths are set again on every resize.
    contactListGrid_->setGeometry(12, 42, std::max(0, width() - 24), std::max(0, height() - 54));
    contactListGrid_->setColumnWidth(0, 170);
    contactListGrid_->setColumnWidth(1, 180);
}

void ContactListView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Window));
    // The half-pixel inset puts the 1-pixel antialiased outline on pixel centres, so it stays
    // sharp and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void ContactListView::dragStart(const QPointF& windowLocation) { lastDragLocation_ = windowLocation; }

void ContactListView::dragTo(const QPointF& windowLocation) {
    // Example: last point (100, 50), new point (110, 45). The panel moves by (10, -5), and (110,
    // 45) becomes the reference for the next step.
    const QPointF delta = windowLocation - lastDragLocation_;
    move(pos() + delta.toPoint());
    lastDragLocation_ = windowLocation;
}

void ContactListView::mousePressEvent(QMouseEvent* event) {
    // A press with any button resets the reference, and accepting it keeps the press from reaching
    // the widget behind the panel.
    dragStart(event->scenePosition());
    event->accept();
}

void ContactListView::mouseMoveEvent(QMouseEvent* event) {
    // Only moves with the left button held drag the panel; the event is accepted either way.
    if (event->buttons() & Qt::LeftButton) dragTo(event->scenePosition());
    event->accept();
}
