/*
 * Exercises the link's UDP discovery: phones are played by sockets bound to their own loopback
 * addresses on the phone's port, send announcement datagrams to the controller's listener and read
 * its answers. The fixture builds a controller on free ports, records alerts instead of showing
 * them, and starts the broadcast listener before each test. The tests check the fixed online and
 * offline datagrams, which announcements are answered or ignored, and that update alerts appear
 * once per kind. They also check that a second host cannot take the connected phone until the user
 * accepts, and that a start broadcast keeps only its first answer.
 */
#include "LinkControllerSupport.h"

#include "android/LinkPeer.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

using namespace LinkTest;

namespace {

// The phone's datagram socket on the phone's port, at a loopback address of its own.
struct PhoneSocket {
    QUdpSocket socket;
    // Binding to a distinct 127.0.0.N address lets each socket stand for a separate host; port 0
    // takes any free port.
    PhoneSocket(const char* address, int port) {
        EXPECT_TRUE(socket.bind(QHostAddress(QString::fromLatin1(address)), quint16(port)));
    }

    // The next datagram within the time limit (empty when none came).
    QNetworkDatagram next(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        // Serves the main thread's events while waiting, since the controller's sockets deliver on
        // that loop; on time-out nothing is pending and a null datagram is returned.
        waitUntil([&] { return socket.hasPendingDatagrams(); }, limit);
        return socket.hasPendingDatagrams() ? socket.receiveDatagram() : QNetworkDatagram();
    }
    // 150 ms without a datagram counts as silence, so this only shows that no answer came
    // promptly.
    bool quiet() { return next(std::chrono::milliseconds(150)).isNull(); }
};

// Byte 0 is the version, byte 1 the type 3, bytes 2 to 5 the process id and bytes 6 and 7 the app
// version, both little-endian; bytes past the eighth stay zero. Shorter datagrams are cut with
// left(), for example dropping the app version's last byte.
QByteArray announcement(quint8 version, qint32 processID, quint16 appVersion, int size = 8) {
    QByteArray bytes(size, '\0');
    bytes[0] = char(version);
    bytes[1] = 3;
    qToLittleEndian<qint32>(processID, bytes.data() + 2);
    qToLittleEndian<quint16>(appVersion, bytes.data() + 6);
    return bytes;
}

struct DiscoveryFixture : ::testing::Test {
    // Drawn with the Fixed default, so the controller keeps the offset these ports were chosen
    // for.
    LinkPorts ports = freeLoopbackPorts();
    std::unique_ptr<androidController> controller;
    RecordingAlerts alerts;
    QUdpSocket sender;

    void SetUp() override {
        controller = std::make_unique<androidController>(ports);
        controller->setAlertPresenter(&alerts);
        // Listening must succeed before any announcement, or every test would only meet silence.
        ASSERT_TRUE(controller->listenADeviceBroadcast());
        ASSERT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
    }

    // A datagram to the listener from the phone at the given loopback address.
    void announce(const QByteArray& bytes, PhoneSocket& from) {
        // Sent from the phone's own socket, so the listener takes that socket's loopback address
        // as the phone's IP.
        from.socket.writeDatagram(bytes, QHostAddress::LocalHost, quint16(ports.udpListenPort));
    }
    // The answer every valid announcement gets: the online datagram with the controller's current
    // port offset.
    QByteArray serverOnline() const {
        return AndroidThriftController::serverOnlineDatagram(controller->FThriftPortAddon());
    }
};

}  // namespace

TEST(LinkDatagramTest, FixedBytes) {
    // The offset shows as the third byte (17 as 11, 254 as fe); the other bytes do not change.
    EXPECT_EQ(AndroidThriftController::serverOnlineDatagram(17), QByteArray::fromHex("0101110102010101"));
    EXPECT_EQ(AndroidThriftController::serverOnlineDatagram(254), QByteArray::fromHex("0101fe0102010101"));
    EXPECT_EQ(AndroidThriftController::serverOfflineDatagram(), QByteArray::fromHex("0102000002010101"));
}

