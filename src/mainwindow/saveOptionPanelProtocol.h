#pragma once

// What the window's print-and-save button asks of the save and print panel: open it ready
// for printing (true) or for saving (false). Main thread only.
class saveOptionPanelProtocol {
public:
    virtual ~saveOptionPanelProtocol() = default;
    virtual void showSaveOptionView(bool print) = 0;
};
