#include "LinkControllerSupport.h"

#include "android/LinkPortOffset.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace LinkTest {

namespace {

bool tcpFree(int port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

bool udpFree(int port) {
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, quint16(port));
}

// Test ports are drawn in blocks of this many; a block is reserved by a name of its own in the
// system's abstract socket space, which goes with the process that holds it, however it ends.
constexpr int kBlock = 16;
constexpr int kLowest = 20000;

// The ports below the system's range for outgoing connections (whose local ports could take
// a test's port between its look and its use), from kLowest on, as a half-open range.
std::pair<int, int> drawRange() {
    int low = 32768, high = 60999;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
        if (bounds.size() == 2) {
            low = bounds[0].toInt();
            high = bounds[1].toInt();
        }
    }
    if (low - kLowest >= 4096) return {kLowest, low};
    return {std::max(high + 1, kLowest), 65536};
}

// One block's reservation: -1 when another process holds it.
int reserveBlock(int block) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = "pavrondel-test-ports-" + QByteArray::number(block);
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The blocks of ports first .. last (inclusive) for this process, or nothing when another
// process holds one of them.
std::vector<int> reserve(int first, int last) {
    std::vector<int> held;
    for (int block = first / kBlock; block <= last / kBlock; ++block) {
        const int fd = reserveBlock(block);
        if (fd < 0) {
            for (const int taken : held) ::close(taken);
            return {};
        }
        held.push_back(fd);
    }
    return held;
}

// The reservations of this process. A test uses a few sets of ports at a time; the oldest go
// once there are many (a process that runs a test many times over).
void keep(std::vector<int> reservation) {
    static std::mutex mutex;
    static std::deque<std::vector<int>> kept;
    std::lock_guard lock(mutex);
    kept.push_back(std::move(reservation));
    while (kept.size() > 16) {
        for (const int fd : kept.front()) ::close(fd);
        kept.pop_front();
    }
}

}  // namespace

int connectFrom(const char* source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // The port is chosen at connect time, with the destination known: quick for thousands.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

LinkPorts freeLoopbackPorts(PortDraw draw) {
    LinkPorts ports;
    ports.listenAddress = QStringLiteral("127.0.0.1");
    ports.broadcastAddress = QStringLiteral("127.0.0.1");
    const auto [low, high] = drawRange();
    // The link's four TCP ports at base + offset and its two datagram ports 8 above them; when
    // the link draws the offset, the TCP ports of every offset.
    const int span = draw == PortDraw::ByLink ? LinkPortOffset::kMaxOffset + 10 : 10;
    const int blocks = (high - low - span) / kBlock;
    for (int attempt = 0; attempt < 500 && blocks > 0; ++attempt) {
        const int offset = QRandomGenerator::global()->bounded(LinkPortOffset::kMaxOffset + 1);
        const int start = low + kBlock * QRandomGenerator::global()->bounded(blocks);
        const int base = draw == PortDraw::ByLink ? start : start - offset;
        const int udp = base + offset + 8;
        std::vector<int> reservation = reserve(start, start + span - 1);
        if (reservation.empty()) continue;
        bool free = udpFree(udp) && udpFree(udp + 1);
        for (int port = start; free && port < start + span; ++port)
            free = port == udp || port == udp + 1 || tcpFree(port);
        if (!free) {
            for (const int fd : reservation) ::close(fd);
            continue;
        }
        keep(std::move(reservation));
        ports.tcpBase = base;
        ports.portOffset = offset;
        ports.udpSendPort = udp;
        ports.udpListenPort = udp + 1;
        return ports;
    }
    std::fprintf(stderr, "no free loopback ports for the link\n");
    return ports;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QProcessEnvironment windowToolEnvironment(const QString& home, const LinkPorts& ports) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("PAVRONDEL_PORT_BASE"), QString::number(ports.tcpBase));
    environment.insert(QStringLiteral("PAVRONDEL_PORT_OFFSET"), QString::number(ports.portOffset.value_or(0)));
    environment.insert(QStringLiteral("PAVRONDEL_UDP_SEND_PORT"), QString::number(ports.udpSendPort));
    environment.insert(QStringLiteral("PAVRONDEL_UDP_LISTEN_PORT"), QString::number(ports.udpListenPort));
    environment.insert(QStringLiteral("PAVRONDEL_UDP_BROADCAST_ADDRESS"), QStringLiteral("off"));
    environment.insert(QStringLiteral("PAVRONDEL_LINK_ADDRESS"), QStringLiteral("127.0.0.1"));
    return environment;
}

}  // namespace LinkTest
