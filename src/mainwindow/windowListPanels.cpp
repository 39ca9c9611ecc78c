#include "mainwindow/windowListPanels.h"

#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"

// The window's own panels: the participant list rebuilds its rows each time it opens.
void windowListPanels::showContactListView() { controller_.myMainwindowView()->showContactListView(); }

void windowListPanels::hideContactListView() { controller_.myMainwindowView()->hideContactListView(); }

void windowListPanels::hideSearchListView() { controller_.myMainwindowView()->hideSearchListView(); }
