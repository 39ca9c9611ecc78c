#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// One opened device as the fast backup engine talks to it: a lockdown session and its values,
// the notification proxy, the file service (AFC), the backup service with its device-link
// messages and raw byte stream, the installation proxy's list of apps and the home-screen
// icons. The real session speaks to the device through libimobiledevice; tests and benchmarks
// play a script. Results are the library's own numbers (0 success). Closing the session
// (destroying it) closes the device; the services are closed by closeService first.
//
// Used from one thread (the fast-backup thread), except the notification callback, which
// comes on a thread of the session's own.
class iDeviceBackupSession {
public:
    enum Service { NotificationProxy, Afc, Backup };

    // Result codes the engine tests for.
    static constexpr int kBackupReceiveTimeout = -5;
    static constexpr int kBackupBadVersion = -6;
    static constexpr int kBackupReplyNotOk = -7;
    static constexpr int kAfcObjectNotFound = 8;
    static constexpr int kAfcWouldBlock = 19;
    static constexpr int kAfcReadOnly = 1;
    static constexpr int kAfcReadWrite = 2;
    static constexpr int kAfcLockExclusive = 2 | 4;
    static constexpr int kAfcUnlock = 8 | 4;

    virtual ~iDeviceBackupSession() = default;

    // ---- lockdown ----------------------------------------------------------------------------
    // Opens a session with the pairing handshake under a label (a former one is closed first).
    virtual int lockdownOpen(const QString& label) = 0;
    virtual void lockdownClose() = 0;
    virtual bool lockdownIsOpen() const = 0;
    // A value of the open session: an empty domain and key give the whole value dictionary.
    virtual int lockdownGetValue(const QString& domain, const QString& key, QVariant* value) = 0;
    // Starts a service on the open session (the backup service with the escrow bag) and makes its
    // client. 0 on success; otherwise the lockdown error (or the client's) with its text, and no
    // client. *port is the service's port.
    virtual int startService(Service service, quint16* port, QString* errorText) = 0;
    virtual void closeService(Service service) = 0;

    // ---- notification proxy ------------------------------------------------------------------
    // Observes the names on the started proxy; the callback gets each relayed name.
    virtual void observeNotifications(const QStringList& names,
                                      std::function<void(const QString&)> callback) = 0;
    // Posts a name on a short-lived lockdown session and proxy of its own. False when it could
    // not be posted.
    virtual bool postNotification(const QString& name) = 0;

    // ---- AFC ---------------------------------------------------------------------------------
    virtual int afcFileInfo(const QString& path, QMap<QString, QString>* info) = 0;
    virtual int afcOpen(const QString& path, int mode, quint64* handle) = 0;
    virtual int afcRead(quint64 handle, char* data, quint32 length, quint32* bytesRead) = 0;
    virtual int afcLock(quint64 handle, int operation) = 0;
    virtual int afcClose(quint64 handle) = 0;

    // ---- backup service ----------------------------------------------------------------------
    virtual int versionExchange(const QList<double>& localVersions, double* remoteVersion) = 0;
    virtual int sendRequest(const QString& request, const QString& targetIdentifier,
                            const QString& sourceIdentifier, const QVariantMap& options) = 0;
    // The next device-link message: its array (item 0 is the name) and its name.
    virtual int receiveMessage(QVariantList* message, QString* name) = 0;
    // A null text and an invalid value are sent as absent.
    virtual int sendStatusResponse(int code, const QString& text, const QVariant& value) = 0;
    virtual int sendRaw(const char* data, quint32 length, quint32* bytesSent) = 0;
    // Succeeds with 0 bytes when nothing has arrived yet.
    virtual int receiveRaw(char* data, quint32 length, quint32* bytesReceived) = 0;

    // ---- installation proxy and springboard --------------------------------------------------
    // The user apps, each a dictionary with "CFBundleIdentifier", "ApplicationSINF" and
    // "iTunesMetadata" where the device has them.
    virtual int browseUserApps(QVariantList* apps) = 0;
    virtual bool startSpringboard() = 0;
    // PNG data of an app's icon; empty when there is none.
    virtual QByteArray iconPngData(const QString& bundleIdentifier) = 0;
};
