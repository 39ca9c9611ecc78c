#include "mainwindow/windowListPanels.h"

#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"

#include <QToolButton>

void windowListPanels::showContactListView() {
    QWidget* list = controller_.myMainwindowView()->myContactListView();
    if (!list) return;
    if (list->isHidden()) {
        list->show();
        list->raise();
    } else {
        list->hide();
    }
}

void windowListPanels::hideContactListView() { controller_.myMainwindowView()->hideContactListView(); }

void windowListPanels::hideSearchListView() {
    commonController::sharedInstance().setVar(QStringLiteral("CONST_inSearchMode"), false);
    mainwindowView* view = controller_.myMainwindowView();
    rightView* right = view->myRightView();
    const qint64 type = view->currentRightViewType();
    if (QWidget* search = right->mySearchListView(); search && !search->isHidden()) {
        search->hide();
        right->showRightView(type, false);
    }
    if (type == mainwindowView::kIndex) {
        right->segmentControlDBTypeMain()->hide();
        right->buttonSearch()->setVisible(controller_.CurrentDBTypeMainDisplay() != 1);
    }
}
