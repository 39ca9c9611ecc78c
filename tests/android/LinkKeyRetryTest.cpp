// A WhatsApp backup that could not be read: the phone may send another key for ten minutes, on
// the connection it used or on a new one, with or without shaking hands again; the backup
// replaces the store in the phone's folder only once it has decrypted, and the trust ends as it
// always does otherwise. Loopback only, with the service client as the phone and the link's
// clock set ahead for the pauses.
#include "LinkPhoneFixture.h"

#include "android/LinkPhoneAcceptance.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <vector>

using namespace TransferTestRig;
using LinkTest::acceptAhead;
using LinkTest::waitUntil;
using namespace std::chrono_literals;

namespace {

const SResult kWrongKey{EResultType::asterrorcontinue, "Please recheck your 64-digit key"};

const QString kRun = QString::number(QDateTime::currentMSecsSinceEpoch());
const QMap<QString, QString> kPhone{{"MANUFACTURER", "Acme"}, {"MODEL", "A1"}, {"SERIAL", kRun}};
const QMap<QString, QString> kNeighbour{{"MANUFACTURER", "Acme"}, {"MODEL", "Z9"}, {"SERIAL", kRun}};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LinkKeyRetry : public LinkPhoneFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LinkPhoneFixture::SetUp());
        acceptAhead(*link->controller, kPhone);
        // The store an earlier backup of this phone left.
        link->transfer->setDataOwner(LinkPhoneAcceptance::identityOf(kPhone));
        ASSERT_TRUE(QDir().mkpath(store()));
        QFile good(store() + QStringLiteral("msgstore.db.krypt15"));
        ASSERT_TRUE(good.open(QIODevice::WriteOnly));
        good.write("good");
    }

    QString store() const { return dataStore + QStringLiteral("device/WhatsApp/Databases/"); }
    QString incoming() const { return dataStore + QStringLiteral("device-incoming/"); }
    QByteArray storeFile() const { return readAll(store() + QStringLiteral("msgstore.db.krypt15")); }
    quint64 status() const { return link->connectionStatus(); }

    SResult hello(ThriftBackupClient& client, const QMap<QString, QString>& device = kPhone) {
        return LinkPhoneFixture::hello(client, device);
    }
    // The phone sends a backup under a key that does not open it.
    SResult sendWithWrongKey(ThriftBackupClient& phone, const std::string& content) {
        link->host->whatsapp.decryptCode = 0;
        link->host->whatsapp.decryptText = QString::fromStdString(kWrongKey.ResultString);
        EXPECT_EQ(onPhone([&] { return phone.BackupStartWhatsapp(1, 2, "wrong", "msgstore.db.crypt15"); }),
                  kSuccess);
        EXPECT_EQ(onPhone([&] {
                      return phone.SendFileChunk2("WhatsApp/Databases/msgstore.db.krypt15", 1, 1, content);
                  }),
                  kSuccess);
        return onPhone([&] { return phone.BackupFinishWhatsapp(true, ""); });
    }
    SResult sendKey(ThriftBackupClient& phone, const std::string& key) {
        link->host->whatsapp.decryptCode = 1;
        link->host->whatsapp.decryptText.clear();
        return onPhone([&] { return phone.BackupFinishWhatsapp(true, key); });
    }
};

}  // namespace

