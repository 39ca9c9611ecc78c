#pragma once

// What the window asks of the search results page while it opens a hit: its back and close
// buttons and its two result grids are disabled in between, so a second hit cannot be opened
// while the first one's bubbles are built. Main thread only.
class searchListProtocol {
public:
    virtual ~searchListProtocol() = default;
    virtual void searchListGridClick_Start() = 0;
    virtual void searchListGridClick_Finish() = 0;
};
