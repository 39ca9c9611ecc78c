/*
 * Watches device events and connects to the first USB device. The add event keeps the UDID and
 * runs the connection loop on the same event thread. The loop repeats the handshake while the
 * device asks for trust or unlock, pausing on the injected clock, then reads the value dictionary.
 * Each report goes to the host on the main thread, and on success the iOS major version chooses
 * file relay or backup. The removal event clears the kept state only after the host has been told.
 */
#include "iphone/method1Controller.h"

#include "iphone/iDeviceClock.h"
#include "iphone/method1ControllerHost.h"
#include "platform/DataFolder.h"
#include "platform/Dispatch.h"

#include <QStringList>

namespace {

const QString kRespondTitle = QStringLiteral("Please respond on your iPhone");

// The integer at the start of a text, as the platform reads one: blanks, a sign, digits;
// anything else ends it, and no digits give 0.
int leadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // The check runs on the 64-bit running value at each digit, so it cannot overflow.
        // "-2147483648" also clamps, to the int minimum.
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        ++i;
    }
    return int(negative ? -value : value);
}

}  // namespace

method1Controller::method1Controller(iDeviceLayer& layer, iDeviceClock* clock)
    : layer_(layer), clock_(clock ? *clock : iDeviceClock::system()), dataStorePath_(DataFolder::path()) {}

method1Controller::~method1Controller() { layer_.unsubscribe(); }

bool method1Controller::startMethod1() {
    // Ends any earlier subscription so events never reach two handlers. The handler captures this,
    // which the destructor's unsubscribe protects.
    layer_.unsubscribe();
    layer_.subscribe([this](const iDeviceEvent& event) { method1DeviceEventCallback(event); });
    return true;
}

void method1Controller::method1DeviceEventCallback(const iDeviceEvent& event) {
    // Devices reached over the network are never handled.
    if (event.connectionType != iDeviceEvent::Usbmuxd) return;
    switch (event.event) {
        case iDeviceEvent::Added:
        case iDeviceEvent::Paired: {
            {
                std::lock_guard lock(mutex_);
                // Only one device is kept. A second phone, or an event with no UDID, is ignored
                // while one is kept.
                if (!udid_.isEmpty() || event.udid.isEmpty()) return;
                udid_ = event.udid;
            }
            // Runs the whole loop on the event thread, so later events, including this device's
            // removal, wait until it returns.
            method1ConnectDevice();
            break;
        }
        case iDeviceEvent::Removed: {
            {
                std::lock_guard lock(mutex_);
                if (udid_.isEmpty() || event.udid != udid_) return;
                // The connection is released before the report. The UDID and dictionary are
                // cleared only afterwards, so the host can still read them while handling the
                // removal.
                device_.reset();
            }
            deviceDisconnected();
            std::lock_guard lock(mutex_);
            udid_.clear();
            info_.clear();
            hasInfo_ = false;
            break;
        }
        default:
            break;
    }
}

