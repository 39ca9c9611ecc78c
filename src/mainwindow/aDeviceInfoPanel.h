#pragma once

#include "mainwindow/rightPanelView.h"

class aDeviceInfoView;

// The Android connection guide as a panel of the right-hand area (type 7). Taking the panel
// away leaves the guide's instruction timer running, as the guide's own hide does not.
class aDeviceInfoPanel : public rightPanelView {
    Q_OBJECT
public:
    explicit aDeviceInfoPanel(QWidget* parent = nullptr);

    void showPanel(qint64 mode) override;
    qint64 mode() const override;
    aDeviceInfoView* guide() const { return guide_; }

private:
    aDeviceInfoView* guide_;
};
