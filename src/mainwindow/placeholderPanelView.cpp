/*
 * Keeps the mode and any backup-password notice it is given and repaints after each change. It
 * paints the title centred in a bordered card, with the notice two lines below the title when
 * there is one.
 */
#include "mainwindow/placeholderPanelView.h"

#include "mainwindow/MainWindowStyle.h"
#include "platform/AppFont.h"

#include <QPainter>

namespace S = MainWindowStyle;

placeholderPanelView::placeholderPanelView(const QString& title, QWidget* parent)
    : rightPanelView(parent), title_(title) {
    setObjectName(title);
}

void placeholderPanelView::showPanel(qint64 mode) {
    mode_ = mode;
    // Counts every call, including repeats in an unchanged mode; showCount reads the total.
    ++showCount_;
    update();
}

void placeholderPanelView::prepareBackupPassword(const QString& notification) {
    notification_ = notification;
    update();
}

void placeholderPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), S::kWindowBackground);
    painter.setPen(S::kPanelBorder);
    painter.setBrush(S::kPanelBackground);
    // The card is inset 16.5 points from each side with 8-point corners, and the text gets 32
    // points of side margin.
    painter.drawRoundedRect(QRectF(rect()).adjusted(16.5, 16.5, -16.5, -16.5), 8, 8);
    painter.setPen(S::kSecondaryLabel);
    painter.setFont(AppFont::font(15, true));
    const QRect text = rect().adjusted(32, 0, -32, 0);
    painter.drawText(text, Qt::AlignCenter | Qt::TextWordWrap,
                     notification_.isEmpty() ? title_ : title_ + QStringLiteral("\n\n") + notification_);
}
