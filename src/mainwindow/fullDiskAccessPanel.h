#pragma once

#include "mainwindow/rightPanelView.h"

class fullDiskAccessView;

// The Full Disk Access guide as the window's panel of view type 6. The panel covers the
// right-hand area with the window's background; the guide inside keeps its place against the
// main window view's bottom-right corner when the window is resized.
class fullDiskAccessPanel : public rightPanelView {
    Q_OBJECT
public:
    explicit fullDiskAccessPanel(QWidget* parent = nullptr);

    void showPanel(qint64 mode) override;
    qint64 mode() const override { return 0; }
    fullDiskAccessView* guide() const { return guide_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    fullDiskAccessView* guide_;
    bool shown_ = false;
};
