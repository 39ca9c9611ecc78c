#pragma once

#include "android/androidLinkAlerts.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

// Shows the link's alerts as window-modal message boxes on the main window (a sheet: the call
// returns at once and the user answers later). The icon is the bundle image "warning2x".
// The reminder a finished transfer puts up is on screen once: a newer one takes the place of
// the one before, and while a new-device sheet waits for the user it waits behind it, so that
// the sheet asking about the phone is never covered.
class LinkAlertSheet : public androidLinkAlertPresenter {
public:
    // The window the sheets belong to; when it returns null, the active window is used.
    explicit LinkAlertSheet(std::function<QWidget*()> window = {});

    void showAlert(LinkAlert alert, const QString& subject,
                   std::function<void(int button)> completion) override;

    // The box of the last alert put up while it is on screen (tests answer it).
    QMessageBox* currentBox() const;

private:
    struct Waiting {
        LinkAlert alert;
        QString subject;
        std::function<void(int button)> completion;
    };
    QMessageBox* open(LinkAlert alert, const QString& subject, std::function<void(int button)> completion);
    // The new-device sheet has ended: the reminder that waited behind it comes up.
    void newDeviceSheetEnded();

    std::function<QWidget*()> window_;
    QPointer<QMessageBox> finishedBox_;
    QPointer<QMessageBox> newDeviceBox_;
    std::optional<Waiting> waitingFinished_;
    // The boxes may outlive this presenter: their calls back check it still lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
