// Another phone's first data is a WhatsApp backup: the data of the phone before (its messages,
// contacts, received files and WhatsApp store) goes only once that backup has decrypted whole.
// A backup that fails, is damaged or is given up leaves every byte of it, and the phone's row
// goes on naming the phone whose data it holds. Loopback only, with the service client as both
// phones from one address and the link's clock set ahead for the pauses.
#include "LinkPhoneFixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <atomic>

using namespace TransferTestRig;
using LinkTest::acceptAhead;
using LinkTest::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString kRun = QString::number(QDateTime::currentMSecsSinceEpoch());
const QMap<QString, QString> kFirst{{"MANUFACTURER", "Acme"},
                                    {"BRAND", "acme"},
                                    {"MODEL", "A1"},
                                    {"SERIAL", kRun},
                                    {"DEVICENAME", "Anna's phone"},
                                    {"DEFAULTSMSAPP", "com.samsung.android.messaging"}};
const QMap<QString, QString> kSecond{{"MANUFACTURER", "Other"},
                                     {"BRAND", "google"},
                                     {"MODEL", "Z9"},
                                     {"SERIAL", kRun},
                                     {"DEVICENAME", "Bo's phone"}};

const QString kStoreFile = QStringLiteral("WhatsApp/Databases/msgstore.db.krypt15");

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One row of one text cell.
TableRow textRow(const std::string& column, const std::string& text) {
    STableCell cell(0, 0, 3, column);
    cell.DataString = text;
    return TableRow{{0, cell}};
}

class LinkAnotherPhonesBackup : public LinkPhoneFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LinkPhoneFixture::SetUp());
        acceptAhead(*link->controller, kFirst);
        acceptAhead(*link->controller, kSecond);
    }

    // The first phone's messages with a contact and an MMS part, then its WhatsApp backup.
    void firstPhoneSendsEverything() {
        auto phone = connectPhone(port);
        ASSERT_EQ(hello(*phone, kFirst), kSuccess);
        ASSERT_EQ(onPhone([&] { return phone->BackupStart(2); }), kSuccess);
        ASSERT_EQ(onPhone([&] { return phone->SendTableStart2(ETableType::ett_c_contacts, false); }),
                  kSuccess);
        ASSERT_EQ(onPhone([&] { return phone->SendTableRow(textRow("display_name", "Alice")); }), kSuccess);
        ASSERT_EQ(onPhone([&] { return phone->SendTableStart2(ETableType::ett_m_sms, false); }), kSuccess);
        ASSERT_EQ(onPhone([&] { return phone->SendTableRow(textRow("body", "Lunch?")); }), kSuccess);
        ASSERT_EQ(onPhone([&] { return phone->SendFile("content://mms/part/7", "an MMS part"); }), kSuccess);
        ASSERT_EQ(onPhone([&] { return phone->BackupFinish(true); }), kSuccess);
        ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
        phone = connectPhone(port);
        ASSERT_EQ(hello(*phone, kFirst), kSuccess);
        link->host->whatsapp.decryptCode = 1;
        link->host->whatsapp.decryptText.clear();
        ASSERT_EQ(onPhone([&] { return phone->BackupStartWhatsapp(1, 2, "first's", "msgstore.db.crypt15"); }),
                  kSuccess);
        ASSERT_EQ(
            onPhone([&] { return phone->SendFileChunk2(kStoreFile.toStdString(), 1, 1, "first's store"); }),
            kSuccess);
        ASSERT_EQ(onPhone([&] { return phone->BackupFinishWhatsapp(true, ""); }), kSuccess);
        ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));
    }
    // Every file of the data folder but the incoming one, with its bytes.
    QMap<QString, QByteArray> phoneData() const {
        QMap<QString, QByteArray> files;
        QDirIterator it(dataStore, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(dataStore).relativeFilePath(path);
            if (!relative.startsWith(QStringLiteral("device-incoming/")))
                files.insert(relative, readAll(path));
        }
        return files;
    }
    // The second phone begins its backup; the backup's files arrive.
    void secondPhoneSendsABackup(ThriftBackupClient& phone, const std::string& content) {
        ASSERT_EQ(hello(phone, kSecond), kSuccess);
        ASSERT_EQ(onPhone([&] { return phone.BackupStartWhatsapp(1, 2, "second's", "msgstore.db.crypt15"); }),
                  kSuccess);
        ASSERT_EQ(onPhone([&] { return phone.SendFileChunk2(kStoreFile.toStdString(), 1, 1, content); }),
                  kSuccess);
    }
    QString lastRowName() const {
        for (auto it = link->views.calls.crbegin(); it != link->views.calls.crend(); ++it)
            if (it->startsWith(QStringLiteral("history "))) return it->mid(8);
        return {};
    }
};

}  // namespace

