/*
 * Runs the phone link's four Thrift servers (socket and HTTP, each with binary and compact
 * protocols) on loopback, with the test playing the phone. The fixture builds an androidController
 * on free loopback ports, calls acceptAhead for the test phones, and attaches recording alerts,
 * views and a transfer. Each test starts the servers and waits until all four have either listened
 * or failed. It then talks to them through PhoneClient, plain HTTP or UDP datagrams. The tests
 * cover the announcement answer and handshake replies per client version, HTTP status codes,
 * all-or-nothing port binding, refusing transfers from an address that did not shake hands, and
 * running calls one at a time across servers.
 */
#include "LinkControllerSupport.h"

#include "android/LinkListener.h"
#include "android/ThriftBackupClient.h"
#include "android/ThriftLinkConfiguration.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/THttpClient.h>
#include <thrift/transport/TSocket.h>

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace LinkTest;
using namespace apache::thrift;
using Server = AndroidThriftController::Server;

namespace {

// Every test that covers all servers loops over this list. The taken-port test adds HttpBinary to
// the base port, so each enumerator also acts as that server's port offset.
const Server kServers[] = {AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
                           AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact};

// A TCP connection to 127.0.0.1 made from the given loopback address, so that a test can be
// another host.
std::shared_ptr<transport::TSocket> socketFrom(const char* source, int port) {
    // The local address is bound with port 0, so the kernel picks the source port. EXPECT rather
    // than ASSERT is used because gtest's ASSERT macros need a void function.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
    // TSocket takes over the already connected descriptor instead of connecting again.
    return std::make_shared<transport::TSocket>(fd, ThriftLinkConfiguration::shared());
}

// The simulated phone's service client on one of the four servers, with bounded waits.
struct PhoneClient {
    std::shared_ptr<transport::TTransport> transport;
    std::unique_ptr<ThriftBackupClient> client;

    PhoneClient(Server server, int port, const char* source = nullptr) {
        auto socket = source ? socketFrom(source, port)
                             : std::make_shared<transport::TSocket>("127.0.0.1", port,
                                                                    ThriftLinkConfiguration::shared());
        // These are milliseconds, so a server that never answers fails the call instead of hanging
        // the test.
        socket->setConnTimeout(3000);
        socket->setRecvTimeout(5000);
        socket->setSendTimeout(5000);
        // HTTP servers get THttpClient, which sends each call as a POST to "/". Socket servers get
        // a buffered transport over the raw stream.
        if (server == AndroidThriftController::HttpBinary || server == AndroidThriftController::HttpCompact) {
            transport = std::make_shared<transport::THttpClient>(socket, "127.0.0.1", "/",
                                                                 ThriftLinkConfiguration::shared());
        } else {
            transport =
                std::make_shared<transport::TBufferedTransport>(socket, ThriftLinkConfiguration::shared());
        }
        // A socket from socketFrom is already connected, so open runs only for the one that is not
        // yet open.
        if (!transport->isOpen()) transport->open();
        const bool binary =
            server == AndroidThriftController::SocketBinary || server == AndroidThriftController::HttpBinary;
        client = std::make_unique<ThriftBackupClient>(
            binary ? ThriftLinkConfiguration::binaryProtocol(transport)
                   : ThriftLinkConfiguration::compactProtocol(transport));
    }
};

// Each test gets fresh ports and a fresh controller.
struct ServersFixture : ::testing::Test {
    LinkPorts ports = freeLoopbackPorts();
    std::unique_ptr<androidController> controller;
    RecordingAlerts alerts;
    RecordingViews views;
    std::shared_ptr<RecordingTransfer> transfer = std::make_shared<RecordingTransfer>();

    void SetUp() override {
        // Clears the shared new-connection alert option before the controller is built, so a value
        // left in the singleton does not change which alerts appear.
        commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
        controller = std::make_unique<androidController>(ports);
        // The phones of these tests were accepted before.
        acceptAhead(*controller);
        acceptAhead(*controller, {{"MODEL", "Pixel 8"}});
        controller->setAlertPresenter(&alerts);
        controller->setViews(&views);
        controller->setTransfer(transfer);
    }
    // Destroys the controller first: members go in reverse order, which would otherwise free the
    // alerts and views it holds pointers to before the controller itself.
    void TearDown() override { controller.reset(); }

