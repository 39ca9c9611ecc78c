// The phone is served whatever other hosts do on the link at the same time: strangers that pile
// up handshakes and never read the answers, and many hosts guessing phone identities at once.
// Loopback only: each stranger is a loopback address of its own (127.0.0.N), the phone 127.0.0.1.
#include "LinkDataStoreFixture.h"
#include "LinkTestSupport.h"
#include "TransferTestRig.h"

#include "android/LinkConnection.h"
#include "android/LinkHandshakeThrottle.h"
#include "android/LinkPhoneAcceptance.h"
#include "android/LinkSocketServer.h"
#include "android/ThriftBackupMessages.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace TransferTestRig;
using LinkTest::acceptAhead;
using LinkTest::entriesOf;
using LinkTest::waitUntil;
using namespace std::chrono_literals;

namespace {

// A phone of this run only: the accepted phones are remembered in the options file.
const QMap<QString, QString> kPhone{{"MANUFACTURER", "Acme"},
                                    {"BRAND", "acme"},
                                    {"MODEL", "A1"},
                                    {"DEVICENAME", "Anna's phone"},
                                    {"SERIAL", QString::number(QDateTime::currentMSecsSinceEpoch())}};

QMap<QString, QString> wrongGuess(int n) {
    QMap<QString, QString> guess = kPhone;
    guess[QStringLiteral("SERIAL")] = QStringLiteral("guess %1").arg(n);
    return guess;
}

std::string strangerAddress(int n) { return "127.0.0." + std::to_string(n); }

class LinkManyHosts : public LinkDataStoreFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LinkDataStoreFixture::SetUp());
        // Hundreds of connections, both of their ends in this process.
        rlimit files{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < 2048) GTEST_SKIP() << "too few descriptors for this test";
        link = std::make_unique<Link>(dataStore);
        port = link->phonePort();
        ASSERT_NE(port, 0);
        acceptAhead(*link->controller, kPhone);
        // The phone has been here before: the link knows its address.
        ASSERT_EQ(transfer(), "");
    }
    void TearDown() override {
        link.reset();
        LinkDataStoreFixture::TearDown();
    }

    // A whole transfer of the phone from 127.0.0.1: empty when every step succeeded, otherwise
    // what went wrong.
    std::string transfer() {
        std::string failed;
        const std::string error = runPhone([&] {
            auto phone = connectPhone(port);
            const auto step = [&](const char* name, const SResult& result) {
                if (failed.empty() && result.ResultType != EResultType::astsuccess)
                    failed = std::string(name) + ": " + result.ResultString;
                return failed.empty();
            };
            step("SendADeviceInfo", phone->SendADeviceInfo(entriesOf(kPhone), true)) &&
                step("BackupStart", phone->BackupStart(1)) &&
                step("SendTableStart2", phone->SendTableStart2(ETableType::ett_m_sms, false)) &&
                step("SendTableRows", phone->SendTableRows(oneSmsRow())) &&
                step("BackupFinish", phone->BackupFinish(true));
        });
        if (!error.empty()) return error;
        if (!failed.empty()) return failed;
        // The reading task of the finished transfer gives the window back.
        if (!waitUntil([&] { return !link->host->dontClick.load(); }, 10s)) return "the window stays locked";
        return std::string();
    }

    // The phone went away in the middle of a transfer: the link is ready for a phone.
    void phoneGoesAwayMidTransfer() {
        link->controller->setSessionGrace(200ms);
        ASSERT_EQ(runPhone([&] {
                      auto phone = connectPhone(port);
                      ASSERT_EQ(phone->SendADeviceInfo(entriesOf(kPhone), true).ResultType,
                                EResultType::astsuccess);
                      ASSERT_EQ(phone->BackupStart(1).ResultType, EResultType::astsuccess);
                  }),
                  "");
        ASSERT_TRUE(waitUntil([&] { return link->connectionStatus() == aDeviceCommon::kReady; }, 10s));
        ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
    }

    // Hosts 127.0.0.2 onwards guessing phone identities until stopped, spread over the four
    // servers (no server has more of them than places); the guess numbered `phonesGuess` is the
    // phone's identity, and its answer's result type is kept (-2: its connection was closed).
    class Guessers {
    public:
        Guessers(Link& link, int hosts, int phonesGuess = 0) {
            const AndroidThriftController::Server servers[] = {
                AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
                AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact};
            for (int host = 0; host < hosts; ++host) {
                threads_.emplace_back(
                    [&, phonesGuess, address = strangerAddress(2 + host), server = servers[host % 4]] {
                        std::unique_ptr<ThriftBackupClient> client;
                        while (!stop_.load()) {
                            if (!client) client = clientFrom(address, link, server);
                            if (client) {
                                const int n = ++sent_;
                                try {
                                    const SResult answer = client->SendADeviceInfo(
                                        entriesOf(n == phonesGuess ? kPhone : wrongGuess(n)), true);
                                    if (n == phonesGuess) phonesGuessAnswer_.store(int(answer.ResultType));
                                } catch (const std::exception&) {
                                    if (n == phonesGuess) phonesGuessAnswer_.store(-2);
                                    client.reset();
                                }
                            }
                            std::this_thread::sleep_for(50ms);
                        }
                    });
            }
        }
        ~Guessers() { stop(); }
        void stop() {
            stop_.store(true);
            for (auto& thread : threads_) thread.join();
            threads_.clear();
        }
        int sent() const { return sent_.load(); }
        int phonesGuessAnswer() const { return phonesGuessAnswer_.load(); }

    private:
        std::atomic<bool> stop_{false};
        std::atomic<int> sent_{0};
        std::atomic<int> phonesGuessAnswer_{-1};
        std::vector<std::thread> threads_;
    };

    std::unique_ptr<Link> link;
    int port = 0;
};

}  // namespace