void method1Controller::method1ConnectDevice() {
    QByteArray udid;
    {
        std::lock_guard lock(mutex_);
        // The UDID is copied once; every attempt opens that same device.
        udid = udid_;
    }
    int code = iDeviceCode::Unknown;
    std::unique_ptr<iDeviceLockdown> client;
    for (int attempt = 1;; ++attempt) {
        {
            std::lock_guard lock(mutex_);
            // Each attempt drops the previous connection before opening a new one.
            device_.reset();
        }
        // A phone left at its trust prompt must not hold up the end of the program: the
        // subscription's end waits for this thread.
        if (Dispatch::isQuitting()) return;
        std::shared_ptr<iDeviceConnection> device = layer_.openDevice(udid, iDeviceLayer::LookupUsbmux);
        if (!device) {
            report(QStringLiteral("iDevice Connect Error 1"),
                   QStringLiteral("Please unplug your iPhone and reconnect it again."));
            return;
        }
        {
            std::lock_guard lock(mutex_);
            device_ = device;
        }
        client.reset();
        // client is cleared before each handshake so a failed try never leaves an old session.
        code = device->lockdownHandshake(QString::fromLatin1(kClientLabel), &client);
        bool retry = false;
        if (code == iDeviceCode::PairingDialogResponsePending) {
            report(kRespondTitle,
                   QStringLiteral("Please click Trust on your iPhone (you may need to enter your passcode)"));
            retry = true;
        } else if (code == iDeviceCode::PasswordProtected) {
            report(kRespondTitle, QStringLiteral("Please unlock your iPhone."));
            retry = true;
        } else if (code == iDeviceCode::MuxError) {
            std::shared_ptr<iDeviceConnection> again = layer_.openDevice(udid, iDeviceLayer::LookupUsbmux);
            if (again) {
                std::lock_guard lock(mutex_);
                device_ = std::move(again);
                retry = true;
            }
        }
        if (!retry) break;
        clock_.sleepSeconds(kRetrySeconds);
        if (Dispatch::isQuitting()) {
            std::lock_guard lock(mutex_);
            device_.reset();
            return;
        }
        // Every retry pauses before this check, so at most 29 handshakes run, with 29 pauses of 4
        // seconds, or 116 seconds in all.
        if (attempt >= kMaxAttempts) break;
    }

    if (code != iDeviceCode::Success) {
        QString title = kRespondTitle;
        // The default message covers any other failure, such as a mux error whose reopen failed.
        QString message = QStringLiteral("Please unlock your iPhone, then click 'Trust' on your iPhone.");
        if (code == iDeviceCode::PairingDialogResponsePending) {
            message = QStringLiteral(
                "Please click Trust on your iPhone (you may need to enter your passcode), then "
                "unplug and reconnect iPhone again.");
        } else if (code == iDeviceCode::UserDeniedPairing) {
            title = QStringLiteral("Connection is not Trusted");
            message =
                QStringLiteral("Please unplug and reconnect your iPhone, then click 'Trust' on your iPhone.");
        } else if (code == iDeviceCode::PasswordProtected) {
            message = QStringLiteral("Please unlock your iPhone, then unplug and reconnect iPhone again.");
        }
        report(title, message);
        std::lock_guard lock(mutex_);
        device_.reset();
        return;
    }

    QVariant values;
    // Only a dictionary at the top level counts. After a failed read hasInfo_ stays false, and
    // getDeviceInfo keeps returning empty.
    const bool read = client && client->getValue(QString(), QString(), &values) == iDeviceCode::Success &&
                      values.typeId() == QMetaType::QVariantMap;
    client.reset();
    bool connected = false;
    {
        std::lock_guard lock(mutex_);
        if (read) {
            info_ = values.toMap();
            hasInfo_ = true;
        }
        // The kept UDID is checked again under the lock before success is reported.
        connected = !udid_.isEmpty() && hasInfo_;
    }
    // A dictionary that cannot be read ends the connection silently; the device stays kept.
    if (read && connected) report(QString(), QString());
}

void method1Controller::report(const QString& title, const QString& message) {
    deviceConnected(title, message);
}

void method1Controller::deviceConnected(const QString& title, const QString& message) {
    // The call waits on the main thread, which keeps the references captured by [&] valid.
    Dispatch::mainSync([&] {
        if (!host_) return;
        if (!title.isEmpty()) {
            host_->method1IDeviceConnectError(title, message);
            host_->hideReloadiDeviceButton();
            return;
        }
        // A device already attached is not started a second time.
        if (host_->isIDeviceAttached()) return;
        host_->setIsIDeviceAttached(true);
        host_->method1IDeviceConnected();
        const Version version = method1ParseVersionString(getDeviceInfo(QStringLiteral("ProductVersion")));
        // A version that cannot be read gives major 0 and also takes the file relay, as does
        // "7.1.2"; "8.0" and later start a backup.
        if (version.major < 8)
            host_->startIDeviceFileRelay();
        else
            host_->startIDeviceBackup();
    });
}

void method1Controller::deviceDisconnected() {
    Dispatch::mainSync([&] {
        if (host_) host_->method1IDeviceRemoved(QStringLiteral("iDevice Disconnected"), QString());
    });
}

QString method1Controller::getDeviceInfo(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (udid_.isEmpty() || !hasInfo_) return {};
    if (key == QLatin1String("UDID")) return QString::fromUtf8(udid_);
    const QVariant value = info_.value(key);
    // Values that are not text, such as numbers or dates, give an empty text.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

method1Controller::Version method1Controller::method1ParseVersionString(const QString& version) {
    Version parsed;
    if (version.isEmpty()) return parsed;
    // Worked example: "15.4" gives 15, 4 and 0. "10.3.1 beta" gives 10, 3 and 1, because each part
    // keeps only its leading integer.
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() > 0) parsed.major = leadingInteger(parts.at(0));
    if (parts.size() > 1) parsed.minor = leadingInteger(parts.at(1));
    if (parts.size() > 2) parsed.patch = leadingInteger(parts.at(2));
    return parsed;
}
