#include "android/LinkPeer.h"

#include <QHostAddress>

namespace {
thread_local QString t_current;
}

QString LinkPeer::current() { return t_current; }

QString LinkPeer::normalised(const QString& address) {
    QHostAddress host;
    if (!host.setAddress(address.trimmed())) return QString();
    bool isV4 = false;
    const quint32 v4 = host.toIPv4Address(&isV4);
    if (isV4) return QHostAddress(v4).toString();
    host.setScopeId(QString());
    return host.toString();
}

LinkPeer::Scope::Scope(const QString& address) : previous_(t_current) { t_current = normalised(address); }

LinkPeer::Scope::~Scope() { t_current = previous_; }
