#pragma once

#include <QString>

// The views the handshake updates: the connection guide and the history list. The main window
// fills this in; tests set a double. Called on the main thread only, with the calling server
// thread waiting.
class androidLinkViews {
public:
    virtual ~androidLinkViews() = default;
    // The connection guide in the given mode (3: a phone is connected).
    virtual void showADeviceInfoView(int mode) = 0;
    // Creates or updates the Android phone's history entry.
    virtual void updateHistoryIndexaDevice(const QString& name, const QString& path, bool isSelected) = 0;
};