TEST_F(LinkKeyRetry, TheRightKeyIsTakenLongAfterAWrongOneOnAnyConnectionOfThePhone) {
    const struct {
        const char* name;
        bool newConnection;
        bool handshake;
    } cases[] = {
        {"the same connection", false, false},
        {"a new connection", true, false},
        {"a new connection after a new handshake", true, true},
    };
    QByteArray previous = "good";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto phone = connectPhone(port);
        ASSERT_EQ(hello(*phone), kSuccess);
        const std::string content = std::string("backup over ") + c.name;
        ASSERT_EQ(sendWithWrongKey(*phone, content), kWrongKey);
        EXPECT_TRUE(link->controller->keyRetryOpen());
        // The store in place is as it was; the backup waits beside it.
        EXPECT_EQ(storeFile(), previous);
        EXPECT_EQ(readAll(incoming() + QStringLiteral("WhatsApp/Databases/msgstore.db.krypt15")),
                  QByteArray::fromStdString(content));
        EXPECT_FALSE(link->host->dontClick.load());

        // The user takes three quarters of a minute to type the key; the phone may have put
        // its connection down meanwhile.
        if (c.newConnection) {
            phone.reset();
            ASSERT_NO_FATAL_FAILURE(hungUp());
        }
        pause(45s);
        EXPECT_EQ(link->controller->connectedPeerAddress(), QStringLiteral("127.0.0.1"));
        if (c.newConnection) phone = connectPhone(port);
        if (c.handshake) {
            // The phone's own retry is taken at once, and the window shows nothing new about it.
            EXPECT_EQ(hello(*phone), kSuccess);
            EXPECT_FALSE(link->alerts.shown.contains(LinkAlert::NewConnection));
        }
        EXPECT_EQ(sendKey(*phone, "right"), kSuccess);
        EXPECT_EQ(link->host->whatsapp.key, QStringLiteral("right"));
        EXPECT_EQ(status(), aDeviceCommon::kTransferFinished);
        EXPECT_EQ(link->host->finishes.last(), std::make_pair(true, QString()));
        // Decrypted where it arrived, it took the place of the store.
        previous = QByteArray::fromStdString(content);
        EXPECT_EQ(storeFile(), previous);
        EXPECT_FALSE(QFileInfo::exists(incoming()));
        EXPECT_FALSE(link->controller->keyRetryOpen());
        // The transfer's end ended the trust of its handshake, as always.
        EXPECT_EQ(link->controller->connectedPeerAddress(), QString());
        EXPECT_EQ(onPhone([&] { return phone->BackupFinishWhatsapp(true, "again"); }), kNoDevice);
        ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
    }
    EXPECT_EQ(link->host->backupAlerts.size(), 3);
}

TEST_F(LinkKeyRetry, AnotherPhoneIsRefusedAndTheRetryEndsAsTheTrustDoes) {
    // Without a backup waiting for its key, the trust ends half a minute after the phone hung up.
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone), kSuccess);
    phone.reset();
    ASSERT_NO_FATAL_FAILURE(hungUp());
    pause(31s);
    EXPECT_EQ(link->controller->connectedPeerAddress(), QString());

    // Another identity from the phone's address meanwhile is refused, on every call.
    phone = connectPhone(port);
    ASSERT_EQ(hello(*phone), kSuccess);
    ASSERT_EQ(sendWithWrongKey(*phone, "first"), kWrongKey);
    phone.reset();
    ASSERT_NO_FATAL_FAILURE(hungUp());
    pause(2min);
    // (A refused call ends its connection.)
    auto neighbour = connectPhone(port);
    EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue);
    ASSERT_EQ(link->alerts.shown, QList<LinkAlert>{LinkAlert::NewConnection});
    EXPECT_EQ(sendKey(*neighbour, "neighbour's"), kNoDevice);
    neighbour = connectPhone(port);
    EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue);
    EXPECT_EQ(onPhone([&] { return neighbour->BackupStartWhatsapp(1, 2, "k", "msgstore.db.crypt15"); }),
              kNoDevice);
    EXPECT_EQ(link->host->whatsapp.key, QStringLiteral("wrong"));
    EXPECT_EQ(storeFile(), QByteArray("good"));
    link->alerts.answer(0, 1);  // "Ignore"
    neighbour.reset();
    ASSERT_NO_FATAL_FAILURE(hungUp());

    // Ten minutes after the phone hung up, its backup is given up.
    pause(7min);
    EXPECT_TRUE(link->controller->keyRetryOpen());
    pause(2min);
    EXPECT_FALSE(link->controller->keyRetryOpen());
    EXPECT_EQ(status(), aDeviceCommon::kReady);
    EXPECT_FALSE(QFileInfo::exists(incoming()));
    phone = connectPhone(port);
    EXPECT_EQ(sendKey(*phone, "right"), kNoDevice);
    EXPECT_EQ(storeFile(), QByteArray("good"));

    // Offline ends it at once.
    phone = connectPhone(port);
    ASSERT_EQ(hello(*phone), kSuccess);
    ASSERT_EQ(sendWithWrongKey(*phone, "second"), kWrongKey);
    onPhone([&] {
        phone->Offline(7);
        return 0;
    });
    EXPECT_TRUE(waitUntil([&] { return !link->controller->keyRetryOpen(); }));
    phone = connectPhone(port);
    EXPECT_EQ(sendKey(*phone, "right"), kNoDevice);

    // So does another phone that the user accepts.
    phone = connectPhone(port);
    ASSERT_EQ(hello(*phone), kSuccess);
    ASSERT_EQ(sendWithWrongKey(*phone, "third"), kWrongKey);
    neighbour = connectPhone(port);
    EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue);
    ASSERT_EQ(link->alerts.shown.size(), 2);
    link->alerts.answer(1, 0);  // "Accept New Connection"
    EXPECT_FALSE(link->controller->keyRetryOpen());
    EXPECT_EQ(sendKey(*phone, "right"), kNoDevice);
    EXPECT_EQ(hello(*neighbour, kNeighbour), kSuccess);

    // None of the refused backups touched the store in place.
    EXPECT_EQ(storeFile(), QByteArray("good"));
    EXPECT_FALSE(QFileInfo::exists(incoming()));
    EXPECT_EQ(link->host->finishes, (QList<std::pair<bool, QString>>{}));
}