TEST_F(LinkAnotherPhonesBackup, AFailedDamagedOrAbandonedFirstBackupLeavesThePhoneBeforeWhole) {
    ASSERT_NO_FATAL_FAILURE(firstPhoneSendsEverything());
    const QMap<QString, QByteArray> before = phoneData();
    for (const char* file : {"amessage.db", "acontact.db", "device/content$##mms#part#7",
                             "device/WhatsApp/Databases/msgstore.db.krypt15"})
        ASSERT_TRUE(before.contains(QLatin1String(file))) << file;
    const auto device = link->controller->myADeviceCommon();

    const struct {
        const char* name;
        qint32 code;  // the reader's answer to the decryption; 0 for none (the phone goes away)
        const char* text;
    } cases[] = {
        {"under a wrong key", 0, "Please recheck your 64-digit key"},
        {"damaged", -1, "Decompress Error"},
        {"abandoned before its finish", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto phone = connectPhone(port);
        ASSERT_NO_FATAL_FAILURE(secondPhoneSendsABackup(*phone, std::string("second's ") + c.name));
        // While the backup arrives the row names the phone that shook hands.
        EXPECT_EQ(lastRowName(), QStringLiteral("Android Device||selected"));
        EXPECT_EQ(device->fDeviceName(), QStringLiteral("Bo's phone"));
        if (c.text) {
            link->host->whatsapp.decryptCode = c.code;
            link->host->whatsapp.decryptText = QString::fromLatin1(c.text);
            EXPECT_EQ(onPhone([&] { return phone->BackupFinishWhatsapp(true, ""); }).ResultString, c.text);
        } else {
            phone.reset();
            ASSERT_NO_FATAL_FAILURE(hungUp());
            pause(31s);
            EXPECT_EQ(link->host->finishes.last(), std::make_pair(false, androidTransfer::kPhoneGone));
        }
        // Every byte of the first phone's data is where it was; the row and the phone's record
        // name it again, and the record gives its look.
        EXPECT_EQ(phoneData(), before);
        EXPECT_EQ(lastRowName(), QStringLiteral("Anna's phone||-"));
        EXPECT_EQ(device->fDeviceName(), QStringLiteral("Anna's phone"));
        EXPECT_EQ(device->fBuildModel(), QStringLiteral("A1"));
        EXPECT_EQ(device->GetDefaultSMSAppType(), QStringLiteral("samsung"));
        EXPECT_FALSE(link->host->dontClick.load());
        // The second phone goes (its Offline on the connection that shook hands gives its
        // backup up), or has gone.
        if (phone) {
            onPhone([&] {
                phone->Offline(7);
                return 0;
            });
            EXPECT_TRUE(waitUntil([&] {
                return !link->controller->keyRetryOpen() &&
                       !QFileInfo::exists(dataStore + QStringLiteral("device-incoming"));
            }));
            EXPECT_EQ(phoneData(), before);
            EXPECT_EQ(lastRowName(), QStringLiteral("Anna's phone||-"));
        }
        EXPECT_FALSE(QFileInfo::exists(dataStore + QStringLiteral("device-incoming")));
    }
    // None of it reached the window as the second phone's data.
    EXPECT_EQ(link->host->finishes.count(std::make_pair(true, QString())), 2);
}

TEST_F(LinkAnotherPhonesBackup, TheRightKeyLaterReplacesThePhoneBefore) {
    ASSERT_NO_FATAL_FAILURE(firstPhoneSendsEverything());
    const QMap<QString, QByteArray> before = phoneData();
    auto phone = connectPhone(port);
    ASSERT_NO_FATAL_FAILURE(secondPhoneSendsABackup(*phone, "second's store"));
    link->host->whatsapp.decryptCode = 0;
    link->host->whatsapp.decryptText = QStringLiteral("Please recheck your 64-digit key");
    ASSERT_EQ(onPhone([&] { return phone->BackupFinishWhatsapp(true, ""); }).ResultType,
              EResultType::asterrorcontinue);
    ASSERT_EQ(phoneData(), before);

    // The phone shakes hands again: the row, holding the first phone's data, is not named after
    // it.
    phone = connectPhone(port);
    ASSERT_EQ(hello(*phone, kSecond), kSuccess);
    EXPECT_EQ(lastRowName(), QStringLiteral("Android Device||selected"));
    EXPECT_EQ(phoneData(), before);

    // The right key: the backup has decrypted whole, and only now does the first phone's data go.
    link->host->whatsapp.decryptCode = 1;
    link->host->whatsapp.decryptText.clear();
    EXPECT_EQ(onPhone([&] { return phone->BackupFinishWhatsapp(true, "right"); }), kSuccess);
    const auto device = link->controller->myADeviceCommon();
    EXPECT_EQ(device->fDeviceName(), QStringLiteral("Bo's phone"));
    EXPECT_EQ(link->host->finishes.last(), std::make_pair(true, QString()));
    EXPECT_EQ(phoneData(),
              (QMap<QString, QByteArray>{
                  {QStringLiteral("device/WhatsApp/Databases/msgstore.db.krypt15"), "second's store"}}));
    EXPECT_FALSE(QFileInfo::exists(dataStore + QStringLiteral("device-incoming")));
    ASSERT_TRUE(waitUntil([&] { return !link->host->dontClick.load(); }));

    // The first phone again, with a failing backup of its own: no data of its is left to name.
    phone = connectPhone(port);
    ASSERT_EQ(hello(*phone, kFirst), kSuccess);
    ASSERT_EQ(onPhone([&] { return phone->BackupStartWhatsapp(1, 2, "first's", "msgstore.db.crypt15"); }),
              kSuccess);
    link->host->whatsapp.decryptCode = 0;
    link->host->whatsapp.decryptText = QStringLiteral("Please recheck your 64-digit key");
    ASSERT_EQ(onPhone([&] { return phone->BackupFinishWhatsapp(true, ""); }).ResultType,
              EResultType::asterrorcontinue);
    EXPECT_EQ(lastRowName(), QStringLiteral("Bo's phone||-"));
    EXPECT_EQ(device->fDeviceName(), QStringLiteral("Bo's phone"));
    EXPECT_EQ(readAll(dataStore + QStringLiteral("device/") + kStoreFile), QByteArray("second's store"));
}
