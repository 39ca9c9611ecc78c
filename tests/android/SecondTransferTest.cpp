// A phone's later transfer in the window: it takes the place of the one before it only once it
// has finished. Cut short by the phone going (at its tables, among its files, before its
// finish), it leaves the earlier messages, contacts and files byte for byte, and the phone's row
// names the phone that sent them and shows them again; finished, it replaces them.
#include "PhoneDataSnapshot.h"
#include "PhoneWindowRig.h"

#include "android/LinkPhoneAcceptance.h"
#include "android/TransferStaging.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QJsonObject pixel() {
    return QJsonObject{{QStringLiteral("DEVICENAME"), QStringLiteral("Pixel Sim")},
                       {QStringLiteral("BRAND"), QStringLiteral("google")},
                       {QStringLiteral("MODEL"), QStringLiteral("Pixel 7")},
                       {QStringLiteral("SERIAL"), QStringLiteral("SIM0042")}};
}

QJsonObject galaxy() {
    return QJsonObject{{QStringLiteral("DEVICENAME"), QStringLiteral("Galaxy Sim")},
                       {QStringLiteral("BRAND"), QStringLiteral("samsung")},
                       {QStringLiteral("MODEL"), QStringLiteral("SM-S911B")},
                       {QStringLiteral("SERIAL"), QStringLiteral("SIM0777")}};
}

// `conversations` conversations of one message each with their contacts' addresses, and
// `parts` attachment files; `tag` marks every text, so that two transfers differ in each file.
QJsonObject messages(const QJsonObject& device, int conversations, int parts, const QString& tag) {
    QJsonArray addresses, threads, sms, files;
    for (int i = 1; i <= conversations; ++i) {
        const QString number = QStringLiteral("+1555%1").arg(i, 6, 10, QLatin1Char('0'));
        addresses.append(QJsonObject{{QStringLiteral("_id"), i}, {QStringLiteral("address"), number}});
        threads.append(
            QJsonObject{{QStringLiteral("_id"), i}, {QStringLiteral("recipient_ids"), QString::number(i)}});
        sms.append(QJsonObject{{QStringLiteral("_id"), i},
                               {QStringLiteral("thread_id"), i},
                               {QStringLiteral("address"), number},
                               {QStringLiteral("type"), 1},
                               {QStringLiteral("date"), 1700000000000.0 + i * 60000.0},
                               {QStringLiteral("body"), QStringLiteral("%1 message %2").arg(tag).arg(i)}});
    }
    for (int i = 1; i <= parts; ++i)
        files.append(QJsonObject{{QStringLiteral("uri"), QStringLiteral("content://mms/part/%1").arg(i)},
                                 {QStringLiteral("text"), QStringLiteral("%1 part %2").arg(tag).arg(i)}});
    const auto table = [](int type, const QJsonArray& rows) {
        return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("rows"), rows}};
    };
    return QJsonObject{
        {QStringLiteral("device"), device},
        {QStringLiteral("tables"), QJsonArray{table(8, addresses), table(3, threads), table(1, sms)}},
        {QStringLiteral("files"), files}};
}

class SecondTransfer : public ::testing::Test, public PhoneWindowRig {
protected:
    void SetUp() override {
        UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
        ASSERT_NO_FATAL_FAILURE(launchWindow());
        // The first transfer: two conversations and two attachments, shown under the phone's row.
        ASSERT_EQ(connectAndTransfer(messages(pixel(), 2, 2, QStringLiteral("first"))), QString());
        ASSERT_TRUE(shown(4));
        ASSERT_EQ(conversations(), 2);
        earlier = PhoneDataSnapshot::take(controller->dataStorePath());
        ASSERT_TRUE(earlier.contains(QStringLiteral("device/content$##mms#part#2")));
    }
    void TearDown() override { closeWindow(); }

