// The window after a failed backup and beside an arriving iPhone: the program with its real link
// on loopback test ports and the simulated phone, the scripted iPhone of the device layer, and
// the user's clicks on rows and alerts. What the user chose to look at stays on screen; what
// the phone brought is never hidden behind the connection guide; one transfer reminder at a time.
#include "PhoneAndiPhoneWindow.h"
#include "WhatsappStoreFixture.h"
#include "WhatsappTestSupport.h"

#include "android/androidController.h"
#include "android/widgets/aDeviceInfoView.h"
#include "iphone/historyModeliTunes.h"
#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceLayerFake.h"
#include "iphone/iTunesBackupInfo.h"
#include "iphone/method1Controller.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>

#include <atomic>
#include <thread>

using namespace WhatsappTestSupport;
using namespace std::chrono_literals;

namespace {

const QString kBackupNotRead = QStringLiteral("The WhatsApp backup could not be read");
const QString kReminder = QStringLiteral("Action Required");
const QString kNewDevice = QStringLiteral("Android Device Detected");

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

// A phone's messages: `conversations` conversations of one message each.
QJsonObject messages(const QJsonObject& device, int conversations) {
    QJsonArray addresses, threads, sms;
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
                               {QStringLiteral("body"), QStringLiteral("Message %1").arg(i)}});
    }
    const auto table = [](int type, const QJsonArray& rows) {
        return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("rows"), rows}};
    };
    return QJsonObject{
        {QStringLiteral("device"), device},
        {QStringLiteral("tables"), QJsonArray{table(8, addresses), table(3, threads), table(1, sms)}}};
}

// The backup reader of the window's own backup model, which finds every backup encrypted: its
// page is the password panel.
class EncryptedBackupReader : public iDeviceBackupReaderProtocol {
public:
    explicit EncryptedBackupReader(historyModeliTunes* model) : model_(model) {}
    void readiTunesBackup(const QString& path, const QString&) override {
        QMap<QString, iTunesBackupInfoPtr> backups = model_->backups();
        backups.insert(path, std::make_shared<iTunesBackupInfo>(
                                 QVariantMap{{QStringLiteral("filepath"), path},
                                             {QStringLiteral("plist"), QVariantMap{{"IsEncrypted", 2}}}}));
        model_->setBackups(backups);
    }
    QVariantMap backupDescription(const QString& path) const override {
        const iTunesBackupInfoPtr info = model_->backups().value(path);
        return info ? info->values() : QVariantMap();
    }

private:
    historyModeliTunes* model_;
};

class WindowAfterFailureAndArrival : public PhoneAndiPhoneWindow {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(launchWithiPhone());
        // Each backup runs until the test lets it end.
        fast.during = [this] {
            while (!release.load()) std::this_thread::sleep_for(5ms);
        };
        reader = std::make_unique<EncryptedBackupReader>(controller->myHistoryModeliTunes());
        watchForiPhones(reader.get());
    }
    void TearDown() override {
        gate.open();
        release = true;
        go = true;
        if (phoneThread.joinable()) phoneThread.join();
        if (otherPhoneThread.joinable()) otherPhoneThread.join();
        closeWithiPhone();
        commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
    }

    // A backup of `store` (the fixture's when empty) that the phone sends with `key`.
    static QJsonObject whatsAppBackup(const QString& key, const QByteArray& store = {}) {
        return WhatsappTestSupport::whatsAppBackup(
            pixel(), key, store.isEmpty() ? WhatsappStoreFixture::storeBytes() : store);
    }
    QString sendBackup(const QJsonObject& backup) {
        return send([&](const SimulatedPhone& p) { return p.transferWhatsApp(portAddon, backup); });
    }
    // The phone sends `description` on a thread of its own and stops before its finish call
    // until the test lets it go (`go`); `atFinish` tells that it is there.
    void sendHeldAtFinish(const QJsonObject& description) {
        phoneThread = std::thread([this, description, phone = phone()] {
            phoneError = phone.transfer(portAddon, description, [this](const QString& step) {
                if (step != QLatin1String("BackupFinish")) return;
                atFinish = true;
                while (!go.load()) std::this_thread::sleep_for(5ms);
            });
            phoneDone = true;
        });
    }
    qint64 page() const { return controller->myMainwindowView()->currentRightViewType(); }
    qsizetype conversations(quint64 source) const {
        const TMessageIndexRecordDictionary* list = controller->GetMessageIndexList(source, 0);
        return list ? list->size() : -1;
    }
    // The phone's new messages on screen under its row.
    void expectPhonesListShown(qsizetype count) const {
        EXPECT_EQ(selectedKey(), QStringLiteral("4-adevice"));
        EXPECT_EQ(page(), mainwindowView::kIndex);
        EXPECT_EQ(controller->CurrentMessageSourceDisplay(), 4u);
        EXPECT_EQ(conversations(4), count);
        EXPECT_EQ(offered(), QStringList{QStringLiteral("messages")});
    }
    static int shownBoxes(const QString& text) { return int(boxesOnScreen().count(text)); }

    std::unique_ptr<EncryptedBackupReader> reader;
    std::atomic<bool> release{false};
    std::thread phoneThread, otherPhoneThread;
    std::atomic<bool> atFinish{false}, go{false}, phoneDone{false};
    QString phoneError;
};

}  // namespace

