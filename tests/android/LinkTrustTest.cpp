// Trust belongs to the handshake the user accepted, not to an address: it ends with the phone's
// transfer or connections, another identity from the phone's address is refused on every call,
// guessing identities is slow, the new-device alert accepts the phone it names, and accepting
// never touches a running transfer. Loopback only, with the service client as the phone.
#include "AndroidStorageSupport.h"
#include "LinkPhoneFixture.h"

#include "android/LinkHandshakeThrottle.h"
#include "android/LinkPhoneAcceptance.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace TransferTestRig;
using LinkTest::acceptAhead;
using LinkTest::waitUntil;
using namespace std::chrono_literals;

namespace {

// Phones of this run only: the accepted phones are remembered in the options file.
const QString kRun = QString::number(QDateTime::currentMSecsSinceEpoch());
const QMap<QString, QString> kPhone{{"MANUFACTURER", "Acme"},
                                    {"BRAND", "acme"},
                                    {"MODEL", "A1"},
                                    {"DEVICENAME", "Anna's phone"},
                                    {"SERIAL", kRun}};
const QMap<QString, QString> kNeighbour{{"MANUFACTURER", "Acme"},
                                        {"BRAND", "acme"},
                                        {"MODEL", "Z9"},
                                        {"DEVICENAME", "Next door"},
                                        {"SERIAL", kRun}};

class LinkTrust : public LinkPhoneFixture {
protected:
    // Every file below the data folder with its size and time: what a refused call must not change.
    QStringList snapshot() const {
        QStringList files;
        QDir root(dataStore);
        for (const QString& name : QDir(dataStore).entryList(QDir::Files | QDir::NoDotAndDotDot)) {
            const QFileInfo info(root.filePath(name));
            files << name + u' ' + QString::number(info.size()) + u' ' +
                         QString::number(info.lastModified().toMSecsSinceEpoch());
        }
        for (const QString& name : QDir(dataStore + QStringLiteral("device/")).entryList(QDir::Files))
            files << QStringLiteral("device/") + name;
        return files;
    }
    quint64 status() const { return link->connectionStatus(); }
};

}  // namespace

TEST_F(LinkTrust, AConnectionFromThePhonesAddressAfterItHungUpWritesNothing) {
    acceptAhead(*link->controller, kPhone);
    link->controller->setSessionGrace(200ms);
    // A whole transfer: its end ends the trust of its handshake at once.
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone, kPhone).ResultType, EResultType::astsuccess);
    ASSERT_EQ(onPhone([&] { return phone->BackupStart(1); }), kSuccess);
    ASSERT_EQ(onPhone([&] { return phone->SendTableStart2(ETableType::ett_m_sms, false); }), kSuccess);
    ASSERT_EQ(onPhone([&] { return phone->SendFile("content://mms/part/1", "picture"); }), kSuccess);
    ASSERT_EQ(onPhone([&] { return phone->BackupFinish(true); }), kSuccess);
    ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
    EXPECT_EQ(link->controller->connectedPeerAddress(), QString());
    const QStringList before = snapshot();
    ASSERT_TRUE(before.contains(QStringLiteral("device/content$##mms#part#1")));
    // Another device at the same address, on the same or a new connection, with no handshake.
    EXPECT_EQ(onPhone([&] { return phone->BackupStart(1); }), kNoDevice);
    auto later = connectPhone(port);
    EXPECT_EQ(onPhone([&] { return later->SendFile("content://mms/part/1", "replaced"); }), kNoDevice);
    EXPECT_EQ(snapshot(), before);

    // The phone shakes hands and starts, then hangs up without a word: once its connections have
    // been gone for the grace, its trust ends and the transfer's lock is given back.
    phone = connectPhone(port);
    ASSERT_EQ(hello(*phone, kPhone).ResultType, EResultType::astsuccess);
    ASSERT_EQ(onPhone([&] { return phone->BackupStart(1); }), kSuccess);
    ASSERT_TRUE(link->host->dontClick.load());
    phone.reset();
    ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
    EXPECT_EQ(link->host->finishes.last(), std::make_pair(false, androidTransfer::kPhoneGone));
    EXPECT_EQ(status(), aDeviceCommon::kReady);
    const QStringList dropped = snapshot();
    later = connectPhone(port);
    EXPECT_EQ(onPhone([&] { return later->SendTableStart2(ETableType::ett_m_sms, false); }), kNoDevice);
    later = connectPhone(port);
    EXPECT_EQ(onPhone([&] { return later->SendFile("content://mms/part/2", "stranger"); }), kNoDevice);
    EXPECT_EQ(snapshot(), dropped);

    // Offline from the phone ends its trust as well.
    phone = connectPhone(port);
    ASSERT_EQ(hello(*phone, kPhone).ResultType, EResultType::astsuccess);
    EXPECT_EQ(link->controller->connectedPeerAddress(), QStringLiteral("127.0.0.1"));
    onPhone([&] {
        phone->Offline(7);
        return 0;
    });
    EXPECT_TRUE(waitUntil([&] { return link->controller->connectedPeerAddress().isEmpty(); }));
}

