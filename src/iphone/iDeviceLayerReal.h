#pragma once

#include "iphone/iDeviceLayer.h"

#include <mutex>

// The device layer over libimobiledevice 1.3 and libusbmuxd 2.0. The library keeps a single
// process-wide event subscription, so only one instance should subscribe at a time; events
// come on libusbmuxd's monitor thread. Needs the usbmuxd daemon at run time for devices to
// appear; without it subscribing still works and no event ever arrives.
class iDeviceLayerReal : public iDeviceLayer {
public:
    iDeviceLayerReal() = default;
    ~iDeviceLayerReal() override;

    bool subscribe(EventCallback callback) override;
    void unsubscribe() override;
    std::shared_ptr<iDeviceConnection> openDevice(const QByteArray& udid, int lookup) override;
    int fileRelayDump(const QByteArray& udid, const FileRelaySink& sink) override;
    std::unique_ptr<iDeviceBackupSession> openBackupSession(const QByteArray& udid) override;

private:
    static void eventCallback(const void* event, void* userData);

    std::mutex mutex_;
    EventCallback callback_;
    bool subscribed_ = false;
};