TEST_F(LinkManyHosts, ThePhoneTransfersWhileThirtyTwoHostsPileUpHandshakes) {
    AndroidThriftController& servers = link->controller->androidThriftController();
    PileUp pileUp(port, 2, 32, 20);
    // The strangers have all their connections out and fill the server's places.
    ASSERT_TRUE(waitUntil([&] { return pileUp.opened() >= 32 * 20; }, 30s)) << pileUp.opened();
    EXPECT_TRUE(waitUntil([&] {
        return servers.openConnections(AndroidThriftController::SocketBinary) >=
               LinkSocketServer::kMaxConnections;
    }));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(transfer(), "") << "transfer " << i;
    // The strangers kept at it the whole time.
    const int opened = pileUp.opened();
    EXPECT_TRUE(waitUntil([&] { return pileUp.opened() > opened; }, 10s));
}

TEST_F(LinkManyHosts, AHandshakeWaitingForItsTurnEndsWhenItsPeerGoes) {
    // Turns far apart: what ends the wait is the peer, not its turn.
    LinkHandshakeThrottle& throttle = link->controller->handshakeThrottle();
    throttle.setSettings({.interval = 60s, .penalty = 0ms, .maxInterval = 60s, .maxWait = 600s});
    const quint64 heard = throttle.letThrough();
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), 1);
    const std::string handshake = LinkTest::encode(LinkTest::Wire::Binary, [](LinkTest::TProtocol& p) {
        p.writeMessageBegin("SendADeviceInfo", apache::thrift::protocol::T_CALL, 0);
        ThriftBackup_SendADeviceInfo_args{entriesOf(wrongGuess(1)), true}.write(&p);
        p.writeMessageEnd();
    });
    AndroidThriftController& servers = link->controller->androidThriftController();
    const auto open = [&] { return servers.openConnections(AndroidThriftController::SocketBinary); };
    ASSERT_TRUE(waitUntil([&] { return open() == 0; }));
    // The host's first handshake is answered; its next two wait for their turns, a minute apart,
    // and a third would wait too: it is refused at once.
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(LinkTest::connectFrom("127.0.0.7", port));
        ASSERT_GE(held.back(), 0);
        ASSERT_EQ(::send(held.back(), handshake.data(), handshake.size(), MSG_NOSIGNAL),
                  ssize_t(handshake.size()));
        if (i == 0) {
            ASSERT_TRUE(waitUntil([&] { return throttle.letThrough() > heard; }));
        } else if (i == 2) {
            ASSERT_TRUE(waitUntil([&] { return throttle.waiting() == 2; }));
        }
    }
    // The third is answered (refused) while the two before it still wait.
    ASSERT_TRUE(waitUntil([&] {
        pollfd answer{held[3], POLLIN, 0};
        return ::poll(&answer, 1, 0) == 1;
    }));
    EXPECT_EQ(throttle.waiting(), 2);
    EXPECT_EQ(open(), 4);
    // The waiting ones' peers go: their connections are gone at once, not when their turns come.
    ::close(held[1]);
    ::close(held[2]);
    EXPECT_TRUE(waitUntil([&] { return throttle.waiting() == 0 && open() == 2; }, 10s));
    ::close(held[0]);
    ::close(held[3]);
}

