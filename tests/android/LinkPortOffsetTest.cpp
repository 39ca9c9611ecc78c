// The link's four TCP ports: the offset is drawn among those whose ports are free when the
// program starts, the link holds all four or none, and the ports alert says what could not be
// opened and what that means.
#include "LinkControllerSupport.h"

#include "android/LinkListener.h"
#include "android/LinkPortOffset.h"
#include "android/LinkPortReservation.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QSet>
#include <QTcpServer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace LinkTest;
using namespace std::chrono_literals;

namespace {

constexpr int kPorts = LinkPortOffset::kMaxOffset + 4;

// A port held the way another program's connection holds one: a socket bound to it without
// address reuse and connected to a listener elsewhere.
class HeldByConnection {
public:
    HeldByConnection(int localPort, int remotePort) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(quint16(localPort));
        ::inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
        sockaddr_in remote = local;
        remote.sin_port = htons(quint16(remotePort));
        connected_ = ::bind(descriptor_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(descriptor_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~HeldByConnection() { ::close(descriptor_); }
    bool connected() const { return connected_; }

private:
    int descriptor_ = -1;
    bool connected_ = false;
};

// The offsets 0 to 254 but those whose four ports include one of `taken` (relative to the base).
QList<quint8> offsetsAvoiding(const QSet<int>& taken) {
    QList<quint8> offsets;
    for (int offset = 0; offset <= LinkPortOffset::kMaxOffset; ++offset) {
        bool free = true;
        for (int i = 0; i < 4; ++i) free = free && !taken.contains(offset + i);
        if (free) offsets << quint8(offset);
    }
    return offsets;
}

constexpr AndroidThriftController::Server kServers[] = {
    AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
    AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact};

bool allServers(const androidController& link, LinkServerState wanted) {
    auto& servers = const_cast<androidController&>(link).androidThriftController();
    return std::all_of(std::begin(kServers), std::end(kServers),
                       [&](auto server) { return servers.serverState(server) == wanted; });
}

bool anyServer(const androidController& link, LinkServerState wanted) {
    auto& servers = const_cast<androidController&>(link).androidThriftController();
    return std::any_of(std::begin(kServers), std::end(kServers),
                       [&](auto server) { return servers.serverState(server) == wanted; });
}

}  // namespace

TEST(LinkPortOffset, OnlyOffsetsWhoseFourPortsAreFreeAreDrawn) {
    QSet<int> everyFourthButAGap;
    for (int port = 3; port < kPorts; port += 4)
        if (port != 103) everyFourthButAGap << port;
    const struct {
        const char* name;
        QSet<int> taken;
        QList<quint8> expected;
    } cases[] = {
        {"two ports held", {5, 100}, offsetsAvoiding({5, 100})},
        {"the first port", {0}, offsetsAvoiding({0})},
        {"the last port", {kPorts - 1}, offsetsAvoiding({kPorts - 1})},
        {"one gap of seven ports", everyFourthButAGap, {100, 101, 102, 103}},
    };
    ASSERT_EQ(cases[0].expected.size(), 255 - 8);
    ASSERT_EQ(cases[2].expected.last(), 253);
    LinkPorts ports;
    ports.tcpBase = 41000;
    for (const auto& c : cases) {
        int asked = 0;
        const auto isFree = [&](int port) {
            ++asked;
            return !c.taken.contains(port - ports.tcpBase);
        };
        EXPECT_EQ(LinkPortOffset::freeOffsets(ports.tcpBase, isFree), c.expected) << c.name;
        EXPECT_EQ(asked, kPorts) << c.name;
        // Drawn uniformly among them: every free offset comes up, no other ever does.
        QSet<quint8> drawn;
        for (int i = 0; i < 5000; ++i) drawn << LinkPortOffset::choose(ports, isFree);
        EXPECT_EQ(drawn, QSet<quint8>(c.expected.cbegin(), c.expected.cend())) << c.name;
    }
}

TEST(LinkPortOffset, AFixedOffsetStaysAndWithNoFreeOffsetAnyIsDrawn) {
    LinkPorts ports;
    ports.portOffset = 17;
    int asked = 0;
    const auto nothingFree = [&](int) {
        ++asked;
        return false;
    };
    // The environment's offset is the test's own: taken or not, it stays, and nothing is probed.
    EXPECT_EQ(LinkPortOffset::choose(ports, nothingFree), 17);
    EXPECT_EQ(asked, 0);

    ports.portOffset.reset();
    QSet<quint8> drawn;
    for (int i = 0; i < 1000; ++i) drawn << LinkPortOffset::choose(ports, nothingFree);
    EXPECT_GT(drawn.size(), 100);
    EXPECT_LE(*std::max_element(drawn.cbegin(), drawn.cend()), LinkPortOffset::kMaxOffset);
}

TEST(LinkPortOffset, TheLinkAvoidsPortsHeldByListenersAndConnections) {
    LinkPorts ports = freeLoopbackPorts(PortDraw::ByLink);
    ports.broadcastAddress.clear();
    ports.portOffset.reset();
    const int base = ports.tcpBase;
    QTcpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost));
    // Every fourth port is held but for a gap of seven: only offsets 100 to 103 have four free
    // ports. One of them is held by a connection, as the system's outgoing connections hold
    // ports of this range.
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    std::unique_ptr<HeldByConnection> connection;
    for (int port = 3; port < kPorts; port += 4) {
        if (port == 103) continue;
        if (port == 99) {
            connection = std::make_unique<HeldByConnection>(base + port, elsewhere.serverPort());
            continue;
        }
        listeners.push_back(std::make_unique<QTcpServer>());
        listeners.back()->listen(QHostAddress::LocalHost, quint16(base + port));  // held either way
    }
    ASSERT_TRUE(connection->connected());
    EXPECT_FALSE(LinkListener::canOpen(ports.listenAddress, base + 99));
    EXPECT_FALSE(LinkListener::canOpen(ports.listenAddress, base + 3));
    EXPECT_TRUE(LinkListener::canOpen(ports.listenAddress, base + 103 - 3));