TEST_F(WindowAfterFailureAndArrival, AFailedBackupsAlertClosedShowsThePhonesDataAndALaterKeyIsStillRead) {
    ASSERT_EQ(connectAndTransfer(messages(pixel(), 2)), QString());
    ASSERT_TRUE(shown(4));
    ASSERT_EQ(sendBackup(whatsAppBackup(testKey())), QString());
    ASSERT_TRUE(shown(5));
    const QStringList both{QStringLiteral("messages"), QStringLiteral("WhatsApp")};

    // A newer backup under a key that does not open it; its alert is a real sheet.
    guide->setAlertHandler({});
    QByteArray newerStore;
    ASSERT_NO_FATAL_FAILURE(WhatsappStoreFixture::newerStoreBytes(newerStore));
    const QJsonObject backup = whatsAppBackup(otherKey(), newerStore);
    EXPECT_EQ(sendBackup(backup), QStringLiteral("Please recheck your 64-digit key"));
    ASSERT_TRUE(LinkTest::waitUntil([] { return boxesOnScreen().contains(kBackupNotRead); }));
    EXPECT_EQ(selectedKey(), QStringLiteral("4-adevice"));
    saveShot(QStringLiteral("failure-alert-up.png"));

    // The user closes the alert: the phone's row shows its chats and both its sources again, not
    // the connection guide.
    ASSERT_TRUE(answer(kBackupNotRead, QStringLiteral("Ok")));
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(selectedKey(), QStringLiteral("4-adevice"));
    EXPECT_EQ(offered(), both);
    EXPECT_EQ(conversations(5), 3);
    saveShot(QStringLiteral("failure-alert-closed.png"));
    controller->myMainwindowView()->myRightView()->buttonAndroidSMS()->click();
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(conversations(4), 2);

    // Three quarters of a minute later the phone sends the right key: the newer backup is read.
    ASSERT_NO_FATAL_FAILURE(phoneHangsUpFor(45s));
    EXPECT_EQ(send([&](const SimulatedPhone& p) {
                  return p.retryWhatsAppKey(portAddon, backup, testKey(), false);
              }),
              QString());
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(offered(), both);
    QStringList names;
    for (const TMessageIndexRecordPtr& record : *controller->GetMessageIndexList(5, 0))
        names << record->GetDisplayName();
    EXPECT_TRUE(names.contains(QStringLiteral("Trip again"))) << names.join(u'|').toStdString();
}

