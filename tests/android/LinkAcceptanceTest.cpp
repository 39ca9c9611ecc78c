// Phones are accepted, not assumed: a stranger on the network can neither shake hands nor
// transfer; the phone the user accepted (in the new-device alert, or by typing its code)
// transfers as before and is remembered across a restart.
#include "LinkDataStoreFixture.h"
#include "SimulatedPhone.h"
#include "TransferTestRig.h"

#include "android/LinkBoundedProtocol.h"
#include "android/LinkPhoneAcceptance.h"
#include "android/ThriftBackupMessages.h"
#include "android/ThriftLinkConfiguration.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

using namespace TransferTestRig;
using namespace apache::thrift;

namespace {

QJsonObject phoneDescription(const QString& model) {
    const QJsonArray tables = QJsonDocument::fromJson(R"([
      {"type": 8, "rows": [{"_id": 1, "address": "+15550100"}]},
      {"type": 3, "rows": [{"_id": 1, "recipient_ids": "1"}]},
      {"type": 1, "rows": [
        {"_id": 1, "thread_id": 1, "address": "+15550100", "type": 1, "date": 1700000000000, "body": "Hello"}]}
    ])")
                                  .array();
    QJsonObject device;
    device[QStringLiteral("MANUFACTURER")] = QStringLiteral("Acme");
    device[QStringLiteral("BRAND")] = QStringLiteral("acme");
    device[QStringLiteral("MODEL")] = model;
    device[QStringLiteral("DEVICENAME")] = QString(model + QStringLiteral(" of Anna"));
    device[QStringLiteral("SERIAL")] = QStringLiteral("unknown");
    QJsonObject file;
    file[QStringLiteral("uri")] = QStringLiteral("content://mms/part/1");
    file[QStringLiteral("text")] = QStringLiteral("picture");
    QJsonObject description;
    description[QStringLiteral("device")] = device;
    description[QStringLiteral("tables")] = tables;
    description[QStringLiteral("files")] = QJsonArray{file};
    return description;
}

// The window's alerts as a user answers them: "Accept New Connection" a moment after the sheet
// comes up, or no answer at all (button -1) from a user who does not know the phone.
struct AnsweringAlerts : androidLinkAlertPresenter {
    QList<LinkAlert> shown;
    int button = 0;
    void showAlert(LinkAlert alert, const QString&, std::function<void(int)> completion) override {
        shown << alert;
        if (completion && button >= 0) {
            QTimer::singleShot(50, [completion, answer = button] { completion(answer); });
        }
    }
};

class LinkAcceptance : public LinkDataStoreFixture {
protected:
    // The link as the program starts it, with the window's alerts.
    std::unique_ptr<Link> start() {
        auto link = std::make_unique<Link>(dataStore);
        link->controller->setAlertPresenter(&alerts);
        EXPECT_NE(link->phonePort(), 0);
        return link;
    }
    QString transfer(Link& link, const QJsonObject& description, int retryWindowMs) {
        SimulatedPhone::Ports ports;
        ports.tcpBase = link.ports.tcpBase;
        SimulatedPhone phone(ports);
        phone.setRetryWindowMs(retryWindowMs);
        QString result;
        const int addon = link.phonePort() - ports.tcpBase;
        EXPECT_EQ(runPhone([&] { result = phone.transfer(addon, description); }), "");
        return result;
    }
    // Everything the link wrote into the data folder.
    QStringList written() const {
        QStringList names = QDir(dataStore).entryList(QDir::Files);
        for (const QString& name : QDir(dataStore + QStringLiteral("device/")).entryList(QDir::Files))
            names << QStringLiteral("device/") + name;
        return names;
    }

    AnsweringAlerts alerts;
};

}  // namespace

