#pragma once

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

class androidController;
class LinkSocketServer;
class THttpServer;
class QNetworkDatagram;
class QUdpSocket;

// The link controller's companion: starts the four servers and owns the datagram connections
// to the phone with their reply handlers.
//
// The server starts run on the controller's two link threads. The datagram operations and the
// reply handlers run on the main thread (the sockets live on its event loop).
class AndroidThriftController {
public:
    enum Server { SocketBinary = 0, SocketCompact = 1, HttpBinary = 2, HttpCompact = 3 };

    AndroidThriftController(androidController& owner, const LinkPorts& ports);
    ~AndroidThriftController();

    // The TCP port of a server for offset N.
    int portOf(Server server, quint8 thriftPortAddon) const {
        return ports_.tcpBase + int(server) + thriftPortAddon;
    }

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
    void serveHttp(Server which, const char* label, quint8 thriftPortAddon);

    void broadcastReply(const QNetworkDatagram& datagram);
    void unicastReply(const QNetworkDatagram& datagram);
    QUdpSocket* openConnection();
    static void closeConnection(QUdpSocket*& connection);

    androidController& owner_;
    LinkPorts ports_;

    mutable std::mutex serversMutex_;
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
