#pragma once

// What the window's commands ask of the contact list and the search list panels: the contact
// list toggled over the bubbles or taken away, the search list closed (search mode ends).
// Main thread only.
class listPanelsProtocol {
public:
    virtual ~listPanelsProtocol() = default;
    virtual void showContactListView() = 0;
    virtual void hideContactListView() = 0;
    virtual void hideSearchListView() = 0;
};
