/*
 * Wraps the connection guide view as a right-hand panel: the guide fills a vertical layout with a
 * 10-pixel bottom margin, and showPanel and mode pass straight to it.
 */
#include "mainwindow/aDeviceInfoPanel.h"

#include "android/widgets/aDeviceInfoView.h"

#include <QVBoxLayout>

aDeviceInfoPanel::aDeviceInfoPanel(QWidget* parent) : rightPanelView(parent), guide_(new aDeviceInfoView(this)) {
    setObjectName(QStringLiteral("aDeviceInfoPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(guide_);
}

void aDeviceInfoPanel::showPanel(qint64 mode) {
    guide_->show();
    guide_->showADeviceInfoView(mode);
}

qint64 aDeviceInfoPanel::mode() const { return guide_->mode(); }
