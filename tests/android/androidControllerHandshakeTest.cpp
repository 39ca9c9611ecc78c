/*
 * Exercises androidController's handshake and transfer entry points directly, without servers or
 * sockets, by calling them the way the service handler would inside a LinkPeer::Scope that names
 * the caller's address. HandshakeFixture wires recording alerts, views and a recording transfer
 * into the controller, clears the shared new-connection flag and zeroes the handshake pacing. Its
 * handshake() accepts the info ahead and returns the reply code and text. The tests cover the
 * version rules and exact reply texts, a second phone and the user's answer, what the device
 * record keeps, the backup config per client version, and which calls each state and address
 * admits. They also cover address normalising, port settings from the environment and row batches
 * that partly fail.
 */
#include "LinkControllerSupport.h"

#include "android/LinkPeer.h"
#include "android/ThriftBackupHandler.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

using namespace LinkTest;

namespace {

// The accepted phone and another host on the same network; the state checks compare callers
// against kPhone.
const QString kPhone = QStringLiteral("192.168.1.20");
const QString kOther = QStringLiteral("192.168.1.99");

struct HandshakeFixture : ::testing::Test {
    // No servers and no sockets: the operations are called directly, as the handler would.
    androidController controller{LinkPorts{}};
    RecordingAlerts alerts;
    RecordingViews views;
    // Shared with the controller; tests read its calls list to see what was forwarded.
    std::shared_ptr<RecordingTransfer> transfer = std::make_shared<RecordingTransfer>();

    void SetUp() override {
        // The flag lives in the shared commonController, so without this reset it could carry over
        // from an earlier test and hide the new-connection alert.
        commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
        controller.setAlertPresenter(&alerts);
        controller.setViews(&views);
        controller.setTransfer(transfer);
        // The pacing of handshakes has tests of its own; here it would only cost time.
        controller.handshakeThrottle().setSettings({std::chrono::milliseconds(0),
                                                    std::chrono::milliseconds(0),
                                                    std::chrono::milliseconds(0), std::chrono::seconds(10)});
    }

    // The code starts at -9, a value none of the expected replies uses, so a call that never sets
    // it shows up.
    struct Reply {
        qint32 code = -9;
        QString text;
    };
    // Calls sendADeviceInfoResult as if from `from`, kPhone by default; info goes into the device
    // record and ignore is passed through unchanged.
    Reply handshake(const QString& version, const QString& client, bool ignore = false,
                    const QString& from = kPhone, QMap<QString, QString> info = {}) {
        // The version rules are tried on phones the user accepted before.
        acceptAhead(controller, info);
        LinkPeer::Scope peer(from);
        Reply reply;
        reply.text = controller.sendADeviceInfoResult(info, version, client, ignore, reply.code);
        return reply;
    }
    quint64 status() const { return controller.myADeviceCommon()->fConnectionStatus(); }
};

// JSON replies carry the four-character prefix #JS#, which is stripped before parsing; a plain
// reply fails the prefix check.
QJsonObject jsonOf(const QString& reply) {
    EXPECT_TRUE(reply.startsWith(QLatin1String("#JS#"))) << reply.toStdString();
    return QJsonDocument::fromJson(reply.mid(4).toUtf8()).object();
}

}  // namespace