TEST_F(LinkAcceptance, AStrangersHandshakeAndTransferWriteNothing) {
    alerts.button = -1;  // the user does not know this phone and leaves the alert
    auto link = start();
    const QJsonObject stranger = phoneDescription(QStringLiteral("Stranger 1"));
    EXPECT_EQ(transfer(*link, stranger, 600), QStringLiteral("BackupStart refused: Error: No Connected Device"));
    EXPECT_EQ(written(), QStringList());
    EXPECT_EQ(link->connectionStatus(), 1u);
    EXPECT_EQ(link->controller->connectedPeerAddress(), QString());
    // Its words are not kept either, and the user was asked once however often it retried.
    EXPECT_EQ(link->controller->myADeviceCommon()->fBuildModel(), QString());
    EXPECT_EQ(alerts.shown.count(LinkAlert::NewConnection), 1);
    EXPECT_FALSE(link->controller->phoneAcceptance().isAccepted(
        LinkPhoneAcceptance::identityOf(SimulatedPhone::deviceInfo(stranger))));
}

// A transfer call of a host that is not the phone is answered before its arguments are read:
// here they claim a hundred million rows, which reading would have refused without an answer.
TEST_F(LinkAcceptance, AStrangersTransferCallIsRefusedBeforeItsPayloadIsRead) {
    auto link = start();
    const int port = link->phonePort();
    SResult answer;
    EXPECT_EQ(runPhone([&] {
                  auto socket = std::make_shared<transport::TSocket>("127.0.0.1", port);
                  socket->setRecvTimeout(5000);
                  auto buffered = std::make_shared<transport::TBufferedTransport>(socket);
                  buffered->open();
                  auto protocol = ThriftLinkConfiguration::binaryProtocol(buffered);
                  protocol->writeMessageBegin("SendTableRows", protocol::T_CALL, 7);
                  protocol->writeStructBegin("args");
                  protocol->writeFieldBegin("Rows", protocol::T_MAP, 1);
                  protocol->writeMapBegin(protocol::T_I32, protocol::T_MAP, 100'000'000);
                  buffered->flush();
                  std::string name;
                  protocol::TMessageType type{};
                  int32_t seqid = 0;
                  protocol->readMessageBegin(name, type, seqid);
                  EXPECT_EQ(name, "SendTableRows");
                  EXPECT_EQ(type, protocol::T_REPLY);
                  EXPECT_EQ(seqid, 7);
                  ThriftBackup_SendTableRows_result result;
                  result.read(protocol.get());
                  if (result.success) answer = *result.success;
              }),
              "");
    EXPECT_EQ(answer, (SResult{EResultType::asterrorbreak, "Error: No Connected Device"}));
    EXPECT_EQ(written(), QStringList());
}

TEST_F(LinkAcceptance, APhoneAcceptedInTheAlertTransfersAndIsRememberedAcrossARestart) {
    const QJsonObject phone = phoneDescription(QStringLiteral("Phone 2"));
    {
        auto link = start();
        // The phone retries while the user accepts it in the alert.
        EXPECT_EQ(transfer(*link, phone, 10000), QString());
        EXPECT_EQ(alerts.shown.count(LinkAlert::NewConnection), 1);
        EXPECT_EQ(link->connectionStatus(), 5u);
        EXPECT_EQ(link->controller->myADeviceCommon()->fBuildModel(), QStringLiteral("Phone 2"));
        EXPECT_TRUE(QFile::exists(dataStore + QStringLiteral("amessage.db")));
        EXPECT_TRUE(QFile::exists(dataStore + QStringLiteral("device/content$##mms#part#1")));
        link->controller->stopServers();
    }
    // The options file names it by its identity.
    const QString identity = LinkPhoneAcceptance::identityOf(SimulatedPhone::deviceInfo(phone));
    EXPECT_TRUE(UserDefaults::standard()
                    .value(QString::fromLatin1(LinkPhoneAcceptance::kOptionKey))
                    .toStringList()
                    .contains(identity));

    // After a restart the phone connects at once, as a known phone does.
    alerts.shown.clear();
    QFile::remove(dataStore + QStringLiteral("amessage.db"));
    auto link = start();
    EXPECT_EQ(transfer(*link, phone, 0), QString());
    EXPECT_EQ(alerts.shown.count(LinkAlert::NewConnection), 0);
    EXPECT_TRUE(QFile::exists(dataStore + QStringLiteral("amessage.db")));
}

