// Two phones from one address in the launched window: the program with its real link on
// loopback test ports, and the simulated phone introducing itself as a Pixel, then as a Galaxy.
// The phone row offers only what the phone it names sent, and every phone the user accepted
// is taken again without asking.
#include "PhoneWindowRig.h"
#include "WhatsappStoreFixture.h"
#include "WhatsappTestSupport.h"

#include "android/LinkPhoneAcceptance.h"
#include "android/androidController.h"
#include "android/widgets/aDeviceInfoView.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace WhatsappTestSupport;

namespace {

QJsonObject pixel() {
    return QJsonObject{{QStringLiteral("DEVICENAME"), QStringLiteral("Pixel Sim")},
                       {QStringLiteral("MANUFACTURER"), QStringLiteral("Google")},
                       {QStringLiteral("BRAND"), QStringLiteral("google")},
                       {QStringLiteral("MODEL"), QStringLiteral("Pixel 7")},
                       {QStringLiteral("SERIAL"), QStringLiteral("SIM0042")},
                       {QStringLiteral("RELEASE"), QStringLiteral("14")},
                       {QStringLiteral("SDK_INT"), QStringLiteral("34")}};
}

QJsonObject galaxy() {
    return QJsonObject{{QStringLiteral("DEVICENAME"), QStringLiteral("Galaxy Sim")},
                       {QStringLiteral("MANUFACTURER"), QStringLiteral("samsung")},
                       {QStringLiteral("BRAND"), QStringLiteral("samsung")},
                       {QStringLiteral("MODEL"), QStringLiteral("SM-S911B")},
                       {QStringLiteral("SERIAL"), QStringLiteral("SIM0777")},
                       {QStringLiteral("RELEASE"), QStringLiteral("14")},
                       {QStringLiteral("SDK_INT"), QStringLiteral("34")},
                       {QStringLiteral("DEFAULTSMSAPP"), QStringLiteral("com.samsung.android.messaging")}};
}

// The Pixel's two conversations, or the Galaxy's one.
QJsonObject messages(const QJsonObject& device) {
    const bool isPixel = device == pixel();
    const QJsonArray tables = QJsonDocument::fromJson(isPixel ? R"([
      {"type": 8, "rows": [{"_id": 1, "address": "+15550100"}, {"_id": 2, "address": "+15550199"}]},
      {"type": 3, "rows": [{"_id": 1, "recipient_ids": "1"}, {"_id": 2, "recipient_ids": "2"}]},
      {"type": 1, "rows": [
        {"_id": 1, "thread_id": 1, "address": "+15550100", "type": 1, "date": 1700000000000, "body": "Lunch?"},
        {"_id": 2, "thread_id": 2, "address": "+15550199", "type": 1, "date": 1700100000000, "body": "Parcel"}]}
    ])"
                                                              : R"([
      {"type": 8, "rows": [{"_id": 1, "address": "+15550300"}]},
      {"type": 3, "rows": [{"_id": 1, "recipient_ids": "1"}]},
      {"type": 1, "rows": [
        {"_id": 1, "thread_id": 1, "address": "+15550300", "type": 1, "date": 1700200000000, "body": "Galaxy here"}]}
    ])")
                                  .array();
    return QJsonObject{{QStringLiteral("device"), device}, {QStringLiteral("tables"), tables}};
}

class TwoPhonesToWindow : public ::testing::Test, public PhoneWindowRig {
protected:
    void SetUp() override {
        UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
        ASSERT_NO_FATAL_FAILURE(launchWindow());
        guide->setAlertHandler([this](const QString& message, const QString&) { guideAlerts << message; });
    }
    void TearDown() override {
        user.stop();
        closeBoxes();
        closeWindow();
        UserDefaults::standard().remove(QString::fromLatin1(LinkPhoneAcceptance::kOptionKey));
        commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
    }

