#pragma once

#include <QString>

// Opens a pane of the desktop's system settings by its address.
namespace SystemSettingsPane {

// Linux desktops address no settings panes by URL and have no Full Disk Access setting to
// show: nothing is opened and the answer is always false. Callers that only offer the pane
// as a convenience may ignore the answer. Any thread.
bool open(const QString& address);

}  // namespace SystemSettingsPane
