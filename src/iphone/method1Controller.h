#pragma once

#include "iphone/iDeviceInfoSource.h"
#include "iphone/iDeviceLayer.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

class iDeviceClock;
class method1ControllerHost;

// The USB device watcher: keeps the first iPhone plugged in (by its UDID), opens a lockdown
// session with it, relays the device's own prompts (trust, unlock) to the main window while
// it retries, reads the device's value dictionary, and then hands the device to the main
// window controller. It also reports the loss of the device.
//
// Threads: events and the connection loop run on the device layer's event thread; every
// report goes to the main thread synchronously (the loop waits for the window to take it).
// The kept UDID, the device and the value dictionary are written by the event thread and
// read by the main thread and backup threads, so they sit behind one lock. Once the program
// has begun to quit, the connection loop stops at its next step (its pause wakes early)
// without a report, so the end of the subscription never waits out the retries.
class method1Controller : public iDeviceInfoSource {
public:
    static constexpr int kMaxAttempts = 29;
    static constexpr double kRetrySeconds = 4.0;
    static constexpr const char* kClientLabel = "AppleMobileBackupTool";

    struct Version {
        int major = 0;
        int minor = 0;
        int patch = 0;
    };

    // The layer and the clock are not owned and must outlive the watcher.
    explicit method1Controller(iDeviceLayer& layer, iDeviceClock* clock = nullptr);
    // The device layer the watcher opens its devices through.
    iDeviceLayer& layer() const { return layer_; }
    // Ends the subscription, waiting for an event being handled.
    ~method1Controller() override;

    // The receiver of the reports; main thread, before startMethod1.
    void setHost(method1ControllerHost* host) { host_ = host; }
    const QString& dataStorePath() const { return dataStorePath_; }

    // Subscribes the event handler. Always true.
    bool startMethod1();
    void syslogMessage(const QVariant&) {}
    void startSyslog() {}

    // The one report of the connection loop; an empty title means success. Any thread: the
    // steps run on the main thread and the call returns after them.
    void deviceConnected(const QString& title, const QString& message);
    void deviceDisconnected();
    // "UDID" gives the kept UDID; any other key the dictionary's text value. Empty while no
    // device is connected, and for a value that is not a text. Any thread.
    QString getDeviceInfo(const QString& key) const override;

    // The event handler and the connection loop; on the event thread (public for tests).
    void method1DeviceEventCallback(const iDeviceEvent& event);
    void method1ConnectDevice();

    // "a.b.c" -> a, b, c as integers; missing or empty parts 0.
    static Version method1ParseVersionString(const QString& version);

private:
    void report(const QString& title, const QString& message);

    iDeviceLayer& layer_;
    iDeviceClock& clock_;
    method1ControllerHost* host_ = nullptr;
    QString dataStorePath_;

    mutable std::mutex mutex_;
    QByteArray udid_;
    std::shared_ptr<iDeviceConnection> device_;
    QVariantMap info_;
    bool hasInfo_ = false;
};