TEST_F(HandshakeFixture, VersionRulesGiveTheRepliesCodesAndStates) {
    const QString outdatedJson =
        androidController::sendADeviceInfoResult_GetErrorContinueJsonString1001(2650);
    const QString successJson = androidController::sendADeviceInfoResult_GetSuccess(2800);
    // Each row gives the version, client, ignore flag, expected code, reply, status after and
    // whether the update alert shows. A version under 2, or none, asks for an update and stays at
    // status 1. Version 2 with no client, or one under 2500, gets code 2 and the download address
    // even with ignore. Clients 2500 and 2550abc connect with an empty text. 2650 and 2799 connect
    // but answer 1001 with the alert unless ignore is set, while 2800 and version ' 12x' succeed.
    const struct {
        const char* version;
        const char* client;
        bool ignore;
        qint32 code;
        QString reply;
        quint64 status;
        bool updateAlert;
    } cases[] = {
        {"1", "3000", false, 0, QStringLiteral("Please update App"), 1, true},
        {"", "3000", false, 0, QStringLiteral("Please update App"), 1, true},
        {"2", "", false, 2, androidController::appDownloadAddress(), 1, true},
        {"2", "2499", true, 2, androidController::appDownloadAddress(), 1, true},
        {"2", "2500", false, 1, QString(), 2, false},
        {"2", "2550abc", false, 1, QString(), 2, false},
        {"2", "2650", false, 0, outdatedJson, 2, true},
        {"2", "2650", true, 1, successJson, 2, false},
        {"3", "2799", false, 0, outdatedJson, 2, true},
        {"2", "2800", false, 1, successJson, 2, false},
        {" 12x", "9000", false, 1, successJson, 2, false},
    };
    for (const auto& c : cases) {
        // Each case starts unconnected with empty records, so one case's connection cannot turn
        // the next into a second phone.
        controller.myADeviceCommon()->setFConnectionStatus(1);
        alerts.shown.clear();
        views.calls.clear();
        const Reply reply =
            handshake(QString::fromLatin1(c.version), QString::fromLatin1(c.client), c.ignore);
        const std::string label = std::string(c.version) + "/" + c.client + (c.ignore ? "/ignore" : "");
        EXPECT_EQ(reply.code, c.code) << label;
        EXPECT_EQ(reply.text, c.reply) << label;
        EXPECT_EQ(status(), c.status) << label;
        EXPECT_EQ(alerts.shown,
                  c.updateAlert ? QList<LinkAlert>{LinkAlert::NeedUpdateAppOnAndroid} : QList<LinkAlert>{})
            << label;
        // Only a connection reaches the views, as guide step 3 and the history row, and makes the
        // caller the connected peer.
        if (c.status == 2) {
            EXPECT_EQ(views.calls, (QStringList{"guide 3", "history Android Device||selected"})) << label;
            EXPECT_EQ(controller.connectedPeerAddress(), kPhone);
        } else {
            EXPECT_TRUE(views.calls.isEmpty()) << label;
        }
    }
}

// Below client 2600 the already-connected reply is plain text and success is empty; from 2600 both
// are #JS# JSON, and at 2800 the JSON is pretty-printed.
TEST_F(HandshakeFixture, RepliesAreTheExactTexts) {
    EXPECT_EQ(androidController::sendADeviceInfoResult_GetErrorContinueJsonString1000(2599),
              QStringLiteral("Error: The computer already has a phone connected."));
    EXPECT_EQ(
        jsonOf(androidController::sendADeviceInfoResult_GetErrorContinueJsonString1000(2600)),
        (QJsonObject{{"v", "1"}, {"a", "1000"}, {"b", "Error: The computer already has a phone connected."}}));
    EXPECT_EQ(jsonOf(androidController::sendADeviceInfoResult_GetErrorContinueJsonString1001(2650)),
              (QJsonObject{{"v", "1"},
                           {"a", "1001"},
                           {"b", androidController::appDownloadAddress()},
                           {"c", "1"},
                           {"d", "1"},
                           {"e", "0"},
                           {"f", "1"}}));
    EXPECT_EQ(androidController::sendADeviceInfoResult_GetSuccess(2599), QString());
    EXPECT_EQ(jsonOf(androidController::sendADeviceInfoResult_GetSuccess(2600)),
              (QJsonObject{{"v", "1"}, {"c", "1"}, {"d", "1"}, {"e", "0"}, {"f", "1"}}));
    // Pretty-printed: one member per line.
    EXPECT_TRUE(androidController::sendADeviceInfoResult_GetSuccess(2800).contains(u'\n'));
}

