#pragma once

#include "iphone/iDeviceBackupSession.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// One device event as the USB multiplexer reports it.
struct iDeviceEvent {
    enum Type : int { Added = 1, Removed = 2, Paired = 3 };
    enum Connection : int { Usbmuxd = 1, Network = 2 };

    int event = 0;
    QByteArray udid;
    int connectionType = 0;
};

// A service the lockdown client started on the device: where to reach it.
struct iDeviceService {
    quint16 port = 0;
    bool sslEnabled = false;
    QString identifier;
};

// Result codes of the lockdown calls, the library's own numbers (0 success).
namespace iDeviceCode {
constexpr int Success = 0;
constexpr int MuxError = -8;
constexpr int PasswordProtected = -17;
constexpr int UserDeniedPairing = -18;
constexpr int PairingDialogResponsePending = -19;
// Our own code for a call the layer could not make at all (no session, no value).
constexpr int Unknown = -256;
}  // namespace iDeviceCode

// A lockdown session with a device; closed when destroyed.
class iDeviceLockdown {
public:
    virtual ~iDeviceLockdown() = default;
    // A value of the device: an empty domain and key give the whole value dictionary. The
    // value arrives as a property list turned into Qt values (dictionary -> QVariantMap).
    virtual int getValue(const QString& domain, const QString& key, QVariant* value) = 0;
    virtual int startService(const QString& identifier, iDeviceService* service) = 0;
};

// An opened device; closed when the last holder lets it go.
class iDeviceConnection {
public:
    virtual ~iDeviceConnection() = default;
    virtual QByteArray udid() const = 0;
    // The lockdown handshake (pairing and session) under a client label. On success the
    // session is handed out; on failure it is left empty and the code says why.
    virtual int lockdownHandshake(const QString& label, std::unique_ptr<iDeviceLockdown>* client) = 0;
};

// What the iPhone side asks of the device library: device events, opening a device by its
// UDID, and the lockdown session. The real layer speaks to usbmuxd through libimobiledevice;
// tests script a fake. Events arrive on the layer's own thread, one at a time, and a
// callback blocks the next event until it returns, as with the library.
class iDeviceLayer {
public:
    using EventCallback = std::function<void(const iDeviceEvent&)>;

    // Lookup options of openDevice: the library's flags.
    enum Lookup : int { LookupUsbmux = 1 << 1, LookupNetwork = 1 << 2 };

    virtual ~iDeviceLayer() = default;

    // One subscriber at a time; a second subscribe replaces the first. False when the
    // library refuses. Never call unsubscribe from inside the callback (it waits for the
    // event thread).
    virtual bool subscribe(EventCallback callback) = 0;
    virtual void unsubscribe() = 0;
    // None when no device of that UDID is reachable by the lookup.
    virtual std::shared_ptr<iDeviceConnection> openDevice(const QByteArray& udid, int lookup) = 0;

    // The file-relay dump of an older device: the device's file-relay service asked for its
    // "UserDatabases", each received block handed to `sink` until the device ends the stream
    // or `sink` answers false. The result is the dump status: 1 received, -1 device not found
    // (USB lookup), -2 no lockdown client, -3 service not started, -4 no file-relay client,
    // -5 request failed, -6 no connection to read from. A layer without a file relay answers -1.
    // Any thread; blocks while the device sends.
    using FileRelaySink = std::function<bool(const char* data, qsizetype size)>;
    virtual int fileRelayDump(const QByteArray& /*udid*/, const FileRelaySink& /*sink*/) { return -1; }
    // The device of that UDID over USB with the services of a backup; none when it cannot be
    // opened. A layer without backups has none.
    virtual std::unique_ptr<iDeviceBackupSession> openBackupSession(const QByteArray& udid) {
        (void)udid;
        return nullptr;
    }
};