TEST_F(LinkTrust, AnotherIdentityFromThePhonesAddressIsRefusedOnEveryCall) {
    acceptAhead(*link->controller, kPhone);
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone, kPhone).ResultType, EResultType::astsuccess);
    ASSERT_EQ(onPhone([&] { return phone->BackupStart(1); }), kSuccess);
    const QStringList before = snapshot();

    const struct {
        const char* name;
        std::function<SResult(ThriftBackupClient&)> call;
    } calls[] = {
        {"BackupStart", [](auto& c) { return c.BackupStart(1); }},
        {"BackupStartWhatsapp",
         [](auto& c) { return c.BackupStartWhatsapp(1, 2, "k", "msgstore.db.crypt15"); }},
        {"SendTableStart", [](auto& c) { return c.SendTableStart(ETableType::ett_m_sms); }},
        {"SendTableStart2", [](auto& c) { return c.SendTableStart2(ETableType::ett_m_sms, false); }},
        {"SendTableRow", [](auto& c) { return c.SendTableRow(oneSmsRow().at(0)); }},
        {"SendTableRows", [](auto& c) { return c.SendTableRows(oneSmsRow()); }},
        {"SendFile", [](auto& c) { return c.SendFile("content://mms/part/9", "x"); }},
        {"SendFileChunk", [](auto& c) { return c.SendFileChunk("content://mms/part/9", 1, 1, "x"); }},
        {"SendFileChunk2", [](auto& c) { return c.SendFileChunk2("WhatsApp/Databases/x", 1, 1, "x"); }},
        {"BackupFinish", [](auto& c) { return c.BackupFinish(true); }},
        {"BackupFinishWhatsapp", [](auto& c) { return c.BackupFinishWhatsapp(true, ""); }},
    };
    for (const auto& c : calls) {
        // The neighbour introduces itself (refused), then tries the call on that connection.
        auto neighbour = connectPhone(port);
        EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue) << c.name;
        EXPECT_EQ(onPhone([&] { return c.call(*neighbour); }), kNoDevice) << c.name;
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(status(), aDeviceCommon::kTransferRunning);
    EXPECT_EQ(link->controller->myADeviceCommon()->fBuildModel(), QStringLiteral("A1"));
    // The phone's own transfer goes on undisturbed.
    EXPECT_EQ(onPhone([&] { return phone->SendTableStart2(ETableType::ett_m_sms, false); }), kSuccess);
    EXPECT_EQ(onPhone([&] { return phone->SendTableRows(oneSmsRow()); }), kSuccess);
    EXPECT_EQ(onPhone([&] { return phone->BackupFinish(true); }), kSuccess);
    EXPECT_EQ(status(), aDeviceCommon::kTransferFinished);
}