    androidController link(ports);
    EXPECT_GE(link.FThriftPortAddon(), 100);
    EXPECT_LE(link.FThriftPortAddon(), 103);
    RecordingAlerts alerts;
    link.setAlertPresenter(&alerts);
    link.startListenDevice();
    EXPECT_TRUE(waitUntil([&] { return allServers(link, LinkServerState::Listening); }));
    waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(alerts.shown.isEmpty());
    link.stopServers();
}

// Another program takes a port of the drawn offset before the servers start (as when two copies
// start side by side): the link moves to another offset, holds all four ports there and
// announces that one.
TEST(LinkPortOffset, APortTakenAfterTheDrawMovesTheLinkToAnotherOffset) {
    LinkPorts ports = freeLoopbackPorts(PortDraw::ByLink);
    ports.portOffset.reset();
    QUdpSocket phone;
    ASSERT_TRUE(phone.bind(QHostAddress::LocalHost, quint16(ports.udpSendPort)));
    androidController link(ports);
    const int drawn = link.FThriftPortAddon();
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost,
                                quint16(ports.tcpBase + drawn + AndroidThriftController::HttpBinary)));
    RecordingAlerts alerts;
    link.setAlertPresenter(&alerts);
    link.startListenDevice();
    ASSERT_TRUE(waitUntil([&] { return !anyServer(link, LinkServerState::NotStarted); }));
    EXPECT_TRUE(allServers(link, LinkServerState::Listening));
    EXPECT_NE(link.FThriftPortAddon(), drawn);
    ASSERT_TRUE(waitUntil([&] { return phone.hasPendingDatagrams(); }));
    EXPECT_EQ(phone.receiveDatagram().data(),
              AndroidThriftController::serverOnlineDatagram(link.FThriftPortAddon()));
    waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(alerts.shown.isEmpty());
    link.stopServers();
}

