#pragma once

#include <QString>

#include <optional>

// Where the phone link listens and sends. The defaults are the ports the phone app knows; every
// value can be moved by an environment variable read once at start, so that tests (and several
// test processes at once) can run the link on ports of their own:
//   PAVRONDEL_PORT_BASE             first TCP port before the offset (default 60000)
//   PAVRONDEL_PORT_OFFSET           fixed offset N, 0 to 254, taken as given: its four ports
//                                   or none (default: drawn at start among the free ones,
//                                   LinkPortOffset, and moved when one is taken meanwhile)
//   PAVRONDEL_UDP_SEND_PORT         the phone's datagram port (default 60256)
//   PAVRONDEL_UDP_LISTEN_PORT       our datagram port (default 60257)
//   PAVRONDEL_UDP_BROADCAST_ADDRESS where the start-up announcement goes (default
//                                   255.255.255.255; "off" sends none)
//   PAVRONDEL_LINK_ADDRESS          the local address the servers and the listener bind
//                                   (default 0.0.0.0, every IPv4 address)
// A value that does not parse or is out of range keeps the default.
struct LinkPorts {
    static constexpr int kDefaultTcpBase = 60000;
    static constexpr int kDefaultUdpSendPort = 60256;
    static constexpr int kDefaultUdpListenPort = 60257;

    int tcpBase = kDefaultTcpBase;
    std::optional<int> portOffset;
    int udpSendPort = kDefaultUdpSendPort;
    int udpListenPort = kDefaultUdpListenPort;
    QString broadcastAddress = QStringLiteral("255.255.255.255");  // empty: no broadcast
    QString listenAddress = QStringLiteral("0.0.0.0");

    static LinkPorts fromEnvironment();
};
