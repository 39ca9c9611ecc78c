/*
 * Implements the device backup session over libimobiledevice. open finds the device by UDID over
 * usbmux, lockdownOpen makes the handshake, and startService uses that lockdown client to start
 * the notification proxy, AFC or mobilebackup2 service and keeps the new client in the Handles
 * struct. The AFC, backup, notification and icon methods first check that their client exists; the
 * lockdown, AFC and backup ones return the library's invalid-argument code when it is absent, and
 * the others do nothing or return empty. Each then forwards to one library call, turning Qt
 * strings into UTF-8 and property lists into Qt values and back through the binary form.
 * postNotification and browseUserApps open short-lived clients of their own, and the springboard
 * client is started on demand and kept until destruction.
 */
#include "iphone/iDeviceBackupSessionReal.h"

#include "model/PropertyList.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/notification_proxy.h>
#include <libimobiledevice/sbservices.h>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The label given to the lockdown handshakes and service starts that this file opens for itself
// rather than through lockdownOpen.
const char* const kLabel = "idevicebackup";

// A libplist node as a Qt value, through the binary form the rest of the program reads.
QVariant toVariant(plist_t node) {
    if (!node) return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    // A failed conversion leaves bytes null and gives an invalid QVariant; otherwise the buffer is
    // copied into the QByteArray, so it can be released with std::free right after parsing.
    plist_to_bin(node, &bytes, &length);
    if (!bytes) return {};
    // A parse failure gives an invalid QVariant, the same result as a null node.
    const std::optional<QVariant> parsed = PropertyList::fromData(QByteArray(bytes, int(length)));
    std::free(bytes);
    return parsed ? *parsed : QVariant();
}

// A Qt value as a new libplist node (the caller frees it); null when it has no plist form.
plist_t toNode(const QVariant& value) {
    // Null here, or from an empty encoding, reaches the library as "no plist" in sendRequest and
    // sendStatusResponse.
    if (!value.isValid()) return nullptr;
    const QByteArray bytes = PropertyList::toBinary(value);
    if (bytes.isEmpty()) return nullptr;
    plist_t node = nullptr;
    // If the binary cannot be read back, node stays null.
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &node);
    return node;
}

}  // namespace

// Every library handle of one session; a null handle means that client is not open. device is set
// whenever a session exists, and the rest are filled by lockdownOpen, startService and
// startSpringboard.
struct iDeviceBackupSessionReal::Handles {
    QByteArray udid;
    idevice_t device = nullptr;
    lockdownd_client_t lockdown = nullptr;
    np_client_t np = nullptr;
    afc_client_t afc = nullptr;
    mobilebackup2_client_t backup = nullptr;
    sbservices_client_t springboard = nullptr;
};

std::unique_ptr<iDeviceBackupSessionReal> iDeviceBackupSessionReal::open(const QByteArray& udid) {
    // An empty UDID would make the library open whichever device comes first.
    if (udid.isEmpty()) return nullptr;
    auto handles = std::make_unique<Handles>();
    handles->udid = udid;
    // Only a usbmux lookup is made, so a device reachable only over the network is not found; a
    // null device despite success is also treated as failure.
    if (idevice_new_with_options(&handles->device, udid.constData(), IDEVICE_LOOKUP_USBMUX) !=
            IDEVICE_E_SUCCESS ||
        !handles->device)
        return nullptr;
    return std::unique_ptr<iDeviceBackupSessionReal>(new iDeviceBackupSessionReal(std::move(handles)));
}

// The constructor is private, so open is the only way to get a session, and h_ always holds a
// device.
iDeviceBackupSessionReal::iDeviceBackupSessionReal(std::unique_ptr<Handles> handles)
    : h_(std::move(handles)) {}

// Clients are freed before lockdown and the device they were made on: springboard first, then
// backup, AFC, notification proxy and lockdown.
iDeviceBackupSessionReal::~iDeviceBackupSessionReal() {
    if (h_->springboard) sbservices_client_free(h_->springboard);
    closeService(Backup);
    closeService(Afc);
    closeService(NotificationProxy);
    lockdownClose();
    idevice_free(h_->device);
}

int iDeviceBackupSessionReal::lockdownOpen(const QString& label) {
    // Closing first lets a repeated open replace the old client instead of leaking it; the result
    // is the lockdownd_error_t as an int, 0 on success.
    lockdownClose();
    return lockdownd_client_new_with_handshake(h_->device, &h_->lockdown, label.toUtf8().constData());
}

