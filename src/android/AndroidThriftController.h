#pragma once

#include "android/LinkPortReservation.h"
#include "android/LinkPorts.h"
#include "android/LinkServerState.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class androidController;
class LinkSocketServer;
class THttpServer;
class QNetworkDatagram;
class QUdpSocket;

// The link controller's companion: holds the four ports, starts the four servers on them and
// owns the datagram connections to the phone with their reply handlers.
//
// The ports are opened together on the main thread before the servers start (reservePorts); each
// server then takes its listening socket and never opens a port itself. The server starts run on
// the controller's two link threads. The datagram operations and the reply handlers run on the
// main thread (the sockets live on its event loop).
class AndroidThriftController {
public:
    enum Server { SocketBinary = 0, SocketCompact = 1, HttpBinary = 2, HttpCompact = 3 };

    // `sockets` opens and closes the servers' listening sockets (a test's may fail chosen ports).
    AndroidThriftController(androidController& owner, const LinkPorts& ports,
                            LinkPortReservation::Sockets sockets = LinkPortReservation::systemSockets());
    ~AndroidThriftController();

    // The TCP port of a server for offset N.
    int portOf(Server server, quint8 thriftPortAddon) const {
        return ports_.tcpBase + int(server) + thriftPortAddon;
    }

    // Opens the four ports of offset `first`, or of another free offset when one of them cannot
    // be opened (LinkPortReservation), before any server starts; main thread. The offset held,
    // or the one tried last when none could be held (the servers then all fail); none once the
    // servers have been stopped. Says on standard output which offset the servers take.
    std::optional<quint8> reservePorts(quint8 first);
    // The ports of the offset tried last that could not be opened (empty when four are held).
    QList<int> unopenedPorts() const;

    // The servers of offset N take their sockets from the ports held for N; for another offset,
    // or when none are held, they fail without opening a port.
    // Socket servers: start in the background and return at once.
    void startServerCommonTraditionalWithThriftPortAddon(quint8 thriftPortAddon);
    void startServerSendTableRowTraditionalWithThriftPortAddon(quint8 thriftPortAddon);
    // HTTP servers: serve on the calling thread; return only when the server cannot start or stops.
    void startServerCommonWithThriftPortAddon(quint8 thriftPortAddon);
    void startServerSendTableRowWithThriftPortAddon(quint8 thriftPortAddon);

    LinkServerState serverState(Server server) const;
    // The connections a server holds open now (0 when it does not run).
    int openConnections(Server server) const;
    // Ends all four servers (the HTTP ones return from their start calls) and waits for the
    // threads of their connections.
    void stopServers();
    // The same in two halves: beginStopServers() stops accepting and ends every connection
    // (its socket shut down, which wakes a blocked read) and returns at once; once the link
    // threads have left the HTTP servers, waitServersStopped() waits for the connections'
    // threads until `deadline` at most, false when one still runs then. No server starts after.
    void beginStopServers();
    bool waitServersStopped(std::chrono::steady_clock::time_point deadline);

    // Datagrams (main thread).
    void broadcastToAdevice_ServerOnlineWithThriftPortAddon(quint8 thriftPortAddon);
    void sendToAdevice_ServerOnlineWithIp(const QString& ip, quint8 thriftPortAddon);
    void sendToAdevice_ServerOfflineWithIp(const QString& ip);

    static QByteArray serverOnlineDatagram(quint8 thriftPortAddon);
    static QByteArray serverOfflineDatagram();

    quint32 DeviceProcessID() const { return deviceProcessID_.load(); }
    quint16 DeviceAppVersion() const { return deviceAppVersion_.load(); }
    // Whether the start-up broadcast still waits for its first answer.
    bool hasBroadcastConnection() const { return broadcastConnection1_ != nullptr; }
    // Where the unicast ServerOnline connection sends (empty before the first).
    QString unicastDestination() const { return unicastDestination_; }

private:
    // One server of the four: the socket servers run on their own threads, serveHttp blocks
    // the calling thread for the server's life.
    void startSocketServer(Server which, const char* label, quint8 thriftPortAddon);
    // The listening socket held for this server at this offset, handed over; -1 when none is.
    // Under serversMutex_.
    int takeListeningSocket(Server which, quint8 thriftPortAddon);
    void serveHttp(Server which, const char* label, quint8 thriftPortAddon);

    void broadcastReply(const QNetworkDatagram& datagram);
    void unicastReply(const QNetworkDatagram& datagram);
    QUdpSocket* openConnection();
    static void closeConnection(QUdpSocket*& connection);

    androidController& owner_;
    LinkPorts ports_;

    mutable std::mutex serversMutex_;
    LinkPortReservation reservation_;
    std::unique_ptr<LinkSocketServer> socketServers_[2];
    std::unique_ptr<THttpServer> httpServers_[2];
    bool stopped_ = false;

    std::atomic<quint32> deviceProcessID_{0};
    std::atomic<quint16> deviceAppVersion_{0};
    QUdpSocket* broadcastConnection1_ = nullptr;
    QUdpSocket* broadcastConnection2_ = nullptr;
    QUdpSocket* broadcastConnection3_ = nullptr;
    QString unicastDestination_;
};