TEST(LinkHandshakeThrottleTest, ThreeHundredWrongHandshakesFromOneHostTakeOverHalfAMinute) {
    using Clock = LinkHandshakeThrottle::Clock;
    using Pace = LinkHandshakeThrottle::Pace;
    const auto schedule = [](int tries, bool accepted, Pace pace) {
        LinkHandshakeThrottle throttle;
        const Clock::time_point start{};
        Clock::time_point now = start;
        for (int i = 0; i < tries; ++i) {
            // The guesser sends the next handshake the moment the last one is answered.
            const auto turn = throttle.book(QStringLiteral("10.0.0.66"), pace, now);
            EXPECT_TRUE(turn.has_value());
            now = *turn;
            throttle.report(QStringLiteral("10.0.0.66"), accepted, now);
        }
        return now - start;
    };
    EXPECT_GE(schedule(301, false, Pace::HostOnly), 30s);
    // Never more than four a second, even when each is accepted ...
    EXPECT_GE(schedule(41, true, Pace::HostOnly), 10s);
    EXPECT_LT(schedule(41, true, Pace::HostOnly), 11s);
    // ... and two a second for a host paced with all the others.
    EXPECT_GE(schedule(41, true, Pace::WithCrowd), 20s);
    // The pause grows with each wrong one in a row, to a ceiling.
    const auto& d = LinkHandshakeThrottle::kDefaults;
    EXPECT_LT(LinkHandshakeThrottle::pauseAfter(d, 0), LinkHandshakeThrottle::pauseAfter(d, 10));
    EXPECT_EQ(LinkHandshakeThrottle::pauseAfter(d, 100000), d.maxInterval);

    // Many parallel handshakes of one host do not queue without end: those too far out are
    // refused unread, and they hold up every other host paced with all of them, but not the
    // phone at its known address.
    LinkHandshakeThrottle throttle;
    const Clock::time_point now{};
    int taken = 0;
    for (int i = 0; i < 200; ++i)
        taken += throttle.book(QStringLiteral("10.0.0.66"), Pace::WithCrowd, now).has_value() ? 1 : 0;
    EXPECT_LE(taken, 21);
    EXPECT_EQ(throttle.book(QStringLiteral("10.0.0.7"), Pace::HostOnly, now), now);
    EXPECT_FALSE(throttle.book(QStringLiteral("10.0.0.8"), Pace::WithCrowd, now).has_value());
}

// Hosts guessing together, simulated in steps of 50 ms: each host that is not waiting for a turn
// sends a handshake every `every` steps, or (careful) one host at a time just at the pace of the
// crowd. Whatever they do, the handshakes looked at are half a second apart in all.
TEST(LinkHandshakeThrottleTest, ThreeHundredGuessesFromAnyNumberOfHostsTakeMinutes) {
    using Clock = LinkHandshakeThrottle::Clock;
    using Pace = LinkHandshakeThrottle::Pace;
    const auto heard = [](int hosts, int every, bool careful, std::chrono::seconds span) {
        LinkHandshakeThrottle throttle;
        std::vector<Clock::time_point> busyUntil(std::size_t(hosts), Clock::time_point{});
        std::vector<Clock::time_point> turns;
        int next = 0;
        for (Clock::time_point now{}; now < Clock::time_point{} + span; now += 50ms) {
            const long step = long((now - Clock::time_point{}) / 50ms);
            for (int i = 0; i < hosts; ++i) {
                const int host = careful ? next : i;
                if (careful ? step % 10 != 0 : (step + i) % every != 0) continue;
                if (busyUntil[std::size_t(host)] > now) continue;
                const QString name = QStringLiteral("10.1.%1.%2").arg(host / 250).arg(host % 250);
                if (const auto turn = throttle.book(name, Pace::WithCrowd, now)) {
                    turns.push_back(*turn);
                    busyUntil[std::size_t(host)] = *turn;
                    throttle.report(name, false, *turn);
                }
                if (careful) {
                    next = (next + 1) % hosts;
                    break;
                }
            }
        }
        std::sort(turns.begin(), turns.end());
        for (std::size_t k = 1; k < turns.size(); ++k)
            EXPECT_GE(turns[k] - turns.front(), long(k) * LinkHandshakeThrottle::kDefaults.crowdInterval)
                << k;
        return turns;
    };
    // A flood gets a handful through, then none while it goes on.
    EXPECT_LE(heard(200, 1, false, 200s).size(), 25u);
    EXPECT_LE(heard(1000, 20, false, 200s).size(), 25u);
    // Guessing just at the crowd's pace from 600 hosts: 300 guesses take two and a half minutes.
    const auto careful = heard(600, 1, true, 200s);
    ASSERT_GE(careful.size(), 300u);
    EXPECT_GE(careful[299] - careful.front(), 149s);

    // A flood stops: other hosts are heard again once its backlog has run out, the phone at its
    // known address was never held up.
    LinkHandshakeThrottle throttle;
    Clock::time_point now{};
    for (int i = 0; i < 400; ++i, now += 25ms) {
        throttle.book(QStringLiteral("10.2.0.%1").arg(i % 200), Pace::WithCrowd, now);
        if (i % 40 == 0) {
            EXPECT_EQ(throttle.book(QStringLiteral("10.0.0.1"), Pace::HostOnly, now), now);
            throttle.report(QStringLiteral("10.0.0.1"), true, now);
        }
    }
    EXPECT_FALSE(throttle.book(QStringLiteral("10.3.0.1"), Pace::WithCrowd, now + 5s).has_value());
    const auto later = throttle.book(QStringLiteral("10.3.0.2"), Pace::WithCrowd, now + 25s);
    ASSERT_TRUE(later.has_value());
    // Its backlog, and the turn the refused one took meanwhile.
    EXPECT_LE(*later, now + LinkHandshakeThrottle::kDefaults.crowdBacklog +
                          LinkHandshakeThrottle::kDefaults.crowdInterval);
}

