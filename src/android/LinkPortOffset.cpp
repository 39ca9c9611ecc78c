/*
 * Asks a port test once for each port, then slides a four-port window over the answers. choose and
 * another draw uniformly among the windows whose ports are all free.
 */
#include "android/LinkPortOffset.h"

#include "android/LinkListener.h"

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

QList<quint8> LinkPortOffset::freeOffsets(int tcpBase, const PortFree& isFree) {
    // With base 5000, offsets 0 to 254 need the 258 ports 5000 to 5257.
    constexpr int kPorts = kMaxOffset + 4;
    std::vector<bool> free(kPorts);
    for (int i = 0; i < kPorts; ++i) free[size_t(i)] = isFree(tcpBase + i);
    QList<quint8> offsets;
    for (int offset = 0; offset <= kMaxOffset; ++offset) {
        const auto first = free.begin() + offset;
        if (std::all_of(first, first + 4, [](bool port) { return port; })) offsets << quint8(offset);
    }
    return offsets;
}

quint8 LinkPortOffset::choose(const LinkPorts& ports, const PortFree& isFree) {
    if (ports.portOffset) return quint8(*ports.portOffset);
    const QList<quint8> offsets = freeOffsets(ports.tcpBase, isFree);
    auto* random = QRandomGenerator::global();
    // With no free window the draw covers all 255 offsets, so an offset always comes back.
    if (offsets.isEmpty()) return quint8(random->bounded(kMaxOffset + 1));
    return offsets.at(random->bounded(int(offsets.size())));
}

quint8 LinkPortOffset::choose(const LinkPorts& ports) {
    return choose(ports, systemPortFree(ports.listenAddress));
}

std::optional<quint8> LinkPortOffset::another(int tcpBase, const PortFree& isFree,
                                              const QSet<quint8>& tried) {
    QList<quint8> offsets = freeOffsets(tcpBase, isFree);
    // Offsets already tried are dropped, so a retry never repeats one.
    offsets.removeIf([&tried](quint8 offset) { return tried.contains(offset); });
    if (offsets.isEmpty()) return std::nullopt;
    return offsets.at(QRandomGenerator::global()->bounded(int(offsets.size())));
}

LinkPortOffset::PortFree LinkPortOffset::systemPortFree(const QString& address) {
    // The lambda holds its own copy of the address, so it stays usable after the caller's string
    // is gone.
    return [address](int port) { return LinkListener::canOpen(address, port); };
}
