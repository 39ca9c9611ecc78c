#pragma once

#include "model/MessageManager.h"

// What the conversation list asks of the main window's controller: which source and kind
// of conversations are on screen, their dictionary, and the two things a user action
// triggers. The controller implements it; the list does not own it. Main thread only.
class SSMessageIndexHost {
public:
    virtual ~SSMessageIndexHost() = default;

    // The source (0 to 6) and database type (0 normal, 1 deleted) on screen.
    virtual quint64 CurrentMessageSourceDisplay() const = 0;
    virtual quint64 CurrentDBTypeMainDisplay() const = 0;
    // The conversations of a source and kind; null for a source above 6.
    virtual const TMessageIndexRecordDictionary* GetMessageIndexList(quint64 source, quint64 dbType) = 0;
    // Opens the conversation of the list's pressed row (the controller checks the UI lock).
    virtual void messageIndexPanelClick() = 0;
    // Closes the save and print panel when it is open; the wheel over the list does so.
    virtual void closeSaveOptionView() = 0;
};