TEST(LinkHandshakeThrottleTest, WaitingHandshakesAreCappedAndEndWithTheirPeer) {
    using Pace = LinkHandshakeThrottle::Pace;
    // Turns a minute apart: every wait below ends for another reason than its turn.
    LinkHandshakeThrottle throttle({.interval = 60s,
                                    .penalty = 0ms,
                                    .maxInterval = 60s,
                                    .maxWait = 600s,
                                    .maxWaitingPerHost = 2,
                                    .maxWaiting = 3});
    std::atomic<bool> peersGone{false};
    const LinkHandshakeThrottle::PeerGone peer = [&](std::chrono::milliseconds limit) {
        std::this_thread::sleep_for(std::min(limit, std::chrono::milliseconds(10)));
        return peersGone.load();
    };
    const auto waitFor = [&](const char* host) {
        return std::async(std::launch::async, [&throttle, &peer, host] {
            return throttle.wait(QString::fromLatin1(host), Pace::WithCrowd, peer);
        });
    };
    // A host's first handshake goes at once and never waits.
    EXPECT_TRUE(throttle.wait(QStringLiteral("a"), Pace::WithCrowd, peer));
    EXPECT_TRUE(throttle.wait(QStringLiteral("b"), Pace::WithCrowd, peer));
    std::vector<std::future<bool>> waiting;
    waiting.push_back(waitFor("a"));
    waiting.push_back(waitFor("a"));
    waiting.push_back(waitFor("b"));
    ASSERT_TRUE(waitUntil([&] { return throttle.waiting() == 3; }));
    // A third of host a would wait: refused; so would a second of host c, with three waiting.
    EXPECT_FALSE(throttle.wait(QStringLiteral("a"), Pace::WithCrowd, peer));
    EXPECT_TRUE(throttle.wait(QStringLiteral("c"), Pace::WithCrowd, peer));
    EXPECT_FALSE(throttle.wait(QStringLiteral("c"), Pace::WithCrowd, peer));
    const quint64 through = throttle.letThrough();
    // Their peers go: the waits end, not let through.
    peersGone.store(true);
    for (auto& wait : waiting) EXPECT_FALSE(wait.get());
    EXPECT_EQ(throttle.waiting(), 0);
    EXPECT_EQ(throttle.letThrough(), through);
    // Without a peer to ask, a wait ends when the servers stop.
    auto unasked = std::async(std::launch::async,
                              [&throttle] { return throttle.wait(QStringLiteral("b"), Pace::HostOnly); });
    ASSERT_TRUE(waitUntil([&] { return throttle.waiting() == 1; }));
    throttle.stop();
    EXPECT_FALSE(unasked.get());
}