// The link's own opening of its four ports, failed where a test says: one port of the first
// offset tried moves the link to another offset, which all four servers listen on and the
// datagrams announce; a port of every offset tried leaves no server listening, and the window
// says that phones cannot connect.
TEST(LinkPortOffset, TheServersListenOnFourPortsOfTheOffsetAnnouncedOrNone) {
    const struct {
        const char* name;
        // Whether the port is refused, given the first port the link opened.
        std::function<bool(int port, int firstOpened)> refused;
        bool listening;
    } cases[] = {
        {"a port of the first offset", [](int port, int first) { return port == first + 2; }, true},
        {"a port of every offset", [](int port, int) { return port % 4 == 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkPorts ports = freeLoopbackPorts(PortDraw::ByLink);
        ports.portOffset.reset();
        QUdpSocket phone;
        ASSERT_TRUE(phone.bind(QHostAddress::LocalHost, quint16(ports.udpSendPort)));
        auto opened = std::make_shared<QList<int>>();  // every port opened, on the main thread
        LinkPortReservation::Sockets sockets = LinkPortReservation::systemSockets();
        const auto open = sockets.open;
        sockets.open = [open, opened, refused = c.refused](const QString& address, int port) {
            *opened << port;
            return refused(port, opened->first()) ? -1 : open(address, port);
        };
        androidController link(ports, sockets);
        const int drawn = link.FThriftPortAddon();
        RecordingAlerts alerts;
        link.setAlertPresenter(&alerts);
        link.startListenDevice();
        ASSERT_TRUE(waitUntil([&] { return !anyServer(link, LinkServerState::NotStarted); }));
        ASSERT_FALSE(opened->isEmpty());
        EXPECT_EQ(opened->first(), ports.tcpBase + drawn);
        const int offset = link.FThriftPortAddon();
        const int base = ports.tcpBase + offset;
        if (c.listening) {
            EXPECT_TRUE(allServers(link, LinkServerState::Listening));
            EXPECT_NE(offset, drawn);
            // The servers hold the ports of the offset the phone is told.
            for (int server = 0; server < 4; ++server)
                EXPECT_FALSE(LinkListener::canOpen(ports.listenAddress, base + server)) << server;
            ASSERT_TRUE(waitUntil([&] { return phone.hasPendingDatagrams(); }));
            EXPECT_EQ(phone.receiveDatagram().data(), AndroidThriftController::serverOnlineDatagram(offset));
            waitUntil([] { return false; }, 300ms);
            EXPECT_TRUE(alerts.shown.isEmpty());
        } else {
            // No server opens a port of its own: the ports themselves are free.
            EXPECT_TRUE(allServers(link, LinkServerState::Failed));
            EXPECT_EQ(opened->size(), LinkPortReservation::kMaxTries * 4);
            for (int server = 0; server < 4; ++server)
                EXPECT_TRUE(LinkListener::canOpen(ports.listenAddress, base + server)) << server;
            ASSERT_TRUE(waitUntil([&] { return !alerts.shown.isEmpty(); }));
            EXPECT_EQ(alerts.shown, QList<LinkAlert>{LinkAlert::PortsInUse});
            // The one port of the offset tried last that was refused.
            const int refused =
                *std::find_if(opened->cend() - 4, opened->cend(), [](int port) { return port % 4 == 1; });
            EXPECT_EQ(alerts.subjects.first(), QStringLiteral("%1 (TCP)").arg(refused));
            EXPECT_TRUE(link.noServerListening());
            // Nor is a phone told an offset whose ports whatever holds them would answer: not at
            // the start, nor when it asks.
            link.setFDeviceIP(QStringLiteral("127.0.0.1"));
            link.sendToAdevice(true);
            waitUntil([] { return false; }, 300ms);
            EXPECT_FALSE(phone.hasPendingDatagrams());
        }
        link.stopServers();
    }
}

// Two of the four ports taken (a fixed offset, as a test's, is tried alone): the link holds none
// of them, never the other two, and the alert names the two taken and says that phones cannot
// connect.
TEST(LinkPortsAlert, PartlyTakenPortsOfAFixedOffsetLeaveNoServerListening) {
    LinkPorts ports = freeLoopbackPorts();
    ports.broadcastAddress.clear();
    const int base = ports.tcpBase + *ports.portOffset;
    QTcpServer squatter, elsewhere;
    ASSERT_TRUE(
        squatter.listen(QHostAddress::LocalHost, quint16(base + AndroidThriftController::SocketBinary)));
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost));
    HeldByConnection connection(base + AndroidThriftController::HttpBinary, elsewhere.serverPort());
    ASSERT_TRUE(connection.connected());

    androidController link(ports);
    EXPECT_EQ(link.FThriftPortAddon(), *ports.portOffset);
    RecordingAlerts alerts;
    link.setAlertPresenter(&alerts);
    link.startListenDevice();
    ASSERT_TRUE(waitUntil([&] { return !alerts.shown.isEmpty(); }));
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(alerts.shown, QList<LinkAlert>{LinkAlert::PortsInUse});
    EXPECT_EQ(alerts.subjects.first(), QStringLiteral("%1, %2 (TCP)").arg(base).arg(base + 2));
    EXPECT_TRUE(link.noServerListening());
    EXPECT_TRUE(allServers(link, LinkServerState::Failed));
    EXPECT_EQ(link.FThriftPortAddon(), *ports.portOffset);
    // The two free ports were let go again.
    EXPECT_TRUE(LinkListener::canOpen(ports.listenAddress, base + AndroidThriftController::SocketCompact));
    EXPECT_TRUE(LinkListener::canOpen(ports.listenAddress, base + AndroidThriftController::HttpCompact));

    const LinkAlertText text = LinkAlertText::of(LinkAlert::PortsInUse, alerts.subjects.first());
    EXPECT_EQ(text.messageText, QStringLiteral("Phones Cannot Connect"));
    EXPECT_EQ(text.informativeText,
              QStringLiteral("The ports %1, %2 (TCP) could not be opened, so no phone can reach this window. "
                             "Another program may be using them (another copy of Pavrondel, perhaps): close "
                             "it, then start Pavrondel again.")
                  .arg(base)
                  .arg(base + 2));
    EXPECT_EQ(text.buttons, QStringList{"Ok"});
    link.stopServers();
}