TEST_F(LinkKeyRetry, ANewTransferGivesUpTheBackupThatWaited) {
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone), kSuccess);
    ASSERT_EQ(sendWithWrongKey(*phone, "waiting"), kWrongKey);
    // The phone starts over with its messages after a new handshake.
    ASSERT_EQ(hello(*phone), kSuccess);
    EXPECT_EQ(onPhone([&] { return phone->BackupStart(1); }), kSuccess);
    EXPECT_FALSE(link->controller->keyRetryOpen());
    EXPECT_FALSE(QFileInfo::exists(incoming()));
    EXPECT_EQ(onPhone([&] { return phone->BackupFinish(true); }), kSuccess);
    EXPECT_EQ(storeFile(), QByteArray("good"));
    ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
}

TEST_F(LinkKeyRetry, AnAcceptedPhoneIsTakenOnceThePhoneWaitingForItsKeyHasHungUp) {
    acceptAhead(*link->controller, kNeighbour);
    // While the phone's connection is open it may still send the key on it: another phone,
    // accepted or not, is asked about.
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone), kSuccess);
    ASSERT_EQ(sendWithWrongKey(*phone, "waiting"), kWrongKey);
    auto neighbour = connectPhone(port);
    EXPECT_EQ(hello(*neighbour, kNeighbour).ResultType, EResultType::asterrorcontinue);
    ASSERT_EQ(link->alerts.shown, QList<LinkAlert>{LinkAlert::NewConnection});
    link->alerts.answer(0, 1);  // "Ignore"
    EXPECT_TRUE(link->controller->keyRetryOpen());

    // Hung up, the phone holds no one out while its user types the key: the accepted phone is
    // taken at once, without being asked about, and the backup that waited goes.
    phone.reset();
    neighbour.reset();
    ASSERT_NO_FATAL_FAILURE(hungUp());
    pause(10s);
    neighbour = connectPhone(port);
    EXPECT_EQ(hello(*neighbour, kNeighbour), kSuccess);
    EXPECT_EQ(link->alerts.shown.size(), 1);
    EXPECT_FALSE(link->controller->keyRetryOpen());
    EXPECT_FALSE(QFileInfo::exists(incoming()));
    EXPECT_EQ(onPhone([&] { return neighbour->BackupStart(1); }), kSuccess);
    EXPECT_EQ(onPhone([&] { return neighbour->BackupFinish(true); }), kSuccess);

    // The key that comes later has no backup to open; the accepted phone's transfer emptied the
    // phone's folder of the earlier phone's store.
    phone = connectPhone(port);
    EXPECT_EQ(sendKey(*phone, "right"), kNoDevice);
    EXPECT_EQ(link->host->whatsapp.key, QStringLiteral("wrong"));
    EXPECT_FALSE(QFileInfo::exists(store() + QStringLiteral("msgstore.db.krypt15")));
    EXPECT_FALSE(QFileInfo::exists(incoming()));
    ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
}

