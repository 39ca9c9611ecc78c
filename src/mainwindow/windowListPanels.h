#pragma once

#include "mainwindow/listPanelsProtocol.h"

class mainwindowController;

// The contact and search lists as the main window view holds them: the contact list view
// given to the view (setMyContactListView) and the right-hand area's search list view.
class windowListPanels : public listPanelsProtocol {
public:
    explicit windowListPanels(mainwindowController& controller) : controller_(controller) {}

    // Adds the contact list over everything when it is away, takes it away when it is there.
    void showContactListView() override;
    void hideContactListView() override;
    // Ends search mode: the search list goes and the right-hand area is laid out without it;
    // over the conversation list the search button comes back (not for deleted messages).
    void hideSearchListView() override;

private:
    mainwindowController& controller_;
};