// A second copy of the program draws an offset of its own: its servers all listen, and only the
// datagram port, which the first copy holds, is named.
TEST(LinkPortsAlert, ASecondCopyTakesOtherPortsAndNamesOnlyTheDatagramPort) {
    LinkPorts ports = freeLoopbackPorts(PortDraw::ByLink);
    ports.broadcastAddress.clear();
    androidController first(ports);
    first.startListenDevice();
    ASSERT_TRUE(waitUntil([&] { return allServers(first, LinkServerState::Listening); }));

    ports.portOffset.reset();
    androidController second(ports);
    EXPECT_GE(std::abs(int(second.FThriftPortAddon()) - int(first.FThriftPortAddon())), 4);
    RecordingAlerts alerts;
    second.setAlertPresenter(&alerts);
    second.startListenDevice();
    ASSERT_TRUE(waitUntil([&] { return !alerts.shown.isEmpty(); }));
    EXPECT_TRUE(allServers(second, LinkServerState::Listening));
    EXPECT_EQ(alerts.shown, QList<LinkAlert>{LinkAlert::SomePortsInUse});
    EXPECT_EQ(alerts.subjects.first(), QStringLiteral("%1 (UDP)").arg(ports.udpListenPort));
    second.stopServers();
    first.stopServers();
}
