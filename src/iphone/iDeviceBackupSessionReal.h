/*
 * Declares the libimobiledevice-backed session: callers obtain one only through open, and the
 * private Handles struct keeps every library type out of this header. Most operations return the
 * library's integer error code, 0 on success, and write results through optional out-pointers.
 */
#pragma once

#include "iphone/iDeviceBackupSession.h"

#include <memory>

// The backup session over libimobiledevice 1.3: lockdownd, np, afc, mobilebackup2, instproxy
// and sbservices. Property lists cross the seam as Qt values through their binary form.
class iDeviceBackupSessionReal : public iDeviceBackupSession {
public:
    // None when no device of that UDID is reachable over USB.
    static std::unique_ptr<iDeviceBackupSessionReal> open(const QByteArray& udid);
    // Frees every open client and then the device.
    ~iDeviceBackupSessionReal() override;

    // Replaces any open lockdown client; returns the lockdownd code of the handshake.
    int lockdownOpen(const QString& label) override;
    void lockdownClose() override;
    bool lockdownIsOpen() const override;
    int lockdownGetValue(const QString& domain, const QString& key, QVariant* value) override;
    // Needs lockdownOpen first; port gets the service port, or 0 on any failure, and errorText a
    // message on failure.
    int startService(Service service, quint16* port, QString* errorText) override;
    void closeService(Service service) override;

    // Needs the notification proxy service started; later calls replace the callback.
    void observeNotifications(const QStringList& names,
                              std::function<void(const QString&)> callback) override;
    bool postNotification(const QString& name) override;

    int afcFileInfo(const QString& path, QMap<QString, QString>* info) override;
    int afcOpen(const QString& path, int mode, quint64* handle) override;
    int afcRead(quint64 handle, char* data, quint32 length, quint32* bytesRead) override;
    int afcLock(quint64 handle, int operation) override;
    int afcClose(quint64 handle) override;

    int versionExchange(const QList<double>& localVersions, double* remoteVersion) override;
    int sendRequest(const QString& request, const QString& targetIdentifier, const QString& sourceIdentifier,
                    const QVariantMap& options) override;
    int receiveMessage(QVariantList* message, QString* name) override;
    int sendStatusResponse(int code, const QString& text, const QVariant& value) override;
    int sendRaw(const char* data, quint32 length, quint32* bytesSent) override;
    int receiveRaw(char* data, quint32 length, quint32* bytesReceived) override;

    int browseUserApps(QVariantList* apps) override;
    bool startSpringboard() override;
    QByteArray iconPngData(const QString& bundleIdentifier) override;

private:
    // The library handles, defined in the source so that no libimobiledevice header is needed
    // here.
    struct Handles;
    explicit iDeviceBackupSessionReal(std::unique_ptr<Handles> handles);
    // The C callback given to the notification proxy; it forwards to callback_.
    static void notificationCallback(const char* name, void* userData);

    // Never null once constructed.
    std::unique_ptr<Handles> h_;
    // Set by observeNotifications and called with each notification name.
    std::function<void(const QString&)> callback_;
};