TEST_F(LinkManyHosts, TwoHundredHostsGuessingForTwentySecondsNeverHaveThePhoneTaken) {
    // A handshake with the phone's identity would now be taken from any address if it were
    // looked at.
    ASSERT_NO_FATAL_FAILURE(phoneGoesAwayMidTransfer());
    // The wrong guesses are not asked about.
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), 1);
    LinkHandshakeThrottle& throttle = link->controller->handshakeThrottle();
    const quint64 heardBefore = throttle.letThrough();
    QElapsedTimer elapsed;
    elapsed.start();
    constexpr int kPhonesGuess = 400;
    Guessers guessers(*link, 200, kPhonesGuess);
    // The phone's identity has been guessed and answered: nothing was taken, the link is still
    // ready for a phone.
    EXPECT_TRUE(waitUntil([&] { return guessers.phonesGuessAnswer() != -1; }, 15s));
    EXPECT_NE(guessers.phonesGuessAnswer(), int(EResultType::astsuccess));
    EXPECT_EQ(link->connectionStatus(), aDeviceCommon::kReady);
    // The phone at its known address is taken at once in the middle of it.
    EXPECT_EQ(transfer(), "");
    waitUntil([&] { return elapsed.elapsed() >= 20000; }, 30s);
    guessers.stop();
    const double seconds = double(elapsed.elapsed()) / 1000.0;

    EXPECT_GE(guessers.sent(), 4 * kPhonesGuess);
    const QString session = link->controller->connectedPeerAddress();
    EXPECT_TRUE(session.isEmpty() || session == QStringLiteral("127.0.0.1")) << session.toStdString();
    // A few handshakes a second were looked at, from all the hosts together (and the phone's own).
    const quint64 heard = throttle.letThrough() - heardBefore;
    EXPECT_LE(double(heard), 1 + seconds / 0.5 + 1) << heard << " in " << seconds << " s";
    // The phone transfers afterwards as ever.
    EXPECT_EQ(transfer(), "");
}

TEST_F(LinkManyHosts, DuringAFloodThePhoneOfATypedCodeIsTakenAtOnce) {
    ASSERT_NO_FATAL_FAILURE(phoneGoesAwayMidTransfer());
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), 1);
    LinkHandshakeThrottle& throttle = link->controller->handshakeThrottle();
    Guessers guessers(*link, 60);
    // Until the flood stops, no handshake of a host paced with all the others is looked at.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !throttle.book(QStringLiteral("10.9.9.9"), LinkHandshakeThrottle::Pace::WithCrowd,
                                  LinkHandshakeThrottle::Clock::now());
        },
        20s));
    // A phone the user has never seen, whose connection code was typed into the guide.
    link->controller->setTypedCodeAddress(QStringLiteral("127.0.0.250"));
    QMap<QString, QString> newPhone = kPhone;
    newPhone[QStringLiteral("MODEL")] = QStringLiteral("N2");
    SResult hello;
    ASSERT_EQ(runPhone([&] {
                  auto phone = clientFrom("127.0.0.250", *link, AndroidThriftController::SocketBinary);
                  ASSERT_TRUE(phone);
                  hello = phone->SendADeviceInfo(entriesOf(newPhone), true);
              }),
              "");
    EXPECT_EQ(hello.ResultType, EResultType::astsuccess);
    EXPECT_TRUE(link->controller->phoneAcceptance().isAccepted(LinkPhoneAcceptance::identityOf(newPhone)));
}

// The wait for a hang-up sees the peer go and the server end the connection, but not data sent.
TEST(LinkConnectionTest, AWaitForHangUpSeesThePeerGoAndTheServerEndTheConnection) {
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
    socklen_t size = sizeof where;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&where), &size), 0);
    const auto pair = [&] {
        const int peer = LinkTest::connectFrom("127.0.0.9", ntohs(where.sin_port));
        const int served = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        return std::make_pair(peer, served);
    };

    auto [peer, served] = pair();
    ASSERT_GE(served, 0);
    LinkConnection connection(QStringLiteral("127.0.0.9"), served);
    EXPECT_FALSE(connection.waitForHangUp(50ms));
    ASSERT_EQ(::send(peer, "next", 4, MSG_NOSIGNAL), 4);
    EXPECT_FALSE(connection.waitForHangUp(50ms));
    ::close(peer);
    EXPECT_TRUE(connection.waitForHangUp(5s));
    ::close(served);

    std::tie(peer, served) = pair();
    ASSERT_GE(served, 0);
    LinkConnection ended(QStringLiteral("127.0.0.9"), served);
    ::shutdown(served, SHUT_RDWR);
    EXPECT_TRUE(ended.waitForHangUp(5s));
    ::close(served);
    ::close(peer);
    ::close(listening);
    // A call without a socket has no peer to lose.
    EXPECT_FALSE(LinkConnection(QStringLiteral("127.0.0.9")).waitForHangUp(10ms));
}