    // A phone's WhatsApp backup of the fixture's store, which the phone sends with `key`; a
    // damaged one is cut short inside (it decrypts, but does not unpack).
    static QJsonObject whatsAppBackup(const QJsonObject& device, const QString& key, bool damaged = false) {
        return WhatsappTestSupport::whatsAppBackup(device, key, WhatsappStoreFixture::storeBytes(), damaged);
    }
    QString sendWhatsApp(const QJsonObject& device) {
        const QJsonObject whatsapp = whatsAppBackup(device, testKey());
        return send([&](const SimulatedPhone& p) { return p.transferWhatsApp(portAddon, whatsapp); });
    }
    // A phone's messages; with mustBeTakenAtOnce its first handshake has to be accepted.
    QString sendMessages(const QJsonObject& device, bool mustBeTakenAtOnce) {
        return send([&](const SimulatedPhone& p) {
            SimulatedPhone phone = p;
            if (mustBeTakenAtOnce) phone.setRetryWindowMs(0);
            return phone.transfer(portAddon, messages(device));
        });
    }
    // The user answers every "Android Device Detected" sheet on the window with "Accept New
    // Connection", a moment after it comes up.
    void answerNewDeviceSheets() {
        commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
        QObject::connect(&user, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible() || box->text() != QLatin1String("Android Device Detected"))
                    continue;
                newDeviceSheets << box->informativeText();
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == QLatin1String("Accept New Connection")) button->click();
            }
        });
        user.start(50);
    }
    QString phoneRowName() const { return rowName(QStringLiteral("4-adevice")); }
    qsizetype conversations(quint64 source) const {
        const TMessageIndexRecordDictionary* list = controller->GetMessageIndexList(source, 0);
        return list ? list->size() : -1;
    }
    // A click on the phone's row, as the user makes it.
    void clickPhoneRow() { click(QStringLiteral("4-adevice")); }
    QString phoneFolder() const { return controller->dataStorePath() + QStringLiteral("device/"); }

    QTimer user;
    QStringList newDeviceSheets;
    QStringList guideAlerts;
};

}  // namespace

TEST_F(TwoPhonesToWindow, EachPhonesRowOffersWhatItSentAndTheFirstIsTakenAgainUnasked) {
    // The Pixel, connected by its typed code, sends its messages and its WhatsApp backup.
    ASSERT_EQ(connectAndTransfer(messages(pixel())), QString());
    ASSERT_TRUE(shown(4));
    ASSERT_EQ(sendWhatsApp(pixel()), QString());
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(offered(), QStringList({QStringLiteral("messages"), QStringLiteral("WhatsApp")}));
    EXPECT_EQ(phoneRowName(), QStringLiteral("Pixel Sim"));

    // The Galaxy from the same address: the user accepts it in the sheet, and it sends its
    // messages only. Its row offers them alone, never the Pixel's chats.
    answerNewDeviceSheets();
    ASSERT_EQ(sendMessages(galaxy(), false), QString());
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(newDeviceSheets.size(), 1);
    EXPECT_EQ(phoneRowName(), QStringLiteral("Galaxy Sim"));
    EXPECT_EQ(offered(), QStringList{QStringLiteral("messages")});
    EXPECT_EQ(conversations(4), 1);
    EXPECT_FALSE(QFileInfo::exists(phoneFolder() + QStringLiteral("WhatsApp")));
    saveShot(QStringLiteral("two-phones-galaxy.png"));
    // A later click on the row offers the same.
    ASSERT_NO_FATAL_FAILURE(clickPhoneRow());
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(offered(), QStringList{QStringLiteral("messages")});
    EXPECT_EQ(conversations(4), 1);

    // The Pixel again, right after: taken at its first handshake, with no sheet; its row holds
    // what it sends now, nothing of the Galaxy's.
    ASSERT_EQ(sendMessages(pixel(), true), QString());
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(newDeviceSheets.size(), 1);
    EXPECT_EQ(phoneRowName(), QStringLiteral("Pixel Sim"));
    EXPECT_EQ(offered(), QStringList{QStringLiteral("messages")});
    EXPECT_EQ(conversations(4), 2);
    saveShot(QStringLiteral("two-phones-pixel-again.png"));

    // Then the Galaxy again: taken unasked too. Both stay remembered.
    ASSERT_EQ(sendMessages(galaxy(), true), QString());
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(newDeviceSheets.size(), 1);
    EXPECT_EQ(phoneRowName(), QStringLiteral("Galaxy Sim"));
    const QStringList remembered =
        UserDefaults::standard().value(QString::fromLatin1(LinkPhoneAcceptance::kOptionKey)).toStringList();
    for (const QJsonObject& device : {pixel(), galaxy()})
        EXPECT_TRUE(remembered.contains(
            LinkPhoneAcceptance::identityOf(SimulatedPhone::deviceInfo(QJsonObject{{"device", device}}))));
    EXPECT_TRUE(guideAlerts.isEmpty()) << guideAlerts.join(u'|').toStdString();
}