// While the backup waits for its key, a connection from the phone's address that never shook
// hands brings the key and nothing else: every other call is refused as on any connection
// without a handshake, before it is read. The connection that shook hands, and every connection
// after a new handshake, are taken as before.
TEST_F(LinkKeyRetry, WithoutAHandshakeARetryConnectionBringsTheKeyAndNothingElse) {
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone), kSuccess);
    ASSERT_EQ(sendWithWrongKey(*phone, "the phone's backup"), kWrongKey);
    phone.reset();
    ASSERT_NO_FATAL_FAILURE(hungUp());
    pause(45s);
    const QString waiting = incoming() + QStringLiteral("WhatsApp/Databases/msgstore.db.krypt15");
    const QString planted = dataStore + QStringLiteral("device/planted.txt");

    const std::vector<std::pair<const char*, std::function<SResult(ThriftBackupClient&)>>> calls{
        {"SendFileChunk2 into the phone's folder",
         [](ThriftBackupClient& c) { return c.SendFileChunk2("planted.txt", 1, 1, "planted"); }},
        {"SendFileChunk2 over the waiting backup",
         [](ThriftBackupClient& c) {
             return c.SendFileChunk2("WhatsApp/Databases/msgstore.db.krypt15", 1, 1, "planted");
         }},
        {"SendFile", [](ThriftBackupClient& c) { return c.SendFile("planted.txt", "planted"); }},
        {"SendFileChunk",
         [](ThriftBackupClient& c) { return c.SendFileChunk("planted.txt", 1, 1, "planted"); }},
        {"SendTableStart", [](ThriftBackupClient& c) { return c.SendTableStart(ETableType::ett_m_sms); }},
        {"SendTableStart2",
         [](ThriftBackupClient& c) { return c.SendTableStart2(ETableType::ett_m_sms, false); }},
        {"SendTableRow", [](ThriftBackupClient& c) { return c.SendTableRow(oneSmsRow().begin()->second); }},
        {"SendTableRows", [](ThriftBackupClient& c) { return c.SendTableRows(oneSmsRow()); }},
        {"SendLog", [](ThriftBackupClient& c) { return c.SendLog("log"); }},
        {"BackupStart", [](ThriftBackupClient& c) { return c.BackupStart(1); }},
        {"BackupStartWhatsapp",
         [](ThriftBackupClient& c) { return c.BackupStartWhatsapp(1, 2, "planted", "planted.crypt15"); }},
        {"BackupFinish", [](ThriftBackupClient& c) { return c.BackupFinish(true); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // (A refused call ends its connection.)
        auto stranger = connectPhone(port);
        EXPECT_EQ(onPhone([&] { return call(*stranger); }), kNoDevice);
    }
    // Nor does Offline end the wait on such a connection.
    auto stranger = connectPhone(port);
    onPhone([&] {
        stranger->Offline(7);
        return 0;
    });
    waitUntil([] { return false; }, 200ms);
    EXPECT_TRUE(link->controller->keyRetryOpen());
    EXPECT_EQ(status(), aDeviceCommon::kTransferRunning);
    EXPECT_FALSE(QFileInfo::exists(planted));
    EXPECT_EQ(readAll(waiting), QByteArray("the phone's backup"));
    EXPECT_EQ(link->host->whatsapp.key, QStringLiteral("wrong"));
    EXPECT_EQ(storeFile(), QByteArray("good"));
    EXPECT_TRUE(link->host->finishes.isEmpty());

    // The key is taken on such a connection: the backup that waited takes the store's place.
    stranger = connectPhone(port);
    EXPECT_EQ(sendKey(*stranger, "right"), kSuccess);
    EXPECT_EQ(link->host->whatsapp.key, QStringLiteral("right"));
    EXPECT_EQ(storeFile(), QByteArray("the phone's backup"));
    EXPECT_EQ(status(), aDeviceCommon::kTransferFinished);
    EXPECT_FALSE(QFileInfo::exists(planted));
    ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
}

TEST_F(LinkKeyRetry, AfterANewHandshakeEveryConnectionOfThePhoneIsTakenAsBefore) {
    auto phone = connectPhone(port);
    ASSERT_EQ(hello(*phone), kSuccess);
    ASSERT_EQ(sendWithWrongKey(*phone, "first try"), kWrongKey);
    // The connection that shook hands is the phone's own: a new file on it is written as before
    // (into the backup that waits).
    EXPECT_EQ(onPhone([&] {
                  return phone->SendFileChunk2("WhatsApp/Databases/msgstore.db.krypt15", 1, 1, "again");
              }),
              kSuccess);
    phone.reset();
    ASSERT_NO_FATAL_FAILURE(hungUp());

    // The phone shakes hands again and sends its backup anew, partly on a further connection
    // that said nothing: all of it is taken.
    phone = connectPhone(port);
    ASSERT_EQ(hello(*phone), kSuccess);
    EXPECT_TRUE(link->controller->keyRetryOpen());
    auto further = connectPhone(port);
    link->host->whatsapp.decryptCode = 1;
    link->host->whatsapp.decryptText.clear();
    EXPECT_EQ(onPhone([&] { return further->BackupStartWhatsapp(1, 2, "right", "msgstore.db.crypt15"); }),
              kSuccess);
    EXPECT_EQ(onPhone([&] {
                  return further->SendFileChunk2("WhatsApp/Databases/msgstore.db.krypt15", 1, 1,
                                                 "second try");
              }),
              kSuccess);
    EXPECT_EQ(onPhone([&] { return further->SendFile("content://mms/part/1", "part"); }), kSuccess);
    EXPECT_EQ(onPhone([&] { return phone->BackupFinishWhatsapp(true, ""); }), kSuccess);
    EXPECT_EQ(storeFile(), QByteArray("second try"));
    EXPECT_EQ(readAll(dataStore + QStringLiteral("device/content$##mms#part#1")), QByteArray("part"));
    ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
}