void iDeviceBackupSessionReal::lockdownClose() {
    if (h_->lockdown) lockdownd_client_free(h_->lockdown);
    h_->lockdown = nullptr;
}

bool iDeviceBackupSessionReal::lockdownIsOpen() const { return h_->lockdown != nullptr; }

int iDeviceBackupSessionReal::lockdownGetValue(const QString& domain, const QString& key, QVariant* value) {
    if (!h_->lockdown) return LOCKDOWN_E_INVALID_ARG;
    const QByteArray domainBytes = domain.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    plist_t node = nullptr;
    // An empty domain or key is passed as null instead of as an empty string.
    const int code = lockdownd_get_value(h_->lockdown, domain.isEmpty() ? nullptr : domainBytes.constData(),
                                         key.isEmpty() ? nullptr : keyBytes.constData(), &node);
    // value is written only on success with a returned node; the node is freed in every case.
    if (code == LOCKDOWN_E_SUCCESS && node && value) *value = toVariant(node);
    if (node) plist_free(node);
    return code;
}

int iDeviceBackupSessionReal::startService(Service service, quint16* port, QString* errorText) {
    // Cleared first so that every failing return leaves the port at 0.
    if (port) *port = 0;
    if (!h_->lockdown) return LOCKDOWN_E_INVALID_ARG;
    // Anything that is neither NotificationProxy nor Afc maps to mobilebackup2.
    const char* identifier = service == NotificationProxy ? NP_SERVICE_NAME
                             : service == Afc             ? AFC_SERVICE_NAME
                                                          : MOBILEBACKUP2_SERVICE_NAME;
    lockdownd_service_descriptor_t descriptor = nullptr;
    // Only the backup service is started through the escrow-bag variant.
    const lockdownd_error_t started =
        service == Backup ? lockdownd_start_service_with_escrow_bag(h_->lockdown, identifier, &descriptor)
                          : lockdownd_start_service(h_->lockdown, identifier, &descriptor);
    // A zero port counts as failure even when lockdown reports success; that case returns
    // LOCKDOWN_E_UNKNOWN_ERROR.
    if (started != LOCKDOWN_E_SUCCESS || !descriptor || descriptor->port == 0) {
        if (errorText) *errorText = QString::fromUtf8(lockdownd_strerror(started));
        if (descriptor) lockdownd_service_descriptor_free(descriptor);
        return started != LOCKDOWN_E_SUCCESS ? int(started) : int(LOCKDOWN_E_UNKNOWN_ERROR);
    }
    if (port) *port = descriptor->port;
    int made = 0;
    switch (service) {
        case NotificationProxy:
            made = np_client_new(h_->device, descriptor, &h_->np);
            break;
        case Afc:
            made = afc_client_new(h_->device, descriptor, &h_->afc);
            break;
        case Backup:
            made = mobilebackup2_client_new(h_->device, descriptor, &h_->backup);
            break;
    }
    // The descriptor is needed only while the client is created, so it is freed right after.
    lockdownd_service_descriptor_free(descriptor);
    // made is the code of the service's own library (np, afc or mobilebackup2), with 0 as success
    // in each.
    if (made != 0 && errorText) *errorText = QStringLiteral("Could not create the client (%1)").arg(made);
    return made;
}

void iDeviceBackupSessionReal::closeService(Service service) {
    // Each case frees and nulls its handle, so a second close of the same service does nothing.
    switch (service) {
        case NotificationProxy:
            if (h_->np) np_client_free(h_->np);
            h_->np = nullptr;
            break;
        case Afc:
            if (h_->afc) afc_client_free(h_->afc);
            h_->afc = nullptr;
            break;
        case Backup:
            if (h_->backup) mobilebackup2_client_free(h_->backup);
            h_->backup = nullptr;
            break;
    }
}

void iDeviceBackupSessionReal::notificationCallback(const char* name, void* userData) {
    auto* self = static_cast<iDeviceBackupSessionReal*>(userData);
    // userData is the session registered in observeNotifications; a null name reaches the callback
    // as an empty string.
    if (self && self->callback_) self->callback_(QString::fromUtf8(name ? name : ""));
}

void iDeviceBackupSessionReal::observeNotifications(const QStringList& names,
                                                    std::function<void(const QString&)> callback) {
    // Does nothing until startService(NotificationProxy) has made the client; a later call
    // replaces the stored callback.
    if (!h_->np) return;
    callback_ = std::move(callback);
    np_set_notify_callback(h_->np, &iDeviceBackupSessionReal::notificationCallback, this);
    // The UTF-8 copies live in bytes, which is filled before spec takes their pointers, so those
    // pointers stay valid through np_observe_notifications; the trailing null ends the list.
    std::vector<QByteArray> bytes;
    for (const QString& name : names) bytes.push_back(name.toUtf8());
    std::vector<const char*> spec;
    for (const QByteArray& name : bytes) spec.push_back(name.constData());
    spec.push_back(nullptr);
    np_observe_notifications(h_->np, spec.data());
}

