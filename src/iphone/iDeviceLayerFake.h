#pragma once

#include "iphone/iDeviceBackupSessionFake.h"
#include "iphone/iDeviceLayer.h"

#include <QHash>
#include <QList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// A device layer that replays a script, for tests and demonstrations: devices with their
// handshake results and value dictionaries, and events delivered one at a time on a thread
// of its own, as the library delivers them.
//
// A device can be unplugged in the middle of a connection: after a set number of handshakes
// it stops opening, and its removal event is queued behind the event being handled, which
// is what the library does while a callback still runs.
class iDeviceLayerFake : public iDeviceLayer {
public:
    struct Device {
        // Results of the handshakes in order; the last one repeats. Empty means success.
        QList<int> handshakes;
        // The whole value dictionary; an invalid value makes getValue fail.
        QVariant values;
        // False: the device never opens.
        bool opens = true;
        // After this many handshakes the device is unplugged (-1 never).
        int unplugAfterHandshakes = -1;
        // Reopens after a mux error (-8) that fail.
        bool reopenFails = false;
        // The file relay: its status (1 hands over `fileRelayData`, -2 to -6 fail as named).
        int fileRelayStatus = 1;
        QByteArray fileRelayData{};
        // A pause before each block, as a device that sends for a while.
        int fileRelayBlockPauseMs = 0;
    };

    iDeviceLayerFake();
    ~iDeviceLayerFake() override;

    // Script. Any thread.
    void setDevice(const QByteArray& udid, const Device& device);
    void postEvent(int event, const QByteArray& udid, int connectionType = iDeviceEvent::Usbmuxd);
    // The backup session of a device: each open plays this script (none: the device has no
    // backup service and the open fails).
    void setBackupScript(const QByteArray& udid, std::shared_ptr<iDeviceBackupSessionFake::Script> script);
    // True when no event waits and no callback runs.
    bool isIdle() const;

    // What happened. Any thread.
    int opens(const QByteArray& udid) const;
    int handshakes(const QByteArray& udid) const;
    QStringList labels() const;
    QList<int> lookups() const;
    int openConnections() const;

    bool subscribe(EventCallback callback) override;
    void unsubscribe() override;
    std::shared_ptr<iDeviceConnection> openDevice(const QByteArray& udid, int lookup) override;
    // Blocks of 4096 bytes, as the library receives them.
    int fileRelayDump(const QByteArray& udid, const FileRelaySink& sink) override;
    std::unique_ptr<iDeviceBackupSession> openBackupSession(const QByteArray& udid) override;

private:
    struct State;
    class Connection;
    class Lockdown;
    void run();

    std::shared_ptr<State> state_;
    std::thread thread_;
};
