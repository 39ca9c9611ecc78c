#pragma once

#include "android/LinkPorts.h"

#include <QList>
#include <QSet>
#include <QtGlobal>

#include <functional>
#include <optional>

// The offset N of the link's four TCP ports (base + N to base + N + 3), chosen when the program
// starts. A fixed offset (PAVRONDEL_PORT_OFFSET) stays as given. Otherwise N is drawn uniformly
// among the offsets whose four ports can be opened at that moment: the ports lie inside the
// system's usual range for outgoing connections, and a port some other program's connection holds
// would cost the phone a server. When no offset has four free ports, N is drawn among all of them
// (the ports alert then names what could not be opened). The choice is the first offset the link
// tries to hold (LinkPortReservation); a port taken meanwhile makes it draw another (another()).
// The phone learns N from the discovery datagrams, so nothing else depends on the choice.
class LinkPortOffset {
public:
    static constexpr int kMaxOffset = 254;  // 255 offsets: the ports of 254 end at base + 257
    using PortFree = std::function<bool(int port)>;

    // The offsets, in increasing order, whose four ports are all free by isFree (asked once
    // for each of the ports base to base + 257).
    static QList<quint8> freeOffsets(int tcpBase, const PortFree& isFree);
    // The offset for these ports: the fixed one, or one drawn as above.
    static quint8 choose(const LinkPorts& ports, const PortFree& isFree);
    // The same, asking the system whether the servers could listen on each port.
    static quint8 choose(const LinkPorts& ports);
    // An offset drawn uniformly among the free ones by isFree that are not in `tried`; none
    // when there is no such offset.
    static std::optional<quint8> another(int tcpBase, const PortFree& isFree, const QSet<quint8>& tried);
    // Whether the servers could listen on this port of the link's address right now.
    static PortFree systemPortFree(const QString& address);
};
