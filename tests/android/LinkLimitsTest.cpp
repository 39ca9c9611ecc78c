// What a peer can make the link hold: claimed lengths cost nothing until their bytes come, idle
// and slow connections are bounded and timed out, and the ports keep listening for the phone.
// Loopback only; every loop is bounded.
#include "LinkControllerSupport.h"
#include "LinkTestSupport.h"

#include "android/LinkBoundedProtocol.h"
#include "android/LinkPeerMemory.h"
#include "android/LinkSocketServer.h"
#include "android/THttpServer.h"
#include "android/ThriftBackupClient.h"
#include "android/ThriftBackupMessages.h"
#include "android/ThriftLinkConfiguration.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/THttpClient.h>
#include <thrift/transport/TSocket.h>

#include <QFile>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace LinkTest;
using namespace apache::thrift;
using Server = AndroidThriftController::Server;

namespace {

const QMap<QString, QString> kPhone{{"MANUFACTURER", "Acme"}, {"BRAND", "acme"}, {"MODEL", "Limits"}};

// Resident memory of this process (the servers run in it), in bytes.
qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

void sendAll(int fd, const QByteArray& bytes) {
    EXPECT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
}

// The start of a SendFile call whose first string claims `length` bytes, none of which follow.
QByteArray claimedString(bool binary, quint32 length) {
    QByteArray bytes;
    if (binary) {
        bytes = QByteArray::fromHex("80010001") + QByteArray::fromHex("00000008") + "SendFile" +
                QByteArray::fromHex("00000001") + QByteArray::fromHex("0b0001");
        char word[4];
        qToBigEndian<quint32>(length, word);
        bytes += QByteArray(word, 4);
    } else {
        bytes = QByteArray::fromHex("822101") + QByteArray(1, char(8)) + "SendFile" + QByteArray::fromHex("18");
        for (quint32 v = length;; v >>= 7) {
            if (v < 0x80) {
                bytes += char(v);
                break;
            }
            bytes += char((v & 0x7f) | 0x80);
        }
    }
    return bytes;
}

struct LimitsFixture : ::testing::Test {
    LinkPorts ports = freeLoopbackPorts();
    std::unique_ptr<androidController> controller;
    RecordingAlerts alerts;
    RecordingViews views;
    std::shared_ptr<RecordingTransfer> transfer = std::make_shared<RecordingTransfer>();

    void SetUp() override {
        commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
        controller = std::make_unique<androidController>(ports);
        acceptAhead(*controller, kPhone);
        controller->setAlertPresenter(&alerts);
        controller->setViews(&views);
        controller->setTransfer(transfer);
        controller->startAndroidThread();
        ASSERT_TRUE(waitUntil([&] {
            for (Server server : {AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
                                  AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact}) {
                if (servers().serverState(server) != LinkServerState::Listening) return false;
            }
            return true;
        }));
    }
    void TearDown() override {
        controller->stopServers();
        controller.reset();
    }
    AndroidThriftController& servers() { return controller->androidThriftController(); }
    int port(Server server) { return servers().portOf(server, controller->FThriftPortAddon()); }

    // A service client of the phone (127.0.0.1) on one of the four servers.
    std::unique_ptr<ThriftBackupClient> phone(Server server) {
        auto socket = std::make_shared<transport::TSocket>("127.0.0.1", port(server), ThriftLinkConfiguration::shared());
        socket->setConnTimeout(3000);
        socket->setRecvTimeout(8000);
        std::shared_ptr<transport::TTransport> transport;
        if (server == AndroidThriftController::HttpBinary || server == AndroidThriftController::HttpCompact) {
            transport = std::make_shared<transport::THttpClient>(socket, "127.0.0.1", "/", ThriftLinkConfiguration::shared());
        } else {
            transport = std::make_shared<transport::TBufferedTransport>(socket, ThriftLinkConfiguration::shared());
        }
        transport->open();
        const bool binary = server == AndroidThriftController::SocketBinary || server == AndroidThriftController::HttpBinary;
        return std::make_unique<ThriftBackupClient>(binary ? ThriftLinkConfiguration::binaryProtocol(transport)
                                                           : ThriftLinkConfiguration::compactProtocol(transport));
    }
    SResult handshake(Server server) {
        std::map<std::string, std::string> info{{"Version", "2"}, {"CLIENTVERSION", "2800"}};
        for (auto it = kPhone.begin(); it != kPhone.end(); ++it) info[it.key().toStdString()] = it.value().toStdString();
        return phoneCall([&] { return phone(server)->SendADeviceInfo(info, true); });
    }
    // Every server still answers the phone.
    void expectServing() {
        for (Server server : {AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
                              AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact}) {
            EXPECT_EQ(servers().serverState(server), LinkServerState::Listening) << server;
            EXPECT_EQ(phoneCall([&] { return phone(server)->GetBackupConfig(); }).servertype, 2) << server;
        }
    }
};

}  // namespace