TEST_F(LinkTrust, WrongHandshakesOverASocketArePacedAsScheduled) {
    link->controller->handshakeThrottle().setSettings(LinkHandshakeThrottle::kDefaults);
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), 1);
    auto guesser = connectPhone(port);
    QElapsedTimer elapsed;
    elapsed.start();
    constexpr int kTries = 5;
    for (int i = 0; i < kTries; ++i) {
        QMap<QString, QString> guess = kNeighbour;
        guess[QStringLiteral("SERIAL")] = QString::number(i);
        EXPECT_EQ(hello(*guesser, guess).ResultType, EResultType::asterrorcontinue);
    }
    std::chrono::milliseconds expected{0};
    for (int wrong = 1; wrong < kTries; ++wrong)
        expected += LinkHandshakeThrottle::pauseAfter(LinkHandshakeThrottle::kDefaults, wrong);
    EXPECT_GE(elapsed.elapsed(), expected.count() - 20);
}

TEST_F(LinkTrust, AcceptAdmitsThePhoneTheAlertNames) {
    auto phone = connectPhone(port);
    EXPECT_EQ(hello(*phone, kPhone).ResultType, EResultType::asterrorcontinue);
    ASSERT_EQ(link->alerts.shown, QList<LinkAlert>{LinkAlert::NewConnection});
    // The alert says which phone it is about.
    EXPECT_EQ(link->alerts.subjects.first(), QStringLiteral("Anna's phone, model A1, at 127.0.0.1"));
    EXPECT_TRUE(LinkAlertText::of(LinkAlert::NewConnection, link->alerts.subjects.first())
                    .informativeText.contains(QLatin1String("Anna's phone, model A1, at 127.0.0.1")));
    // A neighbour that keeps shaking hands while the alert is up takes nobody's place.
    auto neighbour = connectPhone(port);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue);
    EXPECT_EQ(link->alerts.shown.size(), 1);

    link->alerts.answer(0, 0);  // "Accept New Connection"
    const auto& acceptance = link->controller->phoneAcceptance();
    EXPECT_TRUE(acceptance.isAccepted(LinkPhoneAcceptance::identityOf(kPhone)));
    EXPECT_FALSE(acceptance.isAccepted(LinkPhoneAcceptance::identityOf(kNeighbour)));
    EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue);
    EXPECT_EQ(hello(*phone, kPhone), kSuccess);
    EXPECT_EQ(onPhone([&] { return phone->BackupStart(1); }), kSuccess);
    EXPECT_EQ(onPhone([&] { return neighbour->SendTableStart2(ETableType::ett_m_sms, false); }), kNoDevice);
}

TEST_F(LinkTrust, ATypedCodeAdmitsTheFirstPhoneFromItsAddressOnly) {
    link->controller->setTypedCodeAddress(QStringLiteral("127.0.0.1"));
    auto phone = connectPhone(port);
    EXPECT_EQ(hello(*phone, kPhone), kSuccess);
    EXPECT_TRUE(link->controller->phoneAcceptance().isAccepted(LinkPhoneAcceptance::identityOf(kPhone)));
    EXPECT_EQ(link->controller->typedCodeAddress(), QString());
    // Another device behind the same address is not let in by the code.
    auto neighbour = connectPhone(port);
    EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue);
    EXPECT_FALSE(link->controller->phoneAcceptance().isAccepted(LinkPhoneAcceptance::identityOf(kNeighbour)));
    EXPECT_EQ(onPhone([&] { return neighbour->BackupStart(1); }), kNoDevice);
}

TEST_F(LinkTrust, AcceptDuringATransferLeavesItRunning) {
    acceptAhead(*link->controller, kPhone);
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone, kPhone), kSuccess);
    ASSERT_EQ(onPhone([&] { return phone->BackupStart(1); }), kSuccess);
    auto second = connectPhone(port);
    EXPECT_EQ(hello(*second, kNeighbour).ResultType, EResultType::asterrorcontinue);
    ASSERT_EQ(link->alerts.shown, QList<LinkAlert>{LinkAlert::NewConnection});
    link->alerts.answer(0, 0);
    // The running transfer keeps its state and its lock, and goes on to its end.
    EXPECT_EQ(status(), aDeviceCommon::kTransferRunning);
    EXPECT_TRUE(link->host->dontClick.load());
    EXPECT_EQ(hello(*second, kNeighbour).ResultType, EResultType::asterrorcontinue);
    EXPECT_EQ(onPhone([&] { return phone->SendTableStart2(ETableType::ett_m_sms, false); }), kSuccess);
    EXPECT_EQ(onPhone([&] { return phone->SendTableRows(oneSmsRow()); }), kSuccess);
    EXPECT_EQ(onPhone([&] { return phone->BackupFinish(true); }), kSuccess);
    EXPECT_EQ(status(), aDeviceCommon::kTransferFinished);
    EXPECT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
    // Then the phone the user accepted is taken, without asking again.
    second = connectPhone(port);
    EXPECT_EQ(hello(*second, kNeighbour), kSuccess);
    EXPECT_EQ(link->alerts.shown.count(LinkAlert::NewConnection), 1);
    EXPECT_EQ(onPhone([&] { return phone->BackupStart(1); }), kNoDevice);
}