    qsizetype conversations() const {
        const TMessageIndexRecordDictionary* list = controller->GetMessageIndexList(4, 0);
        return list ? list->size() : -1;
    }
    // The phone sends `description` and is gone before it takes the step `cutAt`: its
    // connection closes, and it does not come back.
    void sendAndGo(const QJsonObject& description, const QString& cutAt) {
        EXPECT_EQ(send([&](const SimulatedPhone& phone) {
                      return phone.transfer(portAddon, description, [&](const QString& step) {
                          if (step == cutAt) throw std::runtime_error("the phone went");
                      });
                  }),
                  QStringLiteral("the phone went"));
        ASSERT_NO_FATAL_FAILURE(phoneHangsUpFor(31s));
        ASSERT_TRUE(LinkTest::waitUntil([this] { return !controller->dontClick(); }));
    }
    // What the first transfer left is there byte for byte, and nothing of the cut one.
    void expectEarlierSet() const {
        const PhoneDataSnapshot::Files left = PhoneDataSnapshot::take(controller->dataStorePath());
        EXPECT_EQ(left, earlier) << PhoneDataSnapshot::difference(earlier, left).toStdString();
        EXPECT_FALSE(QFileInfo::exists(controller->dataStorePath() + TransferStaging::folderName()));
    }
    // A click on the phone's row shows the first transfer's conversations and its one source.
    void expectRowShowsTheEarlierSet() {
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("4-adevice")));
        ASSERT_TRUE(shown(4));
        EXPECT_EQ(conversations(), 2);
        EXPECT_EQ(offered(), QStringList{QStringLiteral("messages")});
        EXPECT_EQ(rowName(QStringLiteral("4-adevice")), QStringLiteral("Pixel Sim"));
    }

    PhoneDataSnapshot::Files earlier;
};

class SecondTransferCut : public SecondTransfer, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(SecondTransferCut, LeavesTheFirstOneOfferedAndByteForByte) {
    ASSERT_NO_FATAL_FAILURE(sendAndGo(messages(pixel(), 5, 3, QStringLiteral("second")), QLatin1String(GetParam())));
    expectEarlierSet();
    EXPECT_EQ(rowName(QStringLiteral("4-adevice")), QStringLiteral("Pixel Sim"));
    ASSERT_NO_FATAL_FAILURE(expectRowShowsTheEarlierSet());
    expectEarlierSet();
    saveShot(QStringLiteral("second-transfer-cut-row-clicked.png"));
}

INSTANTIATE_TEST_SUITE_P(Points, SecondTransferCut,
                         ::testing::Values("SendTableStart2 1", "SendFile content://mms/part/2", "BackupFinish"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).section(u' ', 0, 0).toStdString();
                         });

TEST_F(SecondTransfer, AFinishedOneTakesThePlaceOfTheFirst) {
    const QJsonObject second = messages(pixel(), 5, 1, QStringLiteral("second"));
    ASSERT_EQ(send([&](const SimulatedPhone& phone) { return phone.transfer(portAddon, second); }), QString());
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(conversations(), 5);
    const PhoneDataSnapshot::Files now = PhoneDataSnapshot::take(controller->dataStorePath());
    EXPECT_EQ(now.value(QStringLiteral("device/content$##mms#part#1")), QByteArray("second part 1"));
    EXPECT_FALSE(now.contains(QStringLiteral("device/content$##mms#part#2")));
    EXPECT_NE(now.value(QStringLiteral("amessage.db")), earlier.value(QStringLiteral("amessage.db")));
    EXPECT_NE(now.value(QStringLiteral("acontact.db")), earlier.value(QStringLiteral("acontact.db")));
    EXPECT_FALSE(QFileInfo::exists(controller->dataStorePath() + TransferStaging::folderName()));
}

// Another phone's transfer cut short: the first phone's data stays, and so does its name on
// the row.
TEST_F(SecondTransfer, AnotherPhonesCutTransferLeavesTheFirstPhonesDataAndName) {
    LinkTest::acceptAhead(*link, SimulatedPhone::deviceInfo(QJsonObject{{QStringLiteral("device"), galaxy()}}));
    ASSERT_NO_FATAL_FAILURE(
        sendAndGo(messages(galaxy(), 4, 2, QStringLiteral("galaxy")), QStringLiteral("SendFile content://mms/part/2")));
    expectEarlierSet();
    EXPECT_EQ(rowName(QStringLiteral("4-adevice")), QStringLiteral("Pixel Sim"));
    EXPECT_EQ(link->myADeviceCommon()->fDeviceName(), QStringLiteral("Pixel Sim"));
    ASSERT_NO_FATAL_FAILURE(expectRowShowsTheEarlierSet());
    saveShot(QStringLiteral("another-phone-cut-row-clicked.png"));
}
