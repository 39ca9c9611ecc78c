/*
 * Creates the row model as a QObject child of the controller and the panel with no parent, then
 * sets the model on the panel's grid.
 */
#include "panels/widgets/ContactListController.h"

#include "controls/SelectTableView.h"
#include "panels/ContactListGridModel.h"
#include "panels/widgets/ContactListView.h"

ContactListController::ContactListController(QObject* parent)
    : QObject(parent),
      myContactListGridModel_(new ContactListGridModel(this)),
      myContactListView_(new ContactListView) {
    myContactListView_->contactListGrid()->setModel(myContactListGridModel_);
}