TEST_F(LinkTrust, AfterAWhatsAppBackupFailsThePhoneIsTakenAtOnce) {
    acceptAhead(*link->controller, kPhone);
    link->host->whatsapp.decryptCode = -1;
    link->host->whatsapp.decryptText = QStringLiteral("Please recheck your 64-digit key");
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone, kPhone), kSuccess);
    ASSERT_EQ(onPhone([&] { return phone->BackupStartWhatsapp(1, 2, "wrong", "msgstore.db.crypt15"); }),
              kSuccess);
    ASSERT_EQ(
        onPhone([&] { return phone->SendFileChunk2("WhatsApp/Databases/msgstore.db.crypt15", 1, 1, "x"); }),
        kSuccess);
    const SResult failed = onPhone([&] { return phone->BackupFinishWhatsapp(true, ""); });
    EXPECT_EQ(failed.ResultString, "Please recheck your 64-digit key");
    EXPECT_EQ(link->host->backupAlerts.size(), 1);
    // A retry with another key is still heard on the same connection.
    link->host->whatsapp.decryptCode = -1;
    EXPECT_EQ(onPhone([&] { return phone->BackupFinishWhatsapp(true, "other"); }).ResultString,
              "Please recheck your 64-digit key");
    EXPECT_EQ(link->host->whatsapp.key, QStringLiteral("other"));

    // The phone starts over: taken at once, under its own name, with no new-device alert.
    link->views.calls.clear();
    phone = connectPhone(port);
    EXPECT_EQ(hello(*phone, kPhone), kSuccess);
    EXPECT_EQ(link->views.calls, (QStringList{"guide 3", "history Anna's phone||selected"}));
    EXPECT_EQ(onPhone([&] { return phone->BackupStart(1); }), kSuccess);
    EXPECT_EQ(onPhone([&] { return phone->BackupFinish(true); }), kSuccess);
    EXPECT_FALSE(link->alerts.shown.contains(LinkAlert::NewConnection));
    EXPECT_EQ(link->host->backupAlerts.size(), 2);
}

