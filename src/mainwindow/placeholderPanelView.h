#pragma once

#include "mainwindow/rightPanelView.h"

#include <QString>

// Stands in for a right-hand panel that its subsystem has not built yet: it shows the
// panel's title and keeps the mode it was shown in, so the switching around it works.
class placeholderPanelView : public rightPanelView {
    Q_OBJECT
public:
    explicit placeholderPanelView(const QString& title, QWidget* parent = nullptr);

    void showPanel(qint64 mode) override;
    qint64 mode() const override { return mode_; }
    void setCloseButtonShown(bool shown) override { closeButtonShown_ = shown; }
    void prepareBackupPassword(const QString& notification) override;

    const QString& title() const { return title_; }
    bool closeButtonShown() const { return closeButtonShown_; }
    const QString& notification() const { return notification_; }
    int showCount() const { return showCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString notification_;
    qint64 mode_ = 0;
    bool closeButtonShown_ = true;
    int showCount_ = 0;
};
