#pragma once

#include "android/androidLinkAlerts.h"

#include <functional>

class QMessageBox;
class QWidget;

// Shows the link's alerts as window-modal message boxes on the main window (a sheet: the call
// returns at once and the user answers later). The icon is the bundle image "warning2x".
class LinkAlertSheet : public androidLinkAlertPresenter {
public:
    // The window the sheets belong to; when it returns null, the active window is used.
    explicit LinkAlertSheet(std::function<QWidget*()> window = {});

    void showAlert(LinkAlert alert, const QString& subject,
                   std::function<void(int button)> completion) override;

    // The box of the last alert put up while it is on screen (tests answer it).
    QMessageBox* currentBox() const;

private:
    std::function<QWidget*()> window_;
};