TEST_F(LimitsFixture, AClaimedLengthCostsNothingUntilItsBytesCome) {
    ASSERT_EQ(handshake(AndroidThriftController::SocketBinary).ResultType, EResultType::astsuccess);
    const qint64 before = residentBytes();
    std::vector<int> open;
    // The phone's own connections may claim a whole message (100 MiB here) ...
    for (int i = 0; i < 4; ++i) {
        for (const bool binary : {true, false}) {
            const int fd = connectFrom("127.0.0.1", port(binary ? AndroidThriftController::SocketBinary
                                                                : AndroidThriftController::SocketCompact));
            ASSERT_GE(fd, 0);
            sendAll(fd, claimedString(binary, 100u << 20));
            open.push_back(fd);
        }
    }
    // ... a stranger's four bytes a gigabyte, as a message name or as a string.
    for (const QByteArray& bytes : {QByteArray::fromHex("3fffffff"), claimedString(true, 1u << 30)}) {
        const int fd = connectFrom("127.0.0.2", port(AndroidThriftController::SocketBinary));
        ASSERT_GE(fd, 0);
        sendAll(fd, bytes);
        open.push_back(fd);
    }
    // A four-byte length word as a whole HTTP body.
    for (Server server : {AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact}) {
        httplib::Client http("127.0.0.1", port(server));
        http.set_read_timeout(5);
        const QByteArray body = claimedString(server == AndroidThriftController::HttpBinary, 1u << 30);
        const auto answer = http.Post("/", body.toStdString(), "application/x-thrift");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
    }
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
    // Eight claims of 100 MiB used to reserve 800 MiB at once.
    EXPECT_LT(residentBytes() - before, qint64(64) << 20);
    expectServing();
    for (const int fd : open) ::close(fd);
}

TEST_F(LimitsFixture, ElevenHundredIdleConnectionsLeaveThePortsListening) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 3000) GTEST_SKIP() << "too few descriptors for this test";

    const qint64 before = residentBytes();
    std::vector<int> idle;
    for (Server server : {AndroidThriftController::SocketBinary, AndroidThriftController::HttpCompact}) {
        for (int i = 0; i < 1100; ++i) {
            const int fd = connectFrom("127.0.0.2", port(server));
            if (fd >= 0) idle.push_back(fd);
        }
    }
    EXPECT_GE(idle.size(), 2000u);
    // The servers keep within their bounds by ending the oldest idle connections ...
    EXPECT_TRUE(waitUntil([&] {
        return servers().openConnections(AndroidThriftController::SocketBinary) <= LinkSocketServer::kMaxConnections &&
               servers().openConnections(AndroidThriftController::HttpCompact) <= THttpServer::kMaxConnections;
    }));
    // ... and the phone is served on every port.
    EXPECT_EQ(handshake(AndroidThriftController::SocketBinary).ResultType, EResultType::astsuccess);
    expectServing();
    EXPECT_LT(residentBytes() - before, qint64(128) << 20);
    for (const int fd : idle) ::close(fd);
}

TEST_F(LimitsFixture, SlowHttpClientsDoNotKeepThePhoneWaiting) {
    std::vector<int> slow;
    for (int i = 0; i < 24; ++i) {
        const int fd = connectFrom("127.0.0.3", port(AndroidThriftController::HttpBinary));
        ASSERT_GE(fd, 0);
        // A request that never finishes.
        sendAll(fd, "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n0123456789");
        slow.push_back(fd);
    }
    waitUntil([&] { return servers().openConnections(AndroidThriftController::HttpBinary) >= 24; });
    // The phone is answered while all of them still hold their connections.
    EXPECT_EQ(handshake(AndroidThriftController::HttpBinary).ResultType, EResultType::astsuccess);
    EXPECT_GE(servers().openConnections(AndroidThriftController::HttpBinary), 24);
    for (const int fd : slow) ::close(fd);
}

