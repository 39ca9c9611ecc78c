/*
 * Forwards show, mode and hide to a trust guide view created as the panel's child, so Qt deletes
 * it with the panel; the panel's mode is the guide's.
 */
#include "mainwindow/trustiDevicePanel.h"

#include "iphone/widgets/trustiDeviceView.h"

trustiDevicePanel::trustiDevicePanel(QWidget* parent)
    : rightPanelView(parent), guide_(new trustiDeviceView(this)) {
    setObjectName(QStringLiteral("trustiDevicePanel"));
    // The panel already stands beside the history column.
    guide_->setLeftInset(0);
}

void trustiDevicePanel::showPanel(qint64 mode) { guide_->showTrustIDeviceView(mode); }

qint64 trustiDevicePanel::mode() const { return guide_->mode(); }

void trustiDevicePanel::hidePanel() {
    guide_->hideTrustIDeviceView();
    hide();
}