    // The port depends on the offset the controller settled on, so ask only after waitForServers.
    int port(Server server) const {
        return controller->androidThriftController().portOf(server, controller->FThriftPortAddon());
    }
    LinkServerState state(Server server) const {
        return controller->androidThriftController().serverState(server);
    }
    // Waits until every server has either bound its port or failed.
    void waitForServers() {
        EXPECT_TRUE(waitUntil([&] {
            for (Server server : kServers) {
                const LinkServerState s = state(server);
                if (s != LinkServerState::Listening && s != LinkServerState::Failed) return false;
            }
            return true;
        }));
    }
    // Every call opens a new connection, optionally from another loopback source address.
    SResult sendADeviceInfo(Server server, std::map<std::string, std::string> info, bool ignore,
                            const char* source = nullptr) {
        return phoneCall(
            [&] { return PhoneClient(server, port(server), source).client->SendADeviceInfo(info, ignore); });
    }
    // One request body by plain HTTP.
    httplib::Result post(Server server, const std::string& body) {
        // httplib timeouts are in seconds, unlike the Thrift socket's milliseconds.
        httplib::Client http("127.0.0.1", port(server));
        http.set_connection_timeout(3);
        http.set_read_timeout(5);
        return http.Post("/", body, "application/x-thrift");
    }
};

// Encodes an Offline(7) call into memory with no server involved. This gives the exact request
// bytes to send as a raw HTTP body.
std::string offlineMessage(bool binary) {
    auto buffer = std::make_shared<transport::TMemoryBuffer>();
    ThriftBackupClient client(binary ? ThriftLinkConfiguration::binaryProtocol(buffer)
                                     : ThriftLinkConfiguration::compactProtocol(buffer));
    client.Offline(7);
    return buffer->getBufferAsString();
}

}  // namespace