TEST_F(DiscoveryFixture, AnAnnouncementIsAnsweredWithTheOffsetAndMalformedOnesAreIgnored) {
    PhoneSocket phone("127.0.0.1", ports.udpSendPort);
    // Three malformed announcements: seven bytes long, a zero process id, and type 4 instead of 3.
    // None is answered and no device address is recorded.
    announce(announcement(2, 4242, 2800).left(7), phone);
    announce(announcement(2, 0, 2800), phone);
    QByteArray typeFour = announcement(2, 5, 2800);
    typeFour[1] = 4;
    announce(typeFour, phone);
    EXPECT_TRUE(phone.quiet());
    EXPECT_EQ(controller->FDeviceIP(), QString());

    // A 9-byte announcement is read like an 8-byte one; the process id is kept sign-extended.
    announce(announcement(2, -2, 2800, 9), phone);
    const QNetworkDatagram answer = phone.next();
    EXPECT_EQ(answer.data(), serverOnline());
    EXPECT_EQ(controller->FDeviceIP(), QStringLiteral("127.0.0.1"));
    // -2 read as a signed 32-bit value and then widened keeps every high bit set, so it equals
    // quint64(-2).
    EXPECT_EQ(controller->FDeviceProcessID(), quint64(-2));

    // Every later valid announcement gets one more answer; the phone's answers to it are read.
    announce(announcement(2, 77, 2900), phone);
    EXPECT_EQ(phone.next().data(), serverOnline());
    EXPECT_TRUE(phone.quiet());
    // Datagrams sent back to the answer's source address and port reach the unicast connection,
    // which updates the app version and process id it recorded.
    phone.socket.writeDatagram(announcement(2, 91, 2950), answer.senderAddress(),
                               quint16(answer.senderPort()));
    auto& thrift = controller->androidThriftController();
    EXPECT_TRUE(waitUntil([&] { return thrift.DeviceAppVersion() == 2950; }));
    EXPECT_EQ(thrift.DeviceProcessID(), 91u);
    // A datagram of another shape on that connection is read as well, as the process id changing
    // from 91 shows.
    QByteArray reply = QByteArray::fromHex("0105ff5c0000000000");
    phone.socket.writeDatagram(reply, answer.senderAddress(), quint16(answer.senderPort()));
    EXPECT_TRUE(waitUntil([&] { return thrift.DeviceProcessID() == 92; }));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(DiscoveryFixture, UpdateAlertsAreShownOncePerPhone) {
    PhoneSocket phone("127.0.0.1", ports.udpSendPort);
    PhoneSocket other("127.0.0.2", ports.udpSendPort);
    // Version 1 raises the Android update alert and version 3 the alert for this program;
    // repeating each three times still gives one alert of each kind.
    for (int repeat = 0; repeat < 3; ++repeat) {
        announce(announcement(1, 5, 1000), phone);
        announce(announcement(3, 5, 9000), phone);
    }
    // No outdated announcement is answered.
    EXPECT_TRUE(phone.quiet());
    EXPECT_EQ(alerts.shown, (QList<LinkAlert>{LinkAlert::NeedUpdateAppOnAndroid, LinkAlert::NeedUpdateAppOnMac}));
    // Once the user has closed them, another phone is told too, once.
    alerts.answer(0, 0);
    alerts.answer(1, 0);
    for (int repeat = 0; repeat < 3; ++repeat) {
        announce(announcement(0, 5, 1000), other);
        announce(announcement(1, 5, 1000), phone);
    }
    EXPECT_TRUE(phone.quiet());
    EXPECT_EQ(alerts.shown,
              (QList<LinkAlert>{LinkAlert::NeedUpdateAppOnAndroid, LinkAlert::NeedUpdateAppOnMac,
                                LinkAlert::NeedUpdateAppOnAndroid}));
    // Outdated announcements never set the device address.
    EXPECT_EQ(controller->FDeviceIP(), QString());
}

// Forged "app outdated" datagrams from many addresses put up one alert, not one per address.
TEST_F(DiscoveryFixture, SpoofedOutdatedDatagramsOpenOneAlertOfAKind) {
    std::vector<std::unique_ptr<PhoneSocket>> spoofers;
    for (int host = 10; host < 60; ++host) {
        spoofers.push_back(std::make_unique<PhoneSocket>(
            QStringLiteral("127.0.0.%1").arg(host).toLatin1().constData(), 0));
        announce(announcement(1, 5, 1000), *spoofers.back());
        announce(announcement(7, 5, 1000), *spoofers.back());
    }
    PhoneSocket last("127.0.0.60", ports.udpSendPort);
    // A last host on the phone's port checks that outdated announcements get no answer here
    // either.
    announce(announcement(0, 5, 1000), last);
    EXPECT_TRUE(last.quiet());
    EXPECT_EQ(alerts.shown, (QList<LinkAlert>{LinkAlert::NeedUpdateAppOnAndroid, LinkAlert::NeedUpdateAppOnMac}));
}

TEST_F(DiscoveryFixture, AnotherHostDoesNotTakeOverTheConnectedPhone) {
    PhoneSocket phone("127.0.0.1", ports.udpSendPort);
    PhoneSocket other("127.0.0.2", ports.udpSendPort);
    {
        LinkPeer::Scope peer("127.0.0.1");
        acceptAhead(*controller);
        qint32 code = -9;
        controller->sendADeviceInfoResult({}, "2", "2800", false, code);
        ASSERT_EQ(code, 1);
    }
    // A known process id, so the test can show the other host's announcement with id 99 leaves it
    // unchanged.
    controller->setFDeviceProcessID(11);
    announce(announcement(2, 99, 2800), other);
    // The other host learns where the servers are, and nothing more changes.
    EXPECT_EQ(other.next().data(), serverOnline());
    EXPECT_EQ(controller->FDeviceIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(controller->FDeviceProcessID(), 11u);
    EXPECT_TRUE(phone.quiet());

    // Once the user accepts a new connection, the next announcement moves the address and the
    // unicast connection follows it.
    controller->myADeviceCommon()->setFConnectionStatus(1);
    announce(announcement(2, 99, 2800), other);
    EXPECT_EQ(other.next().data(), serverOnline());
    EXPECT_EQ(controller->FDeviceIP(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(controller->androidThriftController().unicastDestination(), QStringLiteral("127.0.0.2"));
    // Moving the address back by hand shows sendToAdevice goes to the current device address, not
    // to the host that announced last.
    controller->setFDeviceIP(QStringLiteral("127.0.0.1"));
    controller->sendToAdevice(true);
    EXPECT_EQ(phone.next().data(), serverOnline());
    EXPECT_TRUE(other.quiet());
}

TEST_F(DiscoveryFixture, TheStartBroadcastTakesOnlyTheFirstAnswer) {
    PhoneSocket phone("127.0.0.1", ports.udpSendPort);
    auto& thrift = controller->androidThriftController();
    // The start broadcast reaches the phone's socket, and its connection stays open for answers
    // until the first one arrives.
    controller->broadcastToAdevice();
    const QNetworkDatagram broadcast = phone.next();
    ASSERT_EQ(broadcast.data(), serverOnline());
    EXPECT_TRUE(thrift.hasBroadcastConnection());

    // An answer sent back to the broadcast's source is taken, and the broadcast connection then
    // closes.
    phone.socket.writeDatagram(announcement(2, 31, 2810), broadcast.senderAddress(),
                               quint16(broadcast.senderPort()));
    EXPECT_TRUE(waitUntil([&] { return !thrift.hasBroadcastConnection(); }));
    EXPECT_EQ(thrift.DeviceAppVersion(), 2810);
    EXPECT_EQ(thrift.DeviceProcessID(), 31u);

    // A second broadcast answered by a version the program is too old for: nothing shown, closed.
    controller->broadcastToAdevice();
    const QNetworkDatagram again = phone.next();
    ASSERT_FALSE(again.isNull());
    // A version-3 answer with app version 1 closes the connection too, raises no alert, and leaves
    // 2810 recorded.
    phone.socket.writeDatagram(announcement(3, 1, 1), again.senderAddress(), quint16(again.senderPort()));
    EXPECT_TRUE(waitUntil([&] { return !thrift.hasBroadcastConnection(); }));
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_EQ(thrift.DeviceAppVersion(), 2810);
}

TEST_F(DiscoveryFixture, ServerOfflineGoesToThePhone) {
    PhoneSocket phone("127.0.0.1", ports.udpSendPort);
    controller->sendToAdevice(false);  // no phone seen yet: nothing is sent
    EXPECT_TRUE(phone.quiet());
    // Once a device address is set, the offline datagram is sent to it on the phone's port.
    controller->setFDeviceIP(QStringLiteral("127.0.0.1"));
    controller->sendToAdevice(false);
    EXPECT_EQ(phone.next().data(), AndroidThriftController::serverOfflineDatagram());
}