// After a wrong key the user opens an archive; the right key comes later, without a handshake.
// It is read in the background: the archive's row and list stay where the user put them, and the
// phone's row, named after the phone, shows the backup at a click.
TEST_F(WindowAfterFailureAndArrival, ALateKeyLeavesTheRowTheUserChoseAndWaitsUnderThePhonesRow) {
    ASSERT_EQ(connectAndTransfer(messages(pixel(), 2)), QString());
    ASSERT_TRUE(shown(4));
    const QString archive = backups.filePath(QStringLiteral("phone.pkra"));
    QProcess save;
    save.start(QStringLiteral(PAVRONDEL_SAVE_TOOL), {controller->dataStorePath(), QStringLiteral("--type"),
                                                     QStringLiteral("archive"), QStringLiteral("--out"), archive});
    ASSERT_TRUE(save.waitForFinished(60000));
    ASSERT_EQ(save.exitCode(), 0) << save.readAll().toStdString();

    QByteArray newerStore;
    ASSERT_NO_FATAL_FAILURE(WhatsappStoreFixture::newerStoreBytes(newerStore));
    const QJsonObject backup = whatsAppBackup(otherKey(), newerStore);
    EXPECT_EQ(sendBackup(backup), QStringLiteral("Please recheck your 64-digit key"));
    ASSERT_TRUE(LinkTest::waitUntil([this] { return !controller->dontClick(); }));

    // The user reads the archive.
    ASSERT_TRUE(controller->openFile(archive));
    ASSERT_TRUE(shown(4));
    const QString archiveRow = QStringLiteral("3-") + archive;
    ASSERT_EQ(selectedKey(), archiveRow);
    ASSERT_EQ(conversations(4), 2);

    ASSERT_NO_FATAL_FAILURE(phoneHangsUpFor(45s));
    EXPECT_EQ(send([&](const SimulatedPhone& p) { return p.retryWhatsAppKey(portAddon, backup, testKey(), false); }),
              QString());
    ASSERT_TRUE(LinkTest::waitUntil([this] { return !controller->dontClick(); }));
    EXPECT_EQ(selectedKey(), archiveRow);
    EXPECT_EQ(page(), mainwindowView::kIndex);
    EXPECT_EQ(controller->CurrentMessageSourceDisplay(), 4u);
    EXPECT_EQ(conversations(4), 2);
    EXPECT_EQ(rowName(QStringLiteral("4-adevice")), QStringLiteral("Pixel Sim"));
    saveShot(QStringLiteral("late-key-archive-row-kept.png"));

    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("4-adevice")));
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(offered(), (QStringList{QStringLiteral("messages"), QStringLiteral("WhatsApp")}));
    QStringList names;
    for (const TMessageIndexRecordPtr& record : *controller->GetMessageIndexList(5, 0))
        names << record->GetDisplayName();
    EXPECT_TRUE(names.contains(QStringLiteral("Trip again"))) << names.join(u'|').toStdString();
    saveShot(QStringLiteral("late-key-phone-row-clicked.png"));
}

// The user comes back after the phone has given up waiting for its key (the link has let it go):
// closing the alert still shows what the phone brought.
TEST_F(WindowAfterFailureAndArrival, AFailedBackupsAlertClosedAfterThePhoneHasGoneShowsItsMessages) {
    ASSERT_EQ(connectAndTransfer(messages(pixel(), 2)), QString());
    ASSERT_TRUE(shown(4));
    guide->setAlertHandler({});
    EXPECT_EQ(sendBackup(whatsAppBackup(otherKey())), QStringLiteral("Please recheck your 64-digit key"));
    ASSERT_TRUE(LinkTest::waitUntil([] { return boxesOnScreen().contains(kBackupNotRead); }));
    ASSERT_NO_FATAL_FAILURE(phoneHangsUpFor(11min));
    ASSERT_EQ(link->myADeviceCommon()->fConnectionStatus(), aDeviceCommon::kReady);

    ASSERT_TRUE(answer(kBackupNotRead, QStringLiteral("Ok")));
    ASSERT_TRUE(shown(4));
    expectPhonesListShown(2);
}

// The user leaves an arriving iPhone's row for the phone's: from then on the iPhone's requests,
// its passcode step and its backup only rename its row, and its backup waits for a click.
TEST_F(WindowAfterFailureAndArrival, AniPhoneWhoseRowTheUserLeftOnlyRenamesItsRowThroughItsBackup) {
    ASSERT_EQ(connectAndTransfer(messages(pixel(), 2)), QString());
    ASSERT_TRUE(shown(4));

    // It asks twice to be trusted; the first request, with the window free, takes its row.
    plugiPhone({-19, -19, 0});
    ASSERT_TRUE(pumpUntil([this] { return gate.waits() == 1; }));
    EXPECT_EQ(selectedKey(), QStringLiteral("1-idevice"));
    EXPECT_EQ(page(), mainwindowView::kLoader);
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("4-adevice")));
    ASSERT_TRUE(shown(4));
    gate.pass();
    ASSERT_TRUE(pumpUntil([this] { return gate.waits() == 2; }));
    EXPECT_EQ(selectedKey(), QStringLiteral("4-adevice"));

    // Trusted: its passcode step and its backup run under its row, the phone's list on screen.
    gate.open();
    ASSERT_TRUE(pumpUntil([this] { return fast.runCount() == 1; }));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Enter passcode on your iPhone"));
    EXPECT_FALSE(controller->myMainwindowView()->backupProgressIndicator()->isHidden());
    expectPhonesListShown(2);
    saveShot(QStringLiteral("iphone-left-backing-up.png"));

    release = true;
    ASSERT_TRUE(pumpUntil(
        [this] { return iPhoneRow() == QStringLiteral("Ann's iPhone") && !controller->dontClick(); }, 20000));
    expectPhonesListShown(2);
    EXPECT_TRUE(controller->myMainwindowView()->backupProgressIndicator()->isHidden());
    saveShot(QStringLiteral("iphone-left-backed-up.png"));

    // A click on its row shows its backup (this one asks for its password first).
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("1-idevice")));
    EXPECT_EQ(page(), mainwindowView::kNeedBackupPassword);
}

