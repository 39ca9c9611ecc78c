/*
 * Starts the four Thrift servers of the phone link and exchanges announce datagrams with the
 * phone. reservePorts must run first: it holds the listening sockets of one offset, and each start
 * call then takes its socket under serversMutex_ and builds a server whose handler and call
 * admission both forward to androidController. Once beginStopServers sets stopped_, no further
 * server is built and the reserved sockets no server took are released. Up to three QUdpSocket
 * connections are each bound to a system-chosen port, and their reply handlers decode the phone's
 * answer into deviceProcessID_ and deviceAppVersion_.
 */
#include "android/AndroidThriftController.h"

#include "android/LinkSocketServer.h"
#include "android/THttpServer.h"
#include "android/ThriftBackupHandler.h"
#include "android/ThriftBackupProcessor.h"
#include "android/ThriftLinkConfiguration.h"
#include "android/androidController.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

#include <cstdio>

namespace {

// Each server has a handler and a processor of its own; all handlers forward to the controller.
std::shared_ptr<ThriftBackupProcessor> processorFor(androidController& owner) {
    // A new handler and processor are built on every call. The admission lambda captures the
    // controller by reference, so the controller must outlive every server built here.
    return std::make_shared<ThriftBackupProcessor>(
        std::make_shared<ThriftBackupHandler>(owner),
        [&owner](const std::string& method) { return owner.admitCall(method); });
}

// The hosts the servers keep room and time for: the connected phone, a typed code's address.
LinkConnectionLimiter::TrustCheck trustCheckFor(androidController& owner) {
    // The controller is asked on every check rather than once, so the answer follows its current
    // state instead of a copy taken when the server was built.
    return [&owner](const QString& peer) { return owner.isTrustedPeer(peer); };
}

// The hosts the servers never refuse for strangers: those and the accepted phone's last address.
LinkConnectionLimiter::TrustCheck phoneCheckFor(androidController& owner) {
    return [&owner](const QString& peer) { return owner.isPhoneAddress(peer); };
}

void print(const char* line) {
    // The line is flushed at once so that it leaves the buffer now, even when standard output is a
    // pipe and fully buffered.
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void printError(const QString& description) {
    std::printf("Error: %s\n", qPrintable(description));
    std::fflush(stdout);
}

quint32 u32At(const QByteArray& bytes, int offset) {
    // Reads four bytes little-endian. Callers first check that the payload holds at least 8 bytes,
    // which covers the offsets used here; for example, offset 3 reads bytes 3 to 6.
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

quint16 u16At(const QByteArray& bytes, int offset) {
    // The only offset used is 6, which reads bytes 6 and 7, the last two bytes of an 8-byte
    // payload.
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

}  // namespace

AndroidThriftController::AndroidThriftController(androidController& owner, const LinkPorts& ports,
                                                 LinkPortReservation::Sockets sockets)
    : owner_(owner), ports_(ports), reservation_(std::move(sockets)) {}

AndroidThriftController::~AndroidThriftController() {
    // Servers are stopped and waited for without a deadline before the datagram sockets are handed
    // to deleteLater; the server objects themselves are freed afterwards by the member
    // destructors.
    stopServers();
    closeConnection(broadcastConnection1_);
    closeConnection(broadcastConnection2_);
    closeConnection(broadcastConnection3_);
}

// ---- Servers ----

std::optional<quint8> AndroidThriftController::reservePorts(quint8 first) {
    std::lock_guard lock(serversMutex_);
    // After beginStopServers no offset is reserved again, so a late call cannot reopen ports.
    if (stopped_) return std::nullopt;
    const bool held =
        reservation_.reserve(ports_, first, LinkPortOffset::systemPortFree(ports_.listenAddress));
    // The offset is read whether or not the reservation held: on failure it is the offset tried
    // last, and that offset is still returned.
    const quint8 offset = reservation_.offset();
    if (held) {
        std::printf("ThriftPortAddon %d\n", int(offset));
    } else {
        printError(QStringLiteral("no four ports could be opened for the servers"));
    }
    std::fflush(stdout);
    return offset;
}

QList<int> AndroidThriftController::unopenedPorts() const {
    std::lock_guard lock(serversMutex_);
    return reservation_.unopened();
}

int AndroidThriftController::takeListeningSocket(Server which, quint8 thriftPortAddon) {
    // Called under serversMutex_.
    if (reservation_.offset() != thriftPortAddon) return -1;
    // The Server value doubles as the socket index 0 to 3, matching portOf, which adds the same
    // value to tcpBase.
    return reservation_.take(int(which));
}

void AndroidThriftController::startSocketServer(Server which, const char* label, quint8 thriftPortAddon) {
    // The label and port are printed before the lock and the stopped_ check, so the line appears
    // even when no server is then built.
    const int port = portOf(which, thriftPortAddon);
    std::printf("%s %d\n", label, port);
    std::fflush(stdout);
    std::lock_guard lock(serversMutex_);
    if (stopped_) return;
    auto factory = which == SocketBinary ? ThriftLinkConfiguration::binaryProtocolFactory()
                                         : ThriftLinkConfiguration::compactProtocolFactory();
    // socketServers_ is indexed by which directly; this works because SocketBinary and
    // SocketCompact are 0 and 1.
    auto& slot = socketServers_[which];
    slot = std::make_unique<LinkSocketServer>(takeListeningSocket(which, thriftPortAddon),
                                              processorFor(owner_), std::move(factory), trustCheckFor(owner_),
                                              phoneCheckFor(owner_), &LinkPeerMemory::shared());
    // Started while still under the lock, so a concurrent beginStopServers sees either no server
    // or one already started that it can stop.
    slot->start();
}

void AndroidThriftController::serveHttp(Server which, const char* label, quint8 thriftPortAddon) {
    const int port = portOf(which, thriftPortAddon);
    std::printf("%s %d\n", label, port);
    std::fflush(stdout);
    THttpServer* server = nullptr;
    {
        std::lock_guard lock(serversMutex_);
        if (stopped_) return;
        // httpServers_ holds only the two HTTP servers, so the enum is shifted by HttpBinary:
        // HttpBinary maps to 0 and HttpCompact to 1.
        auto& slot = httpServers_[which - HttpBinary];
        slot = std::make_unique<THttpServer>(
            takeListeningSocket(which, thriftPortAddon), QString(), processorFor(owner_),
            which == HttpBinary ? THttpServer::Protocol::Binary : THttpServer::Protocol::Compact,
            trustCheckFor(owner_), phoneCheckFor(owner_), &LinkPeerMemory::shared());
        // A raw pointer is kept so that serve() runs after the lock is released; serving under the
        // lock would block serverState, openConnections and beginStopServers for the server's
        // whole life.
        server = slot.get();
    }
    // The server object outlives serve(): only the destructor frees it, after stopServers().
    server->serve();
}

// The four public starts differ only in their Server slot and printed label. The Traditional ones
// build socket servers and the others HTTP servers.
void AndroidThriftController::startServerCommonTraditionalWithThriftPortAddon(quint8 thriftPortAddon) {
    startSocketServer(SocketBinary, "startServerCommonTraditional", thriftPortAddon);
}

void AndroidThriftController::startServerSendTableRowTraditionalWithThriftPortAddon(quint8 thriftPortAddon) {
    startSocketServer(SocketCompact, "startServerSendTableRowTraditional", thriftPortAddon);
}

void AndroidThriftController::startServerCommonWithThriftPortAddon(quint8 thriftPortAddon) {
    serveHttp(HttpBinary, "startServerCommon", thriftPortAddon);
}

void AndroidThriftController::startServerSendTableRowWithThriftPortAddon(quint8 thriftPortAddon) {
    serveHttp(HttpCompact, "startServerSendTableRow", thriftPortAddon);
}

LinkServerState AndroidThriftController::serverState(Server server) const {
    std::lock_guard lock(serversMutex_);
    // An unbuilt slot reports NotStarted, so the state can be asked before any start or after a
    // start that returned early.
    if (server == SocketBinary || server == SocketCompact) {
        const auto& socket = socketServers_[server];
        return socket ? socket->state() : LinkServerState::NotStarted;
    }
    const auto& http = httpServers_[server - HttpBinary];
    return http ? http->state() : LinkServerState::NotStarted;
}

int AndroidThriftController::openConnections(Server server) const {
    std::lock_guard lock(serversMutex_);
    if (server == SocketBinary || server == SocketCompact) {
        const auto& socket = socketServers_[server];
        return socket ? socket->openConnections() : 0;
    }
    const auto& http = httpServers_[server - HttpBinary];
    return http ? http->openConnections() : 0;
}

void AndroidThriftController::stopServers() {
    // A deadline of time_point::max() makes the wait unbounded, so this returns only once every
    // built server has ended; the returned flag is not needed.
    beginStopServers();
    waitServersStopped(std::chrono::steady_clock::time_point::max());
}

void AndroidThriftController::beginStopServers() {
    std::lock_guard lock(serversMutex_);
    // Set first, under the lock the start paths check, so any start that takes the lock afterwards
    // returns without building a server.
    stopped_ = true;
    // The sockets of servers that never started: no server takes them any more.
    reservation_.release();
    for (auto& server : socketServers_) {
        // Socket servers are only told to begin stopping here, while HTTP servers get stop(),
        // which makes serve() return on the thread running it.
        if (server) server->beginStop();
    }
    for (auto& server : httpServers_) {
        if (server) server->stop();
    }
}

bool AndroidThriftController::waitServersStopped(std::chrono::steady_clock::time_point deadline) {
    // Held while waiting: only the main thread takes it once the servers have started.
    std::lock_guard lock(serversMutex_);
    bool ended = true;
    for (auto& server : socketServers_) {
        // waitStopped is written before && so that it is called for every server even after one
        // has returned false; ended keeps any false.
        if (server) ended = server->waitStopped(deadline) && ended;
    }
    for (auto& server : httpServers_) {
        if (server) ended = server->waitStopped(deadline) && ended;
    }
    return ended;
}

// ---- Datagrams ----

QByteArray AndroidThriftController::serverOnlineDatagram(quint8 thriftPortAddon) {
    // Only the third byte varies: offset 3, for example, gives 01 01 03 01 02 01 01 01.
    const char bytes[8] = {0x01, 0x01, char(thriftPortAddon), 0x01, 0x02, 0x01, 0x01, 0x01};
    return QByteArray(bytes, 8);
}

QByteArray AndroidThriftController::serverOfflineDatagram() {
    const char bytes[8] = {0x01, 0x02, 0x00, 0x00, 0x02, 0x01, 0x01, 0x01};
    return QByteArray(bytes, 8);
}

QUdpSocket* AndroidThriftController::openConnection() {
    // Ownership of the raw socket ends in closeConnection, or here through delete when the bind
    // fails.
    auto* connection = new QUdpSocket();
    // A port of the system's choosing, where the phone's answer comes back.
    if (!connection->bind(QHostAddress(ports_.listenAddress), 0)) {
        printError(connection->errorString());
        delete connection;
        return nullptr;
    }
    return connection;
}

void AndroidThriftController::closeConnection(QUdpSocket*& connection) {
    if (!connection) return;
    connection->close();
    // It may be the socket whose signal is running.
    connection->deleteLater();
    // The member is nulled so it no longer names the socket waiting for deletion; the reply
    // handlers compare against the member and so ignore signals that arrive late.
    connection = nullptr;
}

void AndroidThriftController::broadcastToAdevice_ServerOnlineWithThriftPortAddon(quint8 thriftPortAddon) {
    print("broadcastToAdevice_ServerOnline");
    // With no broadcast address nothing is sent, and the previous broadcast connection is left as
    // it is.
    if (ports_.broadcastAddress.isEmpty()) return;
    // Closing the previous connection first drops any answer still pending to an earlier
    // broadcast.
    closeConnection(broadcastConnection1_);
    broadcastConnection1_ = openConnection();
    if (!broadcastConnection1_) return;
    QUdpSocket* connection = broadcastConnection1_;
    // The socket is its own context object, so the connection is undone when the socket is
    // deleted. The pointer test skips a signal from a socket the member no longer names.
    QObject::connect(connection, &QUdpSocket::readyRead, connection, [this, connection] {
        if (connection != broadcastConnection1_) return;
        broadcastReply(connection->receiveDatagram());
    });
    const qint64 sent =
        connection->writeDatagram(serverOnlineDatagram(thriftPortAddon),
                                  QHostAddress(ports_.broadcastAddress), quint16(ports_.udpSendPort));
    // A failed send is only printed; the connection stays open and hasBroadcastConnection stays
    // true.
    if (sent < 0) printError(connection->errorString());
}

void AndroidThriftController::broadcastReply(const QNetworkDatagram& datagram) {
    const QByteArray payload = datagram.data();
    // A shorter payload is not decoded, but it still ends the wait below.
    if (payload.size() >= 8) {
        const quint8 version = quint8(payload[0]);
        const quint8 type = quint8(payload[1]);
        // Two layouts set the process ID: type 5 with version 1 holds it at byte 3, and type 3
        // with version 2 at byte 2, with the app version at bytes 6 and 7. Other combinations are
        // ignored.
        if (type == 5 && version == 1) {
            deviceProcessID_.store(u32At(payload, 3));
        } else if (type == 3 && version < 2) {
            // Type 3 with a version below 2 passes the sender's address to the controller's alert
            // instead of storing any value.
            owner_.alertOncePerPhone(datagram.senderAddress(), LinkAlert::NeedUpdateAppOnAndroid);
        } else if (type == 3 && version == 2) {
            deviceProcessID_.store(u32At(payload, 2));
            deviceAppVersion_.store(u16At(payload, 6));
            std::printf("broadcastToAdevice_ServerOnline DeviceAppVersion %d\n",
                        int(deviceAppVersion_.load()));
            std::fflush(stdout);
        }
    }
    // Only the first answer to a broadcast is taken.
    closeConnection(broadcastConnection1_);
}

void AndroidThriftController::sendToAdevice_ServerOnlineWithIp(const QString& ip, quint8 thriftPortAddon) {
    print("sendToAdevice_ServerOnline");
    const QHostAddress destination(ip);
    // Only an IPv4 literal passes; a host name or IPv6 text is refused before any socket is opened
    // or closed.
    if (destination.protocol() != QHostAddress::IPv4Protocol) {
        printError(QStringLiteral("invalid phone address"));
        return;
    }
    // The connection follows the phone's current address, so that a corrected connection code or
    // a new phone is answered where it is.
    if (broadcastConnection2_ && unicastDestination_ != ip) closeConnection(broadcastConnection2_);
    // For the same address the open socket is reused, so repeated announcements keep one local
    // port and one set of handlers.
    if (!broadcastConnection2_) {
        broadcastConnection2_ = openConnection();
        if (!broadcastConnection2_) return;
        unicastDestination_ = ip;
        QUdpSocket* connection = broadcastConnection2_;
        QObject::connect(connection, &QUdpSocket::readyRead, connection, [this, connection] {
            // Every queued datagram is drained, unlike in the broadcast handler, and draining
            // stops as soon as the member names another socket.
            while (connection == broadcastConnection2_ && connection->hasPendingDatagrams()) {
                unicastReply(connection->receiveDatagram());
            }
        });
        QObject::connect(connection, &QUdpSocket::errorOccurred, connection,
                         [connection] { printError(connection->errorString()); });
    }
    const qint64 sent = broadcastConnection2_->writeDatagram(serverOnlineDatagram(thriftPortAddon),
                                                             destination, quint16(ports_.udpSendPort));
    if (sent < 0) printError(broadcastConnection2_->errorString());
}

void AndroidThriftController::unicastReply(const QNetworkDatagram& datagram) {
    const QByteArray payload = datagram.data();
    // Unlike broadcastReply, a short payload is reported, and the connection stays open for later
    // answers.
    if (payload.size() < 8) {
        print("response.count < 8");
        return;
    }
    const quint8 version = quint8(payload[0]);
    const quint8 type = quint8(payload[1]);
    if (type == 5 && version == 1) {
        deviceProcessID_.store(u32At(payload, 3));
    } else if (type == 3 && version < 2) {
        owner_.alertOncePerPhone(datagram.senderAddress(), LinkAlert::NeedUpdateAppOnAndroid);
    } else if (type == 3 && version == 2) {
        // Same layouts as broadcastReply; this path also prints the process ID.
        deviceProcessID_.store(u32At(payload, 2));
        std::printf("sendToAdevice_ServerOnline DeviceProcessID %d\n", int(deviceProcessID_.load()));
        deviceAppVersion_.store(u16At(payload, 6));
        std::printf("sendToAdevice_ServerOnline DeviceAppVersion %d\n", int(deviceAppVersion_.load()));
        std::fflush(stdout);
    }
}

void AndroidThriftController::sendToAdevice_ServerOfflineWithIp(const QString& ip) {
    print("sendToAdevice_ServerOffline");
    // Each call opens a new socket, sends one datagram and closes it again, so no reply is ever
    // read; an earlier socket left open is closed first.
    closeConnection(broadcastConnection3_);
    const QHostAddress destination(ip);
    if (destination.protocol() != QHostAddress::IPv4Protocol) {
        printError(QStringLiteral("invalid phone address"));
        return;
    }
    broadcastConnection3_ = openConnection();
    if (!broadcastConnection3_) return;
    if (broadcastConnection3_->writeDatagram(serverOfflineDatagram(), destination,
                                             quint16(ports_.udpSendPort)) < 0) {
        printError(broadcastConnection3_->errorString());
    }
    closeConnection(broadcastConnection3_);
}
