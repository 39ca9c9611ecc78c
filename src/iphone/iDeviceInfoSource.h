#pragma once

#include <QString>

// The connected device's values by key ("UDID", "ProductVersion", "DeviceName", ...); an
// empty text while no device is connected. Any thread.
class iDeviceInfoSource {
public:
    virtual ~iDeviceInfoSource() = default;
    virtual QString getDeviceInfo(const QString& key) const = 0;
};
