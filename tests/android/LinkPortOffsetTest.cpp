// The link's four TCP ports: the offset is drawn among those whose ports are free when the
// program starts, and the ports alert says what could not be opened and what that means.
#include "LinkControllerSupport.h"

#include "android/LinkListener.h"
#include "android/LinkPortOffset.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

bool allServers(const androidController& link, LinkServerState wanted) {
    auto& servers = const_cast<androidController&>(link).androidThriftController();
    for (const auto server : {AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
                              AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact}) {
        if (servers.serverState(server) != wanted) return false;
    }
    return true;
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

// Two of the four ports taken (a fixed offset, as a test's): the alert names them and says that
// phones connect through the others, which do listen.
TEST(LinkPortsAlert, PartlyTakenPortsAreNamedWithoutSayingPhonesCannotConnect) {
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
    EXPECT_EQ(alerts.shown, QList<LinkAlert>{LinkAlert::SomePortsInUse});
    EXPECT_EQ(alerts.subjects.first(), QStringLiteral("%1, %2 (TCP)").arg(base).arg(base + 2));
    EXPECT_FALSE(link.noServerListening());
    auto& servers = link.androidThriftController();
    EXPECT_EQ(servers.serverState(AndroidThriftController::SocketCompact), LinkServerState::Listening);
    EXPECT_EQ(servers.serverState(AndroidThriftController::HttpCompact), LinkServerState::Listening);

    const LinkAlertText text = LinkAlertText::of(LinkAlert::SomePortsInUse, alerts.subjects.first());
    EXPECT_EQ(text.messageText, QStringLiteral("Some Ports Could Not Be Opened"));
    EXPECT_EQ(text.informativeText,
              QStringLiteral("The ports %1, %2 (TCP) could not be opened. Phones still reach this window "
                             "through its other ports.\r\rIf a phone does not find this window, type the "
                             "connection code that Ossmerick shows into the connection guide.")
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
