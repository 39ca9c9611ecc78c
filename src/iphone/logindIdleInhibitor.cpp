/*
 * Takes and drops the idle inhibitor lock. The lock lives as long as the descriptor that logind
 * returns is held in lock_, and assigning an empty descriptor drops it.
 */
#include "iphone/logindIdleInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
}  // namespace

bool logindIdleInhibitor::take(const QString& why) {
    // Letting go of any lock held before means a second take never holds two locks.
    release();
    QDBusConnection bus = QDBusConnection::systemBus();
    // A missing system bus, bus interface or logind returns false before any call, so the
    // sandboxed case costs no timeout.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode; "block" holds off idle until the descriptor is
    // closed.
    call << QStringLiteral("idle") << QStringLiteral("Pavrondel") << why << QStringLiteral("block");
    // A plain message call: usable from the backup threads, with no introspection behind it.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 5000);
    // Waits at most 5000 ms. A failed reply or an invalid descriptor leaves no lock held.
    if (!reply.isValid() || !reply.value().isValid()) return false;
    std::lock_guard lock(mutex_);
    lock_ = reply.value();
    return true;
}

void logindIdleInhibitor::release() {
    std::lock_guard lock(mutex_);
    lock_ = QDBusUnixFileDescriptor();
}

bool logindIdleInhibitor::isHeld() const {
    std::lock_guard lock(mutex_);
    return lock_.isValid();
}
