#pragma once

#include "mainwindow/rightPanelView.h"

class trustiDeviceView;

// The trust guide as a panel of the right-hand area (type 5). Taking the panel away stops
// the guide's animation.
class trustiDevicePanel : public rightPanelView {
    Q_OBJECT
public:
    explicit trustiDevicePanel(QWidget* parent = nullptr);

    void showPanel(qint64 mode) override;
    qint64 mode() const override;
    void hidePanel() override;
    trustiDeviceView* guide() const { return guide_; }

private:
    trustiDeviceView* guide_;
};