// Every phone the user accepted stays accepted when another is accepted or transfers, and is
// taken whenever no other phone holds the link: a phone whose transfer has ended, or whose
// connections have all been closed for the grace, holds no one out.
TEST_F(LinkTrust, AnAcceptedPhoneIsTakenOnceTheOtherHasEnded) {
    acceptAhead(*link->controller, kPhone);
    link->controller->setSessionGrace(200ms);
    const auto start = [&](ThriftBackupClient& client) {
        return onPhone([&] { return client.BackupStart(1); });
    };
    const auto finish = [&](ThriftBackupClient& client) {
        const SResult finished = onPhone([&] { return client.BackupFinish(true); });
        EXPECT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
        return finished;
    };
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone, kPhone), kSuccess);
    ASSERT_EQ(start(*phone), kSuccess);
    ASSERT_EQ(finish(*phone), kSuccess);
    phone.reset();

    // The neighbour is new: the user accepts it in the alert, and both are remembered.
    auto neighbour = connectPhone(port);
    EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue);
    ASSERT_EQ(link->alerts.shown.count(LinkAlert::NewConnection), 1);
    link->alerts.answer(int(link->alerts.shown.indexOf(LinkAlert::NewConnection)), 0);
    ASSERT_EQ(hello(*neighbour, kNeighbour), kSuccess);
    const QStringList remembered =
        UserDefaults::standard().value(QString::fromLatin1(LinkPhoneAcceptance::kOptionKey)).toStringList();
    EXPECT_TRUE(remembered.contains(LinkPhoneAcceptance::identityOf(kPhone)));
    EXPECT_TRUE(remembered.contains(LinkPhoneAcceptance::identityOf(kNeighbour)));
    ASSERT_EQ(start(*neighbour), kSuccess);
    ASSERT_EQ(finish(*neighbour), kSuccess);
    neighbour.reset();

    // Right after the neighbour's transfer the phone is taken at once, unasked.
    phone = connectPhone(port);
    EXPECT_EQ(hello(*phone, kPhone), kSuccess);
    EXPECT_EQ(link->views.calls.last(), QStringLiteral("history Android Device||selected"));
    // While its transfer runs the neighbour waits, and the user is not asked about it again;
    // once the transfer has ended it is taken.
    ASSERT_EQ(start(*phone), kSuccess);
    neighbour = connectPhone(port);
    EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue);
    EXPECT_EQ(start(*neighbour), kNoDevice);
    EXPECT_EQ(status(), aDeviceCommon::kTransferRunning);
    ASSERT_EQ(finish(*phone), kSuccess);
    neighbour = connectPhone(port);  // the refused call closed its connection
    EXPECT_EQ(hello(*neighbour, kNeighbour), kSuccess);

    // A phone that shook hands and went away without a transfer: while its connection is open
    // it holds the link, once its connections have been closed for the grace it does not.
    phone = connectPhone(port);
    EXPECT_EQ(hello(*phone, kPhone).ResultType, EResultType::asterrorcontinue);
    neighbour.reset();
    ASSERT_TRUE(waitUntil([&] { return link->controller->connectedPeerAddress().isEmpty(); }));
    EXPECT_EQ(status(), aDeviceCommon::kConnected);
    EXPECT_EQ(hello(*phone, kPhone), kSuccess);
    EXPECT_EQ(link->alerts.shown.count(LinkAlert::NewConnection), 2);
}

// One phone's data at a time: a phone's later transfers add to what it sent before, another
// phone's first transfer, of messages or of a WhatsApp backup, starts from nothing.
TEST_F(LinkTrust, AnotherPhonesFirstTransferRemovesWhatThePhoneBeforeSent) {
    acceptAhead(*link->controller, kPhone);
    acceptAhead(*link->controller, kNeighbour);
    const QString device = dataStore + QStringLiteral("device/");
    const auto messages = [&](ThriftBackupClient& client, const QMap<QString, QString>& who,
                              const char* part) {
        ASSERT_EQ(hello(client, who), kSuccess);
        ASSERT_EQ(onPhone([&] { return client.BackupStart(1); }), kSuccess);
        ASSERT_EQ(onPhone([&] { return client.SendTableStart2(ETableType::ett_m_sms, false); }), kSuccess);
        ASSERT_EQ(onPhone([&] { return client.SendTableRows(oneSmsRow()); }), kSuccess);
        ASSERT_EQ(onPhone([&] { return client.SendFile(part, "bytes"); }), kSuccess);
        ASSERT_EQ(onPhone([&] { return client.BackupFinish(true); }), kSuccess);
        ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
    };
    const auto backup = [&](ThriftBackupClient& client, const QMap<QString, QString>& who, int source,
                            const std::string& folder) {
        ASSERT_EQ(hello(client, who), kSuccess);
        ASSERT_EQ(onPhone([&] { return client.BackupStartWhatsapp(1, source, "k", "msgstore.db.crypt15"); }),
                  kSuccess);
        ASSERT_EQ(onPhone([&] {
                      return client.SendFileChunk2(folder + "/Databases/msgstore.db.crypt15", 1, 1, "x");
                  }),
                  kSuccess);
        ASSERT_EQ(onPhone([&] { return client.BackupFinishWhatsapp(true, ""); }), kSuccess);
        ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
    };
    const auto exists = [&](const QString& relative) { return QFileInfo::exists(dataStore + relative); };
    const QString whatsApp = QStringLiteral("device/WhatsApp/Databases/msgstore.db.crypt15");
    const QString business = QStringLiteral("device/WhatsApp Business/Databases/msgstore.db.crypt15");

    // The phone: messages, its WhatsApp, messages again. Its backup stays.
    auto phone = connectPhone(port);
    ASSERT_NO_FATAL_FAILURE(messages(*phone, kPhone, "content://mms/part/1"));
    ASSERT_NO_FATAL_FAILURE(backup(*phone, kPhone, 2, "WhatsApp"));
    ASSERT_NO_FATAL_FAILURE(messages(*phone, kPhone, "content://mms/part/2"));
    EXPECT_TRUE(exists(whatsApp));
    EXPECT_TRUE(exists(QStringLiteral("device/content$##mms#part#2")));
    phone.reset();

    // The neighbour's WhatsApp Business backup: nothing of the phone's is left.
    auto neighbour = connectPhone(port);
    ASSERT_NO_FATAL_FAILURE(backup(*neighbour, kNeighbour, 3, "WhatsApp Business"));
    EXPECT_EQ(QDir(device).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("WhatsApp Business")});
    for (const char* name : {"amessage.db", "acontact.db"}) EXPECT_FALSE(exists(QLatin1String(name))) << name;
    // Its messages then keep its backup.
    ASSERT_NO_FATAL_FAILURE(messages(*neighbour, kNeighbour, "content://mms/part/3"));
    EXPECT_TRUE(exists(business));
    EXPECT_TRUE(exists(QStringLiteral("device/content$##mms#part#3")));
    neighbour.reset();

    // The phone's messages again: the neighbour's backup and parts are gone, the rows are the
    // phone's alone.
    phone = connectPhone(port);
    ASSERT_NO_FATAL_FAILURE(messages(*phone, kPhone, "content://mms/part/4"));
    EXPECT_EQ(QDir(device).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("content$##mms#part#4")});
    EXPECT_EQ(AndroidStorageSupport::query(dataStore + QStringLiteral("amessage.db"),
                                           QStringLiteral("SELECT body FROM sms"))
                  .size(),
              1);
}

