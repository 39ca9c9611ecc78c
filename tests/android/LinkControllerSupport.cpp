#include "LinkControllerSupport.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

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

LinkPorts freeLoopbackPorts() {
    LinkPorts ports;
    ports.listenAddress = QStringLiteral("127.0.0.1");
    ports.broadcastAddress = QStringLiteral("127.0.0.1");
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = 20000 + QRandomGenerator::global()->bounded(30000);
        const int offset = QRandomGenerator::global()->bounded(255);
        bool free = true;
        for (int i = 0; i < 4 && free; ++i) free = tcpFree(base + offset + i);
        const int udp = base + offset + 8;
        if (!free || !udpFree(udp) || !udpFree(udp + 1)) continue;
        ports.tcpBase = base;
        ports.portOffset = offset;
        ports.udpSendPort = udp;
        ports.udpListenPort = udp + 1;
        return ports;
    }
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

}  // namespace LinkTest
