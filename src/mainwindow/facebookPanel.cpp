/*
 * Builds the panel around a facebookView. The panel owns the adapter that serves as the view's
 * host, gives the view the controller's reader cast to MessengerMessageManager, and relays resizes
 * so that a visible view lays itself out again. showPanel opens the view at step 1 with guide 1
 * whatever mode it is given.
 */
#include "mainwindow/facebookPanel.h"

#include "mainwindow/facebookViewAdapter.h"
#include "mainwindow/mainwindowController.h"
#include "messenger/MessengerMessageManager.h"
#include "messenger/widgets/facebookView.h"

facebookPanel::facebookPanel(mainwindowController* controller, QWidget* parent)
    : rightPanelView(parent),
      host_(std::make_unique<facebookViewAdapter>(controller)),
      view_(new facebookView(this)) {
    setObjectName(QStringLiteral("facebookPanel"));
    view_->setHost(host_.get());
    // The cast yields null when the controller's reader is not a MessengerMessageManager, and that
    // null is what the view gets.
    view_->setReader(
        std::dynamic_pointer_cast<MessengerMessageManager>(controller->myMessengerMessageManager()));
    view_->setDialogs(facebookViewDialogs::platform(controller->window()));
}

facebookPanel::~facebookPanel() {
    // The view goes before the host it holds.
    delete view_;
}

void facebookPanel::showPanel(qint64) {
    view_->show();
    view_->showFacebookView();
    view_->showFacebookViewStep1();
    view_->showFacebookViewStepGuide(1);
}

void facebookPanel::resizeEvent(QResizeEvent* event) {
    rightPanelView::resizeEvent(event);
    if (!view_->isHidden()) view_->showFacebookView();
}