bool iDeviceBackupSessionReal::postNotification(const QString& name) {
    // Uses a lockdown and notification client of its own, freed before returning, so it works
    // without lockdownOpen and leaves the session's h_->np untouched.
    lockdownd_client_t lockdown = nullptr;
    if (lockdownd_client_new_with_handshake(h_->device, &lockdown, kLabel) != LOCKDOWN_E_SUCCESS) {
        if (lockdown) lockdownd_client_free(lockdown);
        return false;
    }
    bool posted = false;
    lockdownd_service_descriptor_t descriptor = nullptr;
    const lockdownd_error_t started = lockdownd_start_service(lockdown, NP_SERVICE_NAME, &descriptor);
    if (started == LOCKDOWN_E_SUCCESS && descriptor && descriptor->port) {
        np_client_t np = nullptr;
        if (np_client_new(h_->device, descriptor, &np) == NP_E_SUCCESS && np) {
            posted = np_post_notification(np, name.toUtf8().constData()) == NP_E_SUCCESS;
            np_client_free(np);
        }
    } else {
        // Only a failed service start is printed; a failed handshake returns false silently.
        std::fprintf(stderr, "ERROR: Could not start service 1 %s: %s\n", NP_SERVICE_NAME,
                     lockdownd_strerror(started));
    }
    if (descriptor) lockdownd_service_descriptor_free(descriptor);
    lockdownd_client_free(lockdown);
    return posted;
}

int iDeviceBackupSessionReal::afcFileInfo(const QString& path, QMap<QString, QString>* info) {
    if (!h_->afc) return AFC_E_INVALID_ARG;
    char** list = nullptr;
    const int code = afc_get_file_info(h_->afc, path.toUtf8().constData(), &list);
    if (code == AFC_E_SUCCESS && list && info) {
        // The library gives a flat list of alternating keys and values; the loop stops at a null
        // key or a key with no value. Pairs are added to the caller's map without clearing it.
        for (int i = 0; list[i] && list[i + 1]; i += 2)
            info->insert(QString::fromUtf8(list[i]), QString::fromUtf8(list[i + 1]));
    }
    if (list) afc_dictionary_free(list);
    return code;
}

int iDeviceBackupSessionReal::afcOpen(const QString& path, int mode, quint64* handle) {
    if (!h_->afc) return AFC_E_INVALID_ARG;
    uint64_t opened = 0;
    const int code = afc_file_open(h_->afc, path.toUtf8().constData(), afc_file_mode_t(mode), &opened);
    // Written even on failure, as whatever the call left in opened (0 if untouched).
    if (handle) *handle = opened;
    return code;
}

int iDeviceBackupSessionReal::afcRead(quint64 handle, char* data, quint32 length, quint32* bytesRead) {
    if (!h_->afc) return AFC_E_INVALID_ARG;
    uint32_t got = 0;
    const int code = afc_file_read(h_->afc, handle, data, length, &got);
    if (bytesRead) *bytesRead = got;
    return code;
}

int iDeviceBackupSessionReal::afcLock(quint64 handle, int operation) {
    if (!h_->afc) return AFC_E_INVALID_ARG;
    // operation is passed through as an afc_lock_op_t value.
    return afc_file_lock(h_->afc, handle, afc_lock_op_t(operation));
}

int iDeviceBackupSessionReal::afcClose(quint64 handle) {
    if (!h_->afc) return AFC_E_INVALID_ARG;
    return afc_file_close(h_->afc, handle);
}

int iDeviceBackupSessionReal::versionExchange(const QList<double>& localVersions, double* remoteVersion) {
    if (!h_->backup) return MOBILEBACKUP2_E_INVALID_ARG;
    std::vector<double> versions(localVersions.cbegin(), localVersions.cend());
    double remote = 0;
    const int code =
        mobilebackup2_version_exchange(h_->backup, versions.data(), char(versions.size()), &remote);
    if (remoteVersion) *remoteVersion = remote;
    return code;
}

