/*
 * Builds LinkPorts from environment variables. It starts from a default LinkPorts and overrides
 * each field only when its variable parses and lies in range.
 */
#include "android/LinkPorts.h"

#include <QByteArray>
#include <QHostAddress>

namespace {

std::optional<int> number(const char* name, int lowest, int highest) {
    bool ok = false;
    // Surrounding whitespace is ignored; a missing, non-numeric or out-of-range value gives none,
    // so the default stays.
    const int value = qEnvironmentVariable(name).trimmed().toInt(&ok);
    if (!ok || value < lowest || value > highest) return std::nullopt;
    return value;
}

bool isIPv4(const QString& text) {
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QHostAddress::IPv4Protocol;
}

}  // namespace

// A base of at most 65278 keeps the last port of offset 254, base + 257, within 65535.
LinkPorts LinkPorts::fromEnvironment() {
    LinkPorts ports;
    // The four servers sit at base + 0..3 + N with N up to 254.
    if (auto base = number("PAVRONDEL_PORT_BASE", 1024, 65535 - 257)) ports.tcpBase = *base;
    // An unset or invalid value leaves portOffset empty, so the offset is drawn instead.
    ports.portOffset = number("PAVRONDEL_PORT_OFFSET", 0, 254);
    if (auto port = number("PAVRONDEL_UDP_SEND_PORT", 1, 65535)) ports.udpSendPort = *port;
    if (auto port = number("PAVRONDEL_UDP_LISTEN_PORT", 1, 65535)) ports.udpListenPort = *port;
    const QString broadcast = qEnvironmentVariable("PAVRONDEL_UDP_BROADCAST_ADDRESS").trimmed();
    // The word off empties the broadcast address; text that is no IPv4 address keeps the default.
    if (broadcast == QLatin1String("off")) {
        ports.broadcastAddress.clear();
    } else if (isIPv4(broadcast)) {
        ports.broadcastAddress = broadcast;
    }
    const QString listen = qEnvironmentVariable("PAVRONDEL_LINK_ADDRESS").trimmed();
    // Only an IPv4 address is taken, as listenOn binds IPv4.
    if (isIPv4(listen)) ports.listenAddress = listen;
    return ports;
}
