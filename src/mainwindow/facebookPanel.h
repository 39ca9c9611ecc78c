#pragma once

#include "mainwindow/rightPanelView.h"

#include <memory>

class facebookView;
class facebookViewAdapter;
class mainwindowController;

// The Messenger import view as a panel of the right-hand area (type 8), with the controller
// as its host and the controller's Messenger reader as the reader whose paths it sets.
class facebookPanel : public rightPanelView {
    Q_OBJECT
public:
    explicit facebookPanel(mainwindowController* controller, QWidget* parent = nullptr);
    ~facebookPanel() override;

    // The view at its first page with the plain download's guide; the mode is not used.
    void showPanel(qint64 mode) override;
    qint64 mode() const override { return 1; }
    facebookView* view() const { return view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<facebookViewAdapter> host_;
    facebookView* view_;
};