int iDeviceBackupSessionReal::sendRequest(const QString& request, const QString& targetIdentifier,
                                          const QString& sourceIdentifier, const QVariantMap& options) {
    if (!h_->backup) return MOBILEBACKUP2_E_INVALID_ARG;
    // The options map becomes a node that is freed once the request has been sent.
    plist_t node = toNode(options);
    const int code = mobilebackup2_send_request(h_->backup, request.toUtf8().constData(),
                                                targetIdentifier.toUtf8().constData(),
                                                sourceIdentifier.toUtf8().constData(), node);
    if (node) plist_free(node);
    return code;
}

int iDeviceBackupSessionReal::receiveMessage(QVariantList* message, QString* name) {
    if (!h_->backup) return MOBILEBACKUP2_E_INVALID_ARG;
    plist_t node = nullptr;
    char* dlmessage = nullptr;
    const int code = mobilebackup2_receive_message(h_->backup, &node, &dlmessage);
    if (code == MOBILEBACKUP2_E_SUCCESS) {
        // Anything that is not a list arrives as an empty list through toList; the message name
        // string is released with std::free.
        if (message) *message = toVariant(node).toList();
        if (name) *name = QString::fromUtf8(dlmessage ? dlmessage : "");
    }
    if (node) plist_free(node);
    std::free(dlmessage);
    return code;
}

int iDeviceBackupSessionReal::sendStatusResponse(int code, const QString& text, const QVariant& value) {
    if (!h_->backup) return MOBILEBACKUP2_E_INVALID_ARG;
    const QByteArray textBytes = text.toUtf8();
    plist_t node = toNode(value);
    const int sent = mobilebackup2_send_status_response(
        h_->backup, code, text.isNull() ? nullptr : textBytes.constData(), node);
    if (node) plist_free(node);
    return sent;
}

int iDeviceBackupSessionReal::sendRaw(const char* data, quint32 length, quint32* bytesSent) {
    if (!h_->backup) return MOBILEBACKUP2_E_INVALID_ARG;
    uint32_t sent = 0;
    // sent, and so *bytesSent, may be less than length.
    const int code = mobilebackup2_send_raw(h_->backup, data, length, &sent);
    if (bytesSent) *bytesSent = sent;
    return code;
}

int iDeviceBackupSessionReal::receiveRaw(char* data, quint32 length, quint32* bytesReceived) {
    if (!h_->backup) return MOBILEBACKUP2_E_INVALID_ARG;
    uint32_t got = 0;
    // got, and so *bytesReceived, may be less than length.
    const int code = mobilebackup2_receive_raw(h_->backup, data, length, &got);
    if (bytesReceived) *bytesReceived = got;
    return code;
}

int iDeviceBackupSessionReal::browseUserApps(QVariantList* apps) {
    instproxy_client_t client = nullptr;
    // An installation proxy client is started and freed within each call.
    int code = instproxy_client_start_service(h_->device, &client, kLabel);
    // A failure reported as code 0 with no client is turned into INSTPROXY_E_UNKNOWN_ERROR, so 0
    // always comes with a browse.
    if (code != INSTPROXY_E_SUCCESS || !client) return code != 0 ? code : int(INSTPROXY_E_UNKNOWN_ERROR);
    plist_t options = instproxy_client_options_new();
    // Only user applications are listed, each with just the three attributes named below.
    instproxy_client_options_add(options, "ApplicationType", "User", nullptr);
    instproxy_client_options_set_return_attributes(options, "CFBundleIdentifier", "ApplicationSINF",
                                                   "iTunesMetadata", nullptr);
    plist_t result = nullptr;
    code = instproxy_browse(client, options, &result);
    if (code == INSTPROXY_E_SUCCESS && result && apps) *apps = toVariant(result).toList();
    if (result) plist_free(result);
    instproxy_client_options_free(options);
    instproxy_client_free(client);
    return code;
}

bool iDeviceBackupSessionReal::startSpringboard() {
    // Kept once started, so repeated calls reuse the client until the destructor frees it.
    if (h_->springboard) return true;
    return sbservices_client_start_service(h_->device, &h_->springboard, kLabel) == SBSERVICES_E_SUCCESS &&
           h_->springboard;
}

QByteArray iDeviceBackupSessionReal::iconPngData(const QString& bundleIdentifier) {
    // Empty unless startSpringboard succeeded earlier.
    if (!h_->springboard) return {};
    char* data = nullptr;
    uint64_t size = 0;
    QByteArray icon;
    if (sbservices_get_icon_pngdata(h_->springboard, bundleIdentifier.toUtf8().constData(), &data, &size) ==
            SBSERVICES_E_SUCCESS &&
        data && size > 0 && size < (1u << 30))
        icon = QByteArray(data, qsizetype(size));
    std::free(data);
    return icon;
}
