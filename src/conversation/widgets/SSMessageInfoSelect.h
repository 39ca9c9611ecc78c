#pragma once

// The options panel's two choices that a swipe on the bubbles consults when it shows a side
// column again: the selected segment of the sender form and of the time form (0 the long
// form). Main thread.
class SSMessageInfoSelect {
public:
    virtual ~SSMessageInfoSelect() = default;
    virtual int senderInfoSelect() const = 0;
    virtual int dateInfoSelect() const = 0;
};
