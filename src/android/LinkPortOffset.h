#pragma once

#include "android/LinkPorts.h"

#include <QList>
#include <QtGlobal>

#include <functional>

// The offset N of the link's four TCP ports (base + N to base + N + 3), chosen once when the
// program starts. A fixed offset (PAVRONDEL_PORT_OFFSET) stays as given. Otherwise N is drawn
// uniformly among the offsets whose four ports can be opened at that moment: the ports lie inside
// the system's usual range for outgoing connections, and a port some other program's connection
// holds would cost the phone a server. When no offset has four free ports, N is drawn among all
// of them (the ports alert then names what could not be opened). The phone learns N from the
// discovery datagrams, so nothing else depends on the choice.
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
};