// An iPhone plugged in while the phone sends its messages waits for the transfer; the transfer's
// new messages are then shown under the phone's row, and the iPhone backs up under its own.
TEST_F(WindowAfterFailureAndArrival, AnAndroidTransferTheiPhoneWaitedForEndsWithItsNewMessagesShown) {
    ASSERT_EQ(connectAndTransfer(messages(pixel(), 2)), QString());
    ASSERT_TRUE(shown(4));
    sendHeldAtFinish(messages(pixel(), 40));
    ASSERT_TRUE(LinkTest::waitUntil([this] { return atFinish.load(); }, 20s));

    plugiPhone({0});
    iDeviceBackupFlow* flow = controller->myiDeviceBackupFlow();
    ASSERT_TRUE(pumpUntil([&] { return layer->isIdle() && flow->waitingForLock(); }));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("iDevice Connected, Please Wait..."));
    EXPECT_EQ(selectedKey(), QStringLiteral("4-adevice"));
    saveShot(QStringLiteral("iphone-waits-for-transfer.png"));

    go = true;
    ASSERT_TRUE(LinkTest::waitUntil([this] { return phoneDone.load(); }, 20s));
    phoneThread.join();
    EXPECT_EQ(phoneError, QString());
    // The iPhone's backup starts once the transfer's messages are read and shown.
    ASSERT_TRUE(pumpUntil([this] { return fast.runCount() == 1; }, 20000));
    expectPhonesListShown(40);
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Enter passcode on your iPhone"));
    saveShot(QStringLiteral("iphone-backs-up-after-transfer.png"));

    release = true;
    ASSERT_TRUE(pumpUntil(
        [this] { return iPhoneRow() == QStringLiteral("Ann's iPhone") && !controller->dontClick(); }, 20000));
    expectPhonesListShown(40);
}

// A transfer's reminder is on screen once, and never over the sheet asking about a new phone.
TEST_F(WindowAfterFailureAndArrival, OneTransferReminderAtATimeAndNeverOverTheNewDeviceSheet) {
    ASSERT_EQ(connectAndTransfer(messages(pixel(), 2)), QString());
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(shownBoxes(kReminder), 1);
    ASSERT_EQ(send([&](const SimulatedPhone& p) { return p.transfer(portAddon, messages(pixel(), 3)); }),
              QString());
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(shownBoxes(kReminder), 1);

    // The Galaxy introduces itself while the Pixel sends its messages again.
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
    sendHeldAtFinish(messages(pixel(), 4));
    ASSERT_TRUE(LinkTest::waitUntil([this] { return atFinish.load(); }, 20s));
    std::atomic<bool> galaxyDone{false};
    QString galaxyError;
    otherPhoneThread = std::thread([&, phone = phone()] {
        galaxyError = phone.transfer(portAddon, messages(galaxy(), 1));
        galaxyDone = true;
    });
    ASSERT_TRUE(LinkTest::waitUntil([] { return boxesOnScreen().contains(kNewDevice); }, 20s));

    // The Pixel's transfer ends under the sheet: its reminder waits behind it.
    go = true;
    ASSERT_TRUE(LinkTest::waitUntil([this] { return phoneDone.load(); }, 20s));
    EXPECT_EQ(phoneError, QString());
    ASSERT_TRUE(shown(4));
    auto* top = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->text(), kNewDevice);
    EXPECT_EQ(shownBoxes(kReminder), 0) << boxesOnScreen().join(u'|').toStdString();
    saveShot(QStringLiteral("reminder-behind-new-device.png"));

    // The user accepts the Galaxy: the Pixel's reminder comes up, and the Galaxy's transfer then
    // ends with its own in its place.
    ASSERT_TRUE(answer(kNewDevice, QStringLiteral("Accept New Connection")));
    EXPECT_EQ(shownBoxes(kReminder), 1);
    ASSERT_TRUE(LinkTest::waitUntil([&] { return galaxyDone.load(); }, 30s));
    EXPECT_EQ(galaxyError, QString());
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(rowName(QStringLiteral("4-adevice")), QStringLiteral("Galaxy Sim"));
    EXPECT_EQ(conversations(4), 1);
    EXPECT_EQ(shownBoxes(kReminder), 1) << boxesOnScreen().join(u'|').toStdString();
    EXPECT_FALSE(boxesOnScreen().contains(kNewDevice));
    saveShot(QStringLiteral("reminder-after-galaxy.png"));
}