TEST_F(ServersFixture, AnAnnouncedPhoneShakesHandsOverEachServer) {
    QUdpSocket phone;
    // The phone listens on the port the controller sends to, so it receives both the start-up
    // datagram and the answer.
    ASSERT_TRUE(phone.bind(QHostAddress::LocalHost, quint16(ports.udpSendPort)));
    controller->startListenDevice();
    waitForServers();
    for (Server server : kServers) EXPECT_EQ(state(server), LinkServerState::Listening) << server;

    // The start-up broadcast (to loopback here), then the unicast answer to an announcement.
    const QByteArray serverOnline =
        AndroidThriftController::serverOnlineDatagram(controller->FThriftPortAddon());
    ASSERT_TRUE(waitUntil([&] { return phone.hasPendingDatagrams(); }));
    EXPECT_EQ(phone.receiveDatagram().data(), serverOnline);
    // Builds 8 bytes: two from the hex literal and six zeros. 555 is then written little-endian
    // into bytes 2 to 5 and 2800 into bytes 6 to 7.
    QByteArray announcement = QByteArray::fromHex("0203") + QByteArray(6, '\0');
    qToLittleEndian<qint32>(555, announcement.data() + 2);
    qToLittleEndian<quint16>(2800, announcement.data() + 6);
    phone.writeDatagram(announcement, QHostAddress::LocalHost, quint16(ports.udpListenPort));
    ASSERT_TRUE(waitUntil([&] { return phone.hasPendingDatagrams(); }));
    // The answer to an announcement carries the same bytes as the start-up datagram.
    const QByteArray answer = phone.receiveDatagram().data();
    ASSERT_EQ(answer, serverOnline);
    // The phone finds the servers from the offset in byte 2.
    EXPECT_EQ(port(AndroidThriftController::SocketBinary), ports.tcpBase + quint8(answer[2]));

    const SResult outdatedJson{
        EResultType::asterrorcontinue,
        androidController::sendADeviceInfoResult_GetErrorContinueJsonString1001(2650).toStdString()};
    const SResult successJson{EResultType::astsuccess,
                              androidController::sendADeviceInfoResult_GetSuccess(2800).toStdString()};
    const SResult update{EResultType::astupdate, androidController::appDownloadAddress().toStdString()};
    // Each case gives the version, the CLIENTVERSION (null leaves the key out), the ignore flag,
    // and the connection status before and after the call.
    const struct {
        const char* version;
        const char* client;
        bool ignore;
        quint64 stateBefore;
        SResult reply;
        quint64 stateAfter;
    } cases[] = {
        {"1", "3000", false, 1, {EResultType::asterrorcontinue, "Please update App"}, 1},
        {"2", nullptr, false, 1, update, 1},
        {"2", "2550", false, 1, {EResultType::astsuccess, ""}, 2},
        {"2", "2650", false, 1, outdatedJson, 2},
        {"2",
         "2650",
         true,
         1,
         {EResultType::astsuccess, androidController::sendADeviceInfoResult_GetSuccess(2650).toStdString()},
         2},
        {"2", "2800", false, 1, successJson, 2},
        // The connected phone introducing itself again (before its next transfer) is no new device.
        {"2", "2800", false, 2, successJson, 2},
        {"2", "2800", false, 5, successJson, 2},
    };
    // Traced cases: version 1 is refused with status unchanged. Version 2 with no client version
    // gets the update address. Client 2550 gets an empty success. Client 2650 gets the
    // error-continue JSON unless ignore is set, which turns it into success. In every case with
    // version 2 the status ends at 2, even when it started at 5.
    for (Server server : kServers) {
        for (const auto& c : cases) {
            // Setting the status before each call keeps a case independent of the one before it.
            controller->myADeviceCommon()->setFConnectionStatus(c.stateBefore);
            std::map<std::string, std::string> info{{"Version", c.version}, {"MODEL", "Pixel 8"}};
            if (c.client) info["CLIENTVERSION"] = c.client;
            EXPECT_EQ(sendADeviceInfo(server, info, c.ignore), c.reply)
                << "server " << server << " " << c.version << "/" << (c.client ? c.client : "-");
            EXPECT_EQ(controller->myADeviceCommon()->fConnectionStatus(), c.stateAfter);
        }
    }
    // The loop must have left the handshake's address and the MODEL field on the shared device
    // record.
    EXPECT_EQ(controller->connectedPeerAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(controller->myADeviceCommon()->fBuildModel(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(views.calls.first(), QStringLiteral("guide 3"));
    // The alerts were queued to the main thread, not waited for.
    EXPECT_TRUE(waitUntil([&] { return alerts.shown.contains(LinkAlert::NeedUpdateAppOnAndroid); }));
    // No new-connection alert, because the Pixel 8 phone was accepted in SetUp.
    EXPECT_FALSE(alerts.shown.contains(LinkAlert::NewConnection));
}

TEST_F(ServersFixture, HttpAnswersAreStatusCodesWithThriftBodies) {
    // This test starts the servers through startAndroidThread rather than startListenDevice, and
    // does not wait for any UDP traffic.
    controller->startAndroidThread();
    waitForServers();
    for (Server server : {AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact}) {
        const bool binary = server == AndroidThriftController::HttpBinary;
        // An empty body and a malformed one both get status 400 with no body.
        auto empty = post(server, "");
        ASSERT_TRUE(empty) << server;
        EXPECT_EQ(empty->status, 400);
        EXPECT_TRUE(empty->body.empty());
        auto garbage = post(server, "\x80\x01\x00\x01garbage");
        ASSERT_TRUE(garbage);
        EXPECT_EQ(garbage->status, 400);
        EXPECT_TRUE(garbage->body.empty());

        // A well-formed Offline request gets 200 with an empty Thrift-typed body.
        auto offline = post(server, offlineMessage(binary));
        ASSERT_TRUE(offline);
        EXPECT_EQ(offline->status, 200);
        EXPECT_TRUE(offline->body.empty());
        EXPECT_EQ(offline->get_header_value("Content-Type"), "application/x-thrift");
    }
    // The one-way call over a socket server leaves the connection usable.
    const auto config = phoneCall([&] {
        PhoneClient phone(AndroidThriftController::SocketCompact,
                          port(AndroidThriftController::SocketCompact));
        phone.client->Offline(3);
        return phone.client->GetBackupConfig();
    });
    EXPECT_EQ(config.servertype, 2);
}

// The link listens on its four ports or on none: with one port of its fixed offset (as a test's)
// taken, no server listens, and the other three ports are let go.
TEST_F(ServersFixture, ATakenPortOfAFixedOffsetLeavesNoServerListening) {
    // Occupies one port at the fixed offset before the controller starts.
    QTcpServer squatter;
    const int taken = ports.tcpBase + *ports.portOffset + AndroidThriftController::HttpBinary;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, quint16(taken)));
    controller->startAndroidThread();
    waitForServers();
    // The offset stays fixed: the controller does not move to other free ports, so all four
    // servers fail.
    EXPECT_EQ(controller->FThriftPortAddon(), *ports.portOffset);
    for (Server server : kServers) EXPECT_EQ(state(server), LinkServerState::Failed) << server;
    for (Server server : {AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
                          AndroidThriftController::HttpCompact}) {
        // The three ports that did bind must have been closed again.
        EXPECT_TRUE(LinkListener::canOpen(ports.listenAddress, port(server))) << server;
    }
}

TEST_F(ServersFixture, OnlyThePhoneThatShookHandsMayTransfer) {
    controller->startAndroidThread();
    waitForServers();
    ASSERT_EQ(sendADeviceInfo(AndroidThriftController::SocketBinary,
                              {{"Version", "2"}, {"CLIENTVERSION", "2800"}}, false)
                  .ResultType,
              EResultType::astsuccess);
    const SResult refused{EResultType::asterrorbreak, "Error: No Connected Device"};
    const int binaryPort = port(AndroidThriftController::SocketBinary);
    EXPECT_EQ(phoneCall([&] {
                  return PhoneClient(AndroidThriftController::SocketBinary, binaryPort, "127.0.0.2")
                      .client->BackupStart(9);
              }),
              refused);
    EXPECT_EQ(phoneCall([&] {
                  return PhoneClient(AndroidThriftController::SocketBinary, binaryPort, "127.0.0.2")
                      .client->SendTableRows({{0, {{0, STableCell(0, 0, 1, "a")}}}});
              }),
              refused);
    // The refused calls reached no transfer step and left the status at 2.
    EXPECT_TRUE(transfer->recorded().isEmpty());
    EXPECT_EQ(controller->myADeviceCommon()->fConnectionStatus(), 2u);

    // The phone itself is let through, over any server.
    EXPECT_EQ(phoneCall([&] {
                  return PhoneClient(AndroidThriftController::HttpCompact,
                                     port(AndroidThriftController::HttpCompact))
                      .client->BackupStart(9);
              }),
              (SResult{EResultType::astsuccess, "backupStartResult"}));
    EXPECT_EQ(transfer->recorded(), QStringList{"backupStartResult"});
}

namespace {

// A transfer whose file step takes a while and notes how many of them run at once.
struct SlowTransfer : RecordingTransfer {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    QString SendFileResult(const QString&, QByteArrayView, qint32& resultType) override {
        const int now = ++running;
        most = std::max(most.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --running;
        resultType = 1;
        return QString();
    }
};

}  // namespace

TEST_F(ServersFixture, CallsOnSeveralServersRunOneAtATime) {
    auto slow = std::make_shared<SlowTransfer>();
    controller->setTransfer(slow);
    controller->startAndroidThread();
    waitForServers();
    ASSERT_EQ(sendADeviceInfo(AndroidThriftController::SocketBinary,
                              {{"Version", "2"}, {"CLIENTVERSION", "2800"}}, false)
                  .ResultType,
              EResultType::astsuccess);
    // Sets the connection status directly instead of running BackupStart first.
    controller->myADeviceCommon()->setFConnectionStatus(4);
    std::vector<std::future<SResult>> calls;
    // Three rounds over four servers give 12 concurrent SendFile calls, each on its own
    // connection.
    for (int round = 0; round < 3; ++round) {
        for (Server server : kServers) {
            calls.push_back(std::async(std::launch::async, [this, server] {
                return PhoneClient(server, port(server)).client->SendFile("content://x", "data");
            }));
        }
    }
    for (auto& call : calls) {
        // The 10-second bound turns a stuck call into a failure instead of a hang.
        ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(call.get().ResultType, EResultType::astsuccess);
    }
    // A peak of exactly 1 means the calls from all servers ran one at a time.
    EXPECT_EQ(slow->most.load(), 1);
}