// A second phone's first data is a WhatsApp backup that does not open (a wrong key, then a
// damaged backup): the first phone's messages and WhatsApp stay, byte for byte, and its row
// keeps its name and offers and reads both. The right key, sent later without a new handshake,
// replaces them with the second phone's WhatsApp.
TEST_F(TwoPhonesToWindow, AnotherPhonesBackupThatFailsLeavesThePhoneBeforeOnItsRow) {
    ASSERT_EQ(connectAndTransfer(messages(pixel())), QString());
    ASSERT_TRUE(shown(4));
    ASSERT_EQ(sendWhatsApp(pixel()), QString());
    ASSERT_TRUE(shown(5));
    const QStringList both{QStringLiteral("messages"), QStringLiteral("WhatsApp")};
    ASSERT_EQ(offered(), both);
    const QMap<QString, QByteArray> before = phoneFiles(controller->dataStorePath());
    ASSERT_TRUE(before.contains(QStringLiteral("WhatsApp/Databases/msgstore.db")));
    ASSERT_FALSE(before.value(QStringLiteral("amessage.db")).isEmpty());
    const auto pixelsRowReadsBoth = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(phoneFiles(controller->dataStorePath()), before);
        EXPECT_EQ(phoneRowName(), QStringLiteral("Pixel Sim"));
        ASSERT_NO_FATAL_FAILURE(clickPhoneRow());
        ASSERT_TRUE(shown(5));
        EXPECT_EQ(offered(), both);
        EXPECT_EQ(conversations(5), 3);
        controller->myMainwindowView()->myRightView()->buttonAndroidSMS()->click();
        ASSERT_TRUE(shown(4));
        EXPECT_EQ(conversations(4), 2);
        EXPECT_EQ(offered(), both);
        // The messages keep the look of the phone that sent them.
        EXPECT_EQ(controller->GetCurrentAndroidInfo().Brand, QStringLiteral("google"));
    };

    // The Galaxy, accepted in the sheet, sends its backup under a key that does not open it.
    answerNewDeviceSheets();
    const QJsonObject wrongKey = whatsAppBackup(galaxy(), otherKey());
    EXPECT_EQ(send([&](const SimulatedPhone& p) { return p.transferWhatsApp(portAddon, wrongKey); }),
              QStringLiteral("Please recheck your 64-digit key"));
    EXPECT_EQ(newDeviceSheets.size(), 1);
    saveShot(QStringLiteral("another-phone-wrong-key.png"));
    pixelsRowReadsBoth("a wrong key");
    saveShot(QStringLiteral("another-phone-wrong-key-row.png"));

    // Then a damaged backup, after a new handshake.
    const QJsonObject damaged = whatsAppBackup(galaxy(), testKey(), true);
    EXPECT_NE(send([&](const SimulatedPhone& p) { return p.transferWhatsApp(portAddon, damaged); }),
              QString());
    pixelsRowReadsBoth("a damaged backup");

    // The wrong key once more; three quarters of a minute later the user has typed the right
    // one, and the phone sends it on a new connection without shaking hands again.
    ASSERT_EQ(send([&](const SimulatedPhone& p) { return p.transferWhatsApp(portAddon, wrongKey); }),
              QStringLiteral("Please recheck your 64-digit key"));
    ASSERT_NO_FATAL_FAILURE(phoneHangsUpFor(std::chrono::seconds(45)));
    pixelsRowReadsBoth("the pause");
    EXPECT_EQ(send([&](const SimulatedPhone& p) {
                  return p.retryWhatsAppKey(portAddon, wrongKey, testKey(), false);
              }),
              QString());
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(phoneRowName(), QStringLiteral("Galaxy Sim"));
    EXPECT_EQ(offered(), QStringList{QStringLiteral("WhatsApp")});
    EXPECT_EQ(conversations(5), 3);
    EXPECT_EQ(controller->GetCurrentAndroidInfo().Brand, QStringLiteral("samsung"));
    EXPECT_FALSE(QFileInfo::exists(controller->dataStorePath() + QStringLiteral("amessage.db")));
    saveShot(QStringLiteral("another-phone-right-key-later.png"));
}
