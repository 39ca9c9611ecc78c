#pragma once

#include <QString>

// What the USB device watcher asks of the main window controller. Main thread only: the
// watcher brings every call there.
class method1ControllerHost {
public:
    virtual ~method1ControllerHost() = default;

    // A report of the connection loop: the device asks for the user (trust, unlock) or could
    // not be connected.
    virtual void method1IDeviceConnectError(const QString& title, const QString& message) = 0;
    // The kept device was unplugged; by default reported as the loop's reports are.
    virtual void method1IDeviceRemoved(const QString& title, const QString& message) {
        method1IDeviceConnectError(title, message);
    }
    virtual void method1IDeviceConnected() = 0;
    virtual void startIDeviceBackup() = 0;
    virtual void startIDeviceFileRelay() = 0;
    virtual bool isIDeviceAttached() const = 0;
    virtual void setIsIDeviceAttached(bool attached) = 0;
    virtual void hideReloadiDeviceButton() = 0;
};