TEST_F(HandshakeFixture, ASecondPhoneIsRefusedAndTheUserDecides) {
    // The first phone connects with a model and a brand that later checks compare against.
    handshake("2", "2800", false, kPhone, {{"MODEL", "Pixel"}, {"BRAND", "google"}});
    ASSERT_EQ(status(), 2u);

    // Another host, even with a valid app: already connected, its entries are not kept, one alert
    // while it is on screen however often the phone retries.
    for (int retry = 0; retry < 3; ++retry) {
        const Reply reply = handshake("2", "2800", false, kOther, {{"MODEL", "Intruder"}});
        EXPECT_EQ(reply.code, 0);
        EXPECT_EQ(jsonOf(reply.text).value("a").toString(), QStringLiteral("1000"));
    }
    // An outdated app of another host neither disconnects the phone nor replaces its record.
    EXPECT_EQ(handshake("1", "", false, kOther, {{"MODEL", "Old"}}).text,
              QStringLiteral("Please update App"));
    EXPECT_EQ(handshake("2", "100", false, kOther).code, 2);
    EXPECT_EQ(status(), 2u);
    EXPECT_EQ(controller.myADeviceCommon()->fBuildModel(), QStringLiteral("Pixel"));
    EXPECT_EQ(controller.connectedPeerAddress(), kPhone);
    // One new-connection alert, though five handshakes came from kOther.
    ASSERT_EQ(alerts.shown.count(LinkAlert::NewConnection), 1);

    // "Accept New Connection": the retry of the second phone is accepted and it becomes the phone.
    alerts.answer(int(alerts.shown.indexOf(LinkAlert::NewConnection)), 0);
    EXPECT_EQ(status(), 1u);
    EXPECT_FALSE(
        commonController::sharedInstance().getVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION")).isValid());
    EXPECT_EQ(handshake("2", "2800", false, kOther, {{"MODEL", "Second"}}).code, 1);
    EXPECT_EQ(controller.connectedPeerAddress(), kOther);
    EXPECT_EQ(controller.FDeviceIP(), kOther);
    EXPECT_EQ(controller.myADeviceCommon()->fBuildModel(), QStringLiteral("Second"));
    // kOther's info had no BRAND, so the first phone's brand stays in the record.
    EXPECT_EQ(controller.myADeviceCommon()->fBuildBrand(), QStringLiteral("google"));  // absent key kept

    // "Ignore" leaves the status and clears the flag, so a later retry alerts again.
    handshake("2", "2800", false, kPhone);
    // Answer 1 ignores: kPhone, now the other host, stays refused, and its next retry raises a
    // third alert.
    alerts.answer(int(alerts.shown.lastIndexOf(LinkAlert::NewConnection)), 1);
    EXPECT_EQ(status(), 2u);
    handshake("2", "2800", false, kPhone);
    EXPECT_EQ(alerts.shown.count(LinkAlert::NewConnection), 3);
}

TEST_F(HandshakeFixture, TheRecordKeepsTheInfoEntriesOfAReadyHandshakeEvenWhenRefused) {
    handshake("1", "", false, kPhone,
              {{"DEVICENAME", "Anna's phone"},
               {"BRAND", "samsung"},
               {"MODEL", "S20"},
               {"RELEASE", "13"},
               {"SDK_INT", "33"},
               {"SERIAL", "X1"},
               {"PROCESS_ID", "77"},
               {"IP", "10.0.0.9"},
               {"MANUFACTURER", "Samsung"},
               {"DEFAULTSMSAPP", "com.google.android.apps.messaging"},
               {"DEFAULTSMSAPPVERSION", "5"},
               {"BUILDTYPE", "user"},
               {"Version", "1"},
               {"brand", "x"}});
    // Refused for version 1, yet every known key is stored; the lowercase brand and the Version
    // key change nothing.
    const auto device = controller.myADeviceCommon();
    EXPECT_EQ(device->fDeviceName(), QStringLiteral("Anna's phone"));
    EXPECT_EQ(device->fBuildBrand(), QStringLiteral("samsung"));
    EXPECT_EQ(device->fBuildModel(), QStringLiteral("S20"));
    EXPECT_EQ(device->fBuildVersionRelease(), QStringLiteral("13"));
    EXPECT_EQ(device->fBuildVersionINT(), QStringLiteral("33"));
    EXPECT_EQ(device->fBuildSerial(), QStringLiteral("X1"));
    EXPECT_EQ(device->fProcessID(), QStringLiteral("77"));
    EXPECT_EQ(device->fIP(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(device->fBuildManufacturer(), QStringLiteral("Samsung"));
    EXPECT_EQ(device->fDefaultSMSAppVersion(), QStringLiteral("5"));
    EXPECT_EQ(device->fBuildType(), QStringLiteral("user"));
    EXPECT_EQ(device->GetDefaultSMSAppType(), QStringLiteral("google"));  // the app decides before the brand
    // The address the phone reports is not its address.
    EXPECT_EQ(controller.connectedPeerAddress(), QString());
}

// A known SMS app package decides first. Without one the brand decides, matched case-sensitively,
// so Google gives nothing while samsung-eu gives samsung and googlesamsung gives google.
TEST(aDeviceCommonTest, DefaultSMSAppType) {
    const struct {
        const char* app;
        const char* brand;
        const char* type;
    } cases[] = {{"com.google.android.apps.messaging", "samsung", "google"},
                 {"com.samsung.android.messaging", "google", "samsung"},
                 {"org.other", "samsung-eu", "samsung"},
                 {"", "google", "google"},
                 {"", "Google", ""},
                 {"", "googlesamsung", "google"},
                 {"", "", ""}};
    for (const auto& c : cases) {
        aDeviceCommon device;
        device.setFDefaultSMSApp(QString::fromLatin1(c.app));
        device.setFBuildBrand(QString::fromLatin1(c.brand));
        EXPECT_EQ(device.GetDefaultSMSAppType(), QString::fromLatin1(c.type)) << c.app << "/" << c.brand;
    }
    // A fresh record starts at status 1, and its empty API level gives an empty Android version.
    EXPECT_EQ(aDeviceCommon().fConnectionStatus(), 1u);
    EXPECT_EQ(aDeviceCommon().GetAndroidVersionFromAPILevel(), QString());
}

// Client 2500 keeps protocol version 1. The status is reset to 1 so that the 2501 handshake
// connects afresh, which raises the whole config to {success, false, 2, 2}.
TEST_F(HandshakeFixture, BackupConfigFollowsTheAcceptedVersion) {
    ThriftBackupHandler handler(controller);
    EXPECT_EQ(handler.GetBackupConfig().protocolversion, 1);
    handshake("2", "2500");
    EXPECT_EQ(handler.GetBackupConfig().protocolversion, 1);
    controller.myADeviceCommon()->setFConnectionStatus(1);
    handshake("2", "2501");
    EXPECT_EQ(handler.GetBackupConfig(), (SBackupConfigResult{{EResultType::astsuccess, ""}, false, 2, 2}));
}

// Each transfer call is tried in states 1, 2, 4 and 5 from the phone, another host, the phone's
// IPv4-mapped IPv6 form and no address. Only callers ending in the phone's address are admitted:
// start calls in state 2 or 5, the rest in state 4. A refusal sets code -1, reaches no transfer
// and keeps the state. Its text is Reading Device in Progress only for the phone's start call in
// state 4.
TEST_F(HandshakeFixture, TransferCallsComeOnlyFromThePhoneInTheirState) {
    enum Step { Start, During };
    const struct {
        const char* name;
        Step step;
        std::function<QString(androidController&, qint32&)> call;
    } calls[] = {
        {"backupStartResult", Start, [](auto& c, qint32& r) { return c.backupStartResult(5, r); }},
        {"backupStartWhatsappResult", Start,
         [](auto& c, qint32& r) {
             return c.backupStartWhatsappResult(0, 2, "secret", "msgstore.db.crypt14", r);
         }},
        {"SendTableStart", During, [](auto& c, qint32& r) { return c.SendTableStartResult(3, r); }},
        {"SendTableStart2Result", During,
         [](auto& c, qint32& r) { return c.SendTableStart2Result(3, false, r); }},
        {"SendTableRowResult", During, [](auto& c, qint32& r) { return c.SendTableRowResult({}, r); }},
        {"SendTableRows", During,
         [](auto& c, qint32& r) {
             return c.SendTableRowsResult({{}, {}}, r);
         }},
        {"SendFileResult", During, [](auto& c, qint32& r) { return c.SendFileResult("a", "x", r); }},
        {"SendFileChunkResult", During,
         [](auto& c, qint32& r) { return c.SendFileChunkResult("a", 1, 1, "x", r); }},
        {"SendFileChunk2Result", During,
         [](auto& c, qint32& r) { return c.SendFileChunk2Result("a", 1, 1, "x", r); }},
        {"BackupFinishResult", During, [](auto& c, qint32& r) { return c.BackupFinishResult(true, r); }},
        {"backupFinishWhatsappResult", During,
         [](auto& c, qint32& r) { return c.backupFinishWhatsappResult(true, "", r); }},
    };
    const QString noDevice = QStringLiteral("Error: No Connected Device");
    for (const auto& c : calls) {
        for (const quint64 state : {1, 2, 4, 5}) {
            for (const QString& from : {kPhone, kOther, QStringLiteral("::ffff:192.168.1.20"), QString()}) {
                // A fresh handshake each time: the end of a transfer ends the trust of the last.
                controller.myADeviceCommon()->setFConnectionStatus(1);
                handshake("2", "2800");
                ASSERT_EQ(controller.connectedPeerAddress(), kPhone);
                controller.myADeviceCommon()->setFConnectionStatus(state);
                transfer->calls.clear();
                LinkPeer::Scope peer(from);
                qint32 code = -9;
                const QString text = c.call(controller, code);
                const bool fromPhone = from.endsWith(kPhone);
                const bool allowed = fromPhone && (c.step == Start ? (state == 2 || state == 5) : state == 4);
                const std::string label =
                    std::string(c.name) + " state " + std::to_string(state) + " from " + from.toStdString();
                if (allowed) {
                    EXPECT_EQ(code, 1) << label;
                    // SendTableStart and SendTableRows lack the Result suffix, so they are not
                    // checked for a single forwarded call; the batch is checked after the loop.
                    if (QString::fromLatin1(c.name).endsWith(QLatin1String("Result"))) {
                        EXPECT_EQ(transfer->calls, QStringList{c.name}) << label;
                    }
                } else {
                    EXPECT_EQ(code, -1) << label;
                    EXPECT_EQ(text, fromPhone && c.step == Start && state == 4
                                        ? QStringLiteral("Error: Reading Device in Progress")
                                        : noDevice)
                        << label;
                    EXPECT_TRUE(transfer->calls.isEmpty()) << label;
                    EXPECT_EQ(controller.myADeviceCommon()->fConnectionStatus(), state) << label;
                }
            }
        }
    }
    // A batch goes row by row to the transfer and succeeds as a whole.
    controller.myADeviceCommon()->setFConnectionStatus(1);
    handshake("2", "2800");
    controller.myADeviceCommon()->setFConnectionStatus(4);
    transfer->calls.clear();
    LinkPeer::Scope peer(kPhone);
    qint32 code = -9;
    // Three empty rows give three transfer calls, an empty text and code 1.
    EXPECT_EQ(controller.SendTableRowsResult({{}, {}, {}}, code), QString());
    EXPECT_EQ(code, 1);
    EXPECT_EQ(transfer->calls.size(), 3);
}

// IPv4-mapped prefixes and leading spaces are removed, IPv6 stays, and anything that is not an
// address becomes empty; a nested scope restores the outer address when it ends.
TEST(LinkPeerTest, AddressesAreNormalisedToIPv4) {
    EXPECT_EQ(LinkPeer::normalised("::ffff:10.0.0.5"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(LinkPeer::normalised(" 10.0.0.5"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(LinkPeer::normalised("fe80::1"), QStringLiteral("fe80::1"));
    EXPECT_EQ(LinkPeer::normalised("phone"), QString());
    EXPECT_EQ(LinkPeer::current(), QString());
    {
        LinkPeer::Scope outer("::ffff:127.0.0.1");
        EXPECT_EQ(LinkPeer::current(), QStringLiteral("127.0.0.1"));
        {
            LinkPeer::Scope inner("10.1.1.1");
            EXPECT_EQ(LinkPeer::current(), QStringLiteral("10.1.1.1"));
        }
        EXPECT_EQ(LinkPeer::current(), QStringLiteral("127.0.0.1"));
    }
    EXPECT_EQ(LinkPeer::current(), QString());
}

TEST(LinkPortsTest, EnvironmentMovesThePorts) {
    // With none of the variables set: port base 60000, no fixed offset, UDP ports 60256 and 60257,
    // the all-hosts broadcast address and listening on every interface.
    const LinkPorts defaults = LinkPorts::fromEnvironment();
    EXPECT_EQ(defaults.tcpBase, 60000);
    EXPECT_FALSE(defaults.portOffset.has_value());
    EXPECT_EQ(defaults.udpSendPort, 60256);
    EXPECT_EQ(defaults.udpListenPort, 60257);
    EXPECT_EQ(defaults.broadcastAddress, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(defaults.listenAddress, QStringLiteral("0.0.0.0"));

    qputenv("PAVRONDEL_PORT_BASE", "31000");
    qputenv("PAVRONDEL_PORT_OFFSET", "254");
    qputenv("PAVRONDEL_UDP_SEND_PORT", "31300");
    qputenv("PAVRONDEL_UDP_LISTEN_PORT", "31301");
    // The text off empties the broadcast address.
    qputenv("PAVRONDEL_UDP_BROADCAST_ADDRESS", "off");
    qputenv("PAVRONDEL_LINK_ADDRESS", "127.0.0.1");
    LinkPorts moved = LinkPorts::fromEnvironment();
    EXPECT_EQ(moved.tcpBase, 31000);
    EXPECT_EQ(moved.portOffset, 254);
    EXPECT_EQ(moved.udpSendPort, 31300);
    EXPECT_EQ(moved.udpListenPort, 31301);
    EXPECT_TRUE(moved.broadcastAddress.isEmpty());
    EXPECT_EQ(moved.listenAddress, QStringLiteral("127.0.0.1"));

    // Out of range or not a number: the default.
    qputenv("PAVRONDEL_PORT_OFFSET", "255");
    qputenv("PAVRONDEL_UDP_SEND_PORT", "x");
    qputenv("PAVRONDEL_UDP_BROADCAST_ADDRESS", "127.0.0.1");
    moved = LinkPorts::fromEnvironment();
    EXPECT_FALSE(moved.portOffset.has_value());
    EXPECT_EQ(moved.udpSendPort, 60256);
    EXPECT_EQ(moved.broadcastAddress, QStringLiteral("127.0.0.1"));
    // Unset so that later tests read the defaults again.
    for (const char* name :
         {"PAVRONDEL_PORT_BASE", "PAVRONDEL_PORT_OFFSET", "PAVRONDEL_UDP_SEND_PORT",
          "PAVRONDEL_UDP_LISTEN_PORT", "PAVRONDEL_UDP_BROADCAST_ADDRESS", "PAVRONDEL_LINK_ADDRESS"}) {
        qunsetenv(name);
    }

    // The offset is fixed for the controller; drawn from 0 to 254 without one.
    LinkPorts fixed;
    fixed.portOffset = 17;
    EXPECT_EQ(androidController(fixed).FThriftPortAddon(), 17);
    EXPECT_LE(androidController(LinkPorts{}).FThriftPortAddon(), 254);
}

namespace {
// The first row throws and every later row is refused with code -1 and a text of its own; rows
// counts every call.
struct FailingRowTransfer : RecordingTransfer {
    int rows = 0;
    QString SendTableRowResult(const STableCellBridgeList&, qint32& r) override {
        if (++rows == 1) throw std::runtime_error("insert failed");
        r = -1;
        return QStringLiteral("row refused");
    }
};
}  // namespace

TEST_F(HandshakeFixture, ABatchOfRowsGoesOnPastFailedRowsAndReportsThem) {
    handshake("2", "2800");
    controller.myADeviceCommon()->setFConnectionStatus(4);
    LinkPeer::Scope peer(kPhone);
    qint32 code = -9;
    // With the recording transfer, a batch of two stores both rows.
    EXPECT_EQ(controller.SendTableRowsResult({{}, {}}, code), QString());
    EXPECT_EQ(code, 1);

    auto failing = std::make_shared<FailingRowTransfer>();
    controller.setTransfer(failing);
    // The thrown first row does not stop the second; the exception becomes Row Not Stored and the
    // batch answers code 0.
    EXPECT_EQ(controller.SendTableRowsResult({{}, {}}, code), QStringLiteral("Error: Row Not Stored"));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(failing->rows, 2);
    // A refused row's own text is passed back as the batch's text.
    EXPECT_EQ(controller.SendTableRowsResult({{}}, code), QStringLiteral("row refused"));
    EXPECT_EQ(code, 0);
}

TEST_F(HandshakeFixture, TheConnectedPhoneIntroducingItselfAgainIsNoNewDevice) {
    // The phone app shakes hands before each transfer: after its messages, before its WhatsApp
    // backup. Between its transfers it is accepted again at once, without the new-device alert.
    const QMap<QString, QString> pixel{{"DEVICENAME", "Pixel"}};
    ASSERT_EQ(handshake("2", "2800", false, kPhone, pixel).code, 1);
    // kConnected and kTransferFinished are the states between transfers. In each, the same phone
    // gets the success reply and the status returns to kConnected.
    for (const quint64 between : {aDeviceCommon::kConnected, aDeviceCommon::kTransferFinished}) {
        controller.myADeviceCommon()->setFConnectionStatus(between);
        const Reply again = handshake("2", "2800", false, kPhone, pixel);
        EXPECT_EQ(again.code, 1) << between;
        EXPECT_EQ(again.text, androidController::sendADeviceInfoResult_GetSuccess(2800)) << between;
        EXPECT_EQ(status(), aDeviceCommon::kConnected) << between;
    }
    EXPECT_FALSE(alerts.shown.contains(LinkAlert::NewConnection));
    EXPECT_EQ(controller.connectedPeerAddress(), kPhone);

    // While its own transfer runs a new handshake is not taken as a restart: refused as before,
    // and so is another host between the transfers.
    controller.myADeviceCommon()->setFConnectionStatus(aDeviceCommon::kTransferRunning);
    // In kTransferRunning the same phone is refused with code 0 and the state is kept.
    EXPECT_EQ(handshake("2", "2800", false, kPhone, pixel).code, 0);
    EXPECT_EQ(status(), aDeviceCommon::kTransferRunning);
    controller.myADeviceCommon()->setFConnectionStatus(aDeviceCommon::kTransferFinished);
    // Cleared so that the other host's handshake can raise the alert again.
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
    EXPECT_EQ(handshake("2", "2800", false, kOther).code, 0);
    EXPECT_EQ(status(), aDeviceCommon::kTransferFinished);
    EXPECT_EQ(controller.connectedPeerAddress(), kPhone);
    EXPECT_GE(alerts.shown.count(LinkAlert::NewConnection), 1);
}
