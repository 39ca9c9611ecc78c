#pragma once

#include "mainwindow/rightPanelView.h"

class needBackupPasswordView;

// The backup password panel as a panel of the right-hand area (type 3); a focus on the panel
// goes to its password entry.
class needBackupPasswordPanel : public rightPanelView {
    Q_OBJECT
public:
    explicit needBackupPasswordPanel(QWidget* parent = nullptr);

    void showPanel(qint64 mode) override;
    qint64 mode() const override { return 0; }
    void prepareBackupPassword(const QString& notification) override;
    needBackupPasswordView* view() const { return view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    needBackupPasswordView* view_;
};
