#pragma once

#include <QString>

#include <optional>

// Where the update check shows its result: the options panel in the window, a printer in
// the command-line tool. Main thread only.
class updateCheckDisplayProtocol {
public:
    virtual ~updateCheckDisplayProtocol() = default;
    // State 1 checking, 2 new version, 3 message; a missing title or text is left as it is.
    virtual void updateCheckUpdateResult(qint32 state, const std::optional<QString>& title,
                                         const std::optional<QString>& content) = 0;
    // Brings the result up (only while no phone is connected).
    virtual void showCheckUpdateResult() = 0;
};
