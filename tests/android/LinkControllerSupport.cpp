#include "LinkControllerSupport.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>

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
