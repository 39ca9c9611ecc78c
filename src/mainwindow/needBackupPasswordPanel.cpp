/*
 * Wraps needBackupPasswordView as a right-hand panel. The view is given the panel's whole
 * rectangle on every show and every resize, and focus given to the panel goes to the password
 * entry.
 */
#include "mainwindow/needBackupPasswordPanel.h"

#include "iphone/widgets/needBackupPasswordView.h"

#include <QLineEdit>

needBackupPasswordPanel::needBackupPasswordPanel(QWidget* parent)
    : rightPanelView(parent), view_(new needBackupPasswordView(this)) {
    setObjectName(QStringLiteral("needBackupPasswordPanel"));
    setFocusProxy(view_->backupPassword());
}

void needBackupPasswordPanel::showPanel(qint64) {
    view_->setGeometry(rect());
    show();
}

void needBackupPasswordPanel::prepareBackupPassword(const QString& notification) {
    view_->prepareBackupPassword(notification);
}

void needBackupPasswordPanel::resizeEvent(QResizeEvent* event) {
    rightPanelView::resizeEvent(event);
    view_->setGeometry(rect());
}
