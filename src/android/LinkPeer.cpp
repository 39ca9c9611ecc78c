/*
 * Keeps the peer address and connection of the call being served for each thread. Each Scope swaps
 * them in and puts the previous ones back when it ends, so nested scopes unwind in order.
 */
#include "android/LinkPeer.h"

#include "android/LinkConnection.h"

#include <QHostAddress>

namespace {
thread_local QString t_current;
thread_local LinkConnection* t_connection = nullptr;
}  // namespace

QString LinkPeer::current() { return t_current; }

LinkConnection* LinkPeer::connection() { return t_connection; }

QString LinkPeer::normalised(const QString& address) {
    QHostAddress host;
    if (!host.setAddress(address.trimmed())) return QString();
    bool isV4 = false;
    const quint32 v4 = host.toIPv4Address(&isV4);
    if (isV4) return QHostAddress(v4).toString();
    // Drops a zone, so fe80::1%wlan0 becomes fe80::1.
    host.setScopeId(QString());
    return host.toString();
}

LinkPeer::Scope::Scope(const QString& address, int descriptor)
    : previous_(t_current), previousConnection_(t_connection) {
    t_current = normalised(address);
    // A nested scope for the same address reuses the outer connection; otherwise this scope
    // creates one and owns it.
    if (!t_connection || t_connection->peer() != t_current) {
        own_ = std::make_unique<LinkConnection>(t_current, descriptor);
        t_connection = own_.get();
    }
}

// own_ is destroyed only after this body, so the thread stops pointing at it before it goes.
LinkPeer::Scope::~Scope() {
    t_current = previous_;
    t_connection = previousConnection_;
}