TEST_F(LinkAcceptance, APhoneAtTheAddressOfATypedCodeIsAcceptedAndRemembered) {
    const QJsonObject phone = phoneDescription(QStringLiteral("Phone 3"));
    auto link = start();
    link->controller->setTypedCodeAddress(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(transfer(*link, phone, 0), QString());
    EXPECT_EQ(alerts.shown.count(LinkAlert::NewConnection), 0);
    EXPECT_TRUE(link->controller->phoneAcceptance().isAccepted(
        LinkPhoneAcceptance::identityOf(SimulatedPhone::deviceInfo(phone))));
}

TEST(LinkPhoneAcceptanceTest, TheIdentityIsTheDocumentedDigest) {
    // MANUFACTURER, BRAND, MODEL, DEVICENAME, SERIAL joined by line feeds, SHA-256 in hex.
    const QString identity = LinkPhoneAcceptance::identityOf(
        {{"MANUFACTURER", "Acme"}, {"BRAND", "acme"}, {"MODEL", "X1"}, {"DEVICENAME", "Anna"}, {"RELEASE", "14"}});
    EXPECT_EQ(identity, QString::fromLatin1(QCryptographicHash::hash("Acme\nacme\nX1\nAnna\n",
                                                                      QCryptographicHash::Sha256)
                                                .toHex()));
    // Other entries do not count; a changed model is another phone.
    EXPECT_EQ(identity, LinkPhoneAcceptance::identityOf({{"MANUFACTURER", "Acme"},
                                                         {"BRAND", "acme"},
                                                         {"MODEL", "X1"},
                                                         {"DEVICENAME", "Anna"},
                                                         {"SDK_INT", "34"}}));
    EXPECT_NE(identity, LinkPhoneAcceptance::identityOf(
                            {{"MANUFACTURER", "Acme"}, {"BRAND", "acme"}, {"MODEL", "X2"}, {"DEVICENAME", "Anna"}}));
}

TEST(LinkPhoneAcceptanceTest, AHandEditedListKeepsOnlyIdentities) {
    const QString key = QString::fromLatin1(LinkPhoneAcceptance::kOptionKey);
    const QString good = QString(64, u'a');
    UserDefaults::standard().setValue(key, QStringList{good.toUpper(), QStringLiteral("not an identity"), good});
    LinkPhoneAcceptance acceptance;
    EXPECT_EQ(acceptance.accepted(), QStringList{good});
    UserDefaults::standard().remove(key);
}

TEST(LinkPhoneAcceptanceTest, AcceptingAPhoneForgetsNoOther) {
    const QString key = QString::fromLatin1(LinkPhoneAcceptance::kOptionKey);
    const QString a(64, u'a'), b(64, u'b'), c(64, u'c');
    UserDefaults::standard().setValue(key, QStringList{a});
    LinkPhoneAcceptance acceptance;
    // A phone is added to the options while the program runs (by hand, or another copy).
    UserDefaults::standard().setValue(key, QStringList{a, b});
    acceptance.accept(c);
    // It stays, as older than the phones this copy accepted.
    EXPECT_EQ(UserDefaults::standard().value(key).toStringList(), (QStringList{b, a, c}));
    // A phone accepted again is the newest, and the others stay.
    acceptance.accept(a);
    EXPECT_EQ(UserDefaults::standard().value(key).toStringList(), (QStringList{b, c, a}));
    EXPECT_TRUE(acceptance.isAccepted(a));
    EXPECT_TRUE(acceptance.isAccepted(c));
    UserDefaults::standard().remove(key);
}