TEST_F(LimitsFixture, AStrangerMayNotSendALargeHttpBody) {
    const int fd = connectFrom("127.0.0.2", port(AndroidThriftController::HttpBinary));
    ASSERT_GE(fd, 0);
    const QByteArray body(1 << 20, 'x');
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sendAll(fd, "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
    // The server stops reading after a few hundred kilobytes and closes the connection.
    qint64 sent = 0;
    while (sent < body.size()) {
        const ssize_t n = ::send(fd, body.constData() + sent, size_t(body.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
    }
    char reply[64] = {};
    const ssize_t got = ::recv(fd, reply, sizeof reply - 1, 0);
    EXPECT_FALSE(got > 0 && QByteArray(reply).startsWith("HTTP/1.1 200")) << reply;
    ::close(fd);
    expectServing();
}

// The limit is one message's: a long transfer on one connection carries far more in all.
TEST_F(LimitsFixture, AConnectionCarriesMoreThanTheMessageLimitInAll) {
    ASSERT_EQ(handshake(AndroidThriftController::SocketBinary).ResultType, EResultType::astsuccess);
    controller->myADeviceCommon()->setFConnectionStatus(4);
    const std::string chunk(50 << 20, 'x');
    const QList<EResultType> answers = phoneCall([&] {
        QList<EResultType> results;
        auto client = phone(AndroidThriftController::SocketBinary);
        for (int i = 0; i < 3; ++i) results << client->SendFile("content://big", chunk).ResultType;
        return results;
    });
    EXPECT_EQ(answers, (QList<EResultType>{EResultType::astsuccess, EResultType::astsuccess, EResultType::astsuccess}));
}

// The messages of one peer share one account: while one holds its large strings, another of the
// same peer waits (and fails when none comes back in time); another peer is not held up.
TEST(LinkPeerMemoryTest, MessagesOfOnePeerShareOneAccount) {
    LinkPeerMemory memory(8 << 20, std::chrono::milliseconds(100));
    const std::string big(5 << 20, 'x');
    const auto sendFile = [&] {
        return encode(Wire::Binary, [&](TProtocol& p) {
            p.writeMessageBegin("SendFile", protocol::T_CALL, 1);
            ThriftBackup_SendFile_args args;
            args.uri = "content://mms/part/1";
            args.data = big;
            args.write(&p);
            p.writeMessageEnd();
        });
    };
    const auto reader = [&](const QString& peer) {
        auto protocol = ThriftLinkConfiguration::binaryProtocol(bufferOf(sendFile()));
        dynamic_cast<LinkMessageBudget&>(*protocol).attachPeerMemory(&memory, peer);
        return protocol;
    };
    const auto readArgs = [](TProtocol& p) {
        std::string name;
        protocol::TMessageType type{};
        int32_t seqid = 0;
        p.readMessageBegin(name, type, seqid);
        ThriftBackup_SendFile_args args;
        args.read(&p);
        return args.data.size();
    };
    auto first = reader(QStringLiteral("10.0.0.5"));
    EXPECT_EQ(readArgs(*first), big.size());
    EXPECT_GE(memory.held(QStringLiteral("10.0.0.5")), qint64(big.size()));
    auto second = reader(QStringLiteral("10.0.0.5"));
    EXPECT_THROW(readArgs(*second), protocol::TProtocolException);
    // Another host reads at once.
    auto stranger = reader(QStringLiteral("10.0.0.6"));
    EXPECT_EQ(readArgs(*stranger), big.size());
    // Once the first message has been handled, the next one of its peer goes through.
    dynamic_cast<LinkMessageBudget&>(*first).endMessage();
    auto third = reader(QStringLiteral("10.0.0.5"));
    EXPECT_EQ(readArgs(*third), big.size());
    third.reset();
    second.reset();
    EXPECT_EQ(memory.held(QStringLiteral("10.0.0.5")), 0);
}