TEST(LinkPortsInUse, ASecondCopyOnTakenPortsSaysSoOnce) {
    // Both copies are given the same offset (as a test's environment fixes it): none of the
    // second copy's ports can be opened.
    LinkPorts ports = LinkTest::freeLoopbackPorts();
    ports.broadcastAddress.clear();
    androidController first(ports);
    LinkTest::RecordingAlerts firstAlerts;
    first.setAlertPresenter(&firstAlerts);
    first.startListenDevice();
    // The first copy has been running for a while.
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        for (const auto server :
             {AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
              AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact}) {
            if (first.androidThriftController().serverState(server) != LinkServerState::Listening)
                return false;
        }
        return true;
    }));
    androidController second(ports);
    LinkTest::RecordingAlerts alerts;
    second.setAlertPresenter(&alerts);
    second.startListenDevice();
    ASSERT_TRUE(LinkTest::waitUntil([&] { return !alerts.shown.isEmpty(); }));
    LinkTest::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(alerts.shown, QList<LinkAlert>{LinkAlert::PortsInUse});
    const int base = ports.tcpBase + *ports.portOffset;
    EXPECT_EQ(alerts.subjects.first(), QStringLiteral("%1, %2, %3, %4 (TCP), %5 (UDP)")
                                           .arg(base)
                                           .arg(base + 1)
                                           .arg(base + 2)
                                           .arg(base + 3)
                                           .arg(ports.udpListenPort));
    // No server listens: only now does the alert say that phones cannot connect.
    EXPECT_TRUE(second.noServerListening());
    const LinkAlertText text = LinkAlertText::of(LinkAlert::PortsInUse, alerts.subjects.first());
    EXPECT_EQ(text.messageText, QStringLiteral("Phones Cannot Connect"));
    EXPECT_EQ(text.informativeText,
              QStringLiteral("The ports %1 could not be opened, so no phone can reach this window. Another "
                             "program may be using them (another copy of Pavrondel, perhaps): close it, then "
                             "start Pavrondel again.")
                  .arg(alerts.subjects.first()));
    // The first copy took its ports and says nothing.
    EXPECT_TRUE(firstAlerts.shown.isEmpty());
    second.stopServers();
    first.stopServers();
}
