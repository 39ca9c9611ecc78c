#pragma once

#include <QObject>

class ContactListGridModel;
class ContactListView;

// Holds the participant panel and its rows for the window; one for the life of the
// window. The panel is given to the main window view, which owns it from then on.
class ContactListController : public QObject {
    Q_OBJECT
public:
    explicit ContactListController(QObject* parent = nullptr);

    ContactListView* myContactListView() const { return myContactListView_; }
    ContactListGridModel* myContactListGridModel() const { return myContactListGridModel_; }

private:
    ContactListGridModel* myContactListGridModel_;
    ContactListView* myContactListView_;
};
