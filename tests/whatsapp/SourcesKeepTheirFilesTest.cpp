// Each source keeps what it brought: the program with its real link on loopback test ports, the
// simulated phone's messages and WhatsApp backup, and the scripted iPhone of the device layer
// plugged in beside it, all in the launched window.
#include "PhoneAndiPhoneWindow.h"
#include "WhatsappStoreFixture.h"
#include "WhatsappTestSupport.h"

#include "android/androidController.h"
#include "android/widgets/aDeviceInfoView.h"
#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceLayerFake.h"
#include "iphone/method1Controller.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "mainwindow/saveArchiveHostAdapter.h"
#include "mainwindow/saveDispatchHostAdapter.h"
#include "mainwindow/savePanelWindow.h"
#include "model/commonController.h"
#include "output/ArchiveFileWriter.h"
#include "output/saveDispatcher.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/SaveOptionController.h"
#include "output/widgets/saveOptionView.h"
#include "panels/historyModelMorvax.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace WhatsappTestSupport;
using namespace std::chrono_literals;

namespace {

// Every fact the phone's handshake reports, each with a value of its own.
QJsonObject handshake() {
    return QJsonObject{{QStringLiteral("DEVICENAME"), QStringLiteral("Pixel Sim")},
                       {QStringLiteral("BRAND"), QStringLiteral("google")},
                       {QStringLiteral("MODEL"), QStringLiteral("Pixel 7")},
                       {QStringLiteral("RELEASE"), QStringLiteral("14")},
                       {QStringLiteral("SDK_INT"), QStringLiteral("34")},
                       {QStringLiteral("SERIAL"), QStringLiteral("SIM0042")},
                       {QStringLiteral("PROCESS_ID"), QStringLiteral("31337")},
                       {QStringLiteral("IP"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("MANUFACTURER"), QStringLiteral("Google")},
                       {QStringLiteral("DEFAULTSMSAPP"), QStringLiteral("com.google.android.apps.messaging")},
                       {QStringLiteral("DEFAULTSMSAPPVERSION"), QStringLiteral("20240101")},
                       {QStringLiteral("BUILDTYPE"), QStringLiteral("user")}};
}

QJsonObject messagesDescription() {
    const QJsonArray tables = QJsonDocument::fromJson(R"([
      {"type": 5, "rows": [{"_id": 1, "display_name": "Alice"}]},
      {"type": 7, "rows": [{"_id": 11, "contact_id": 1, "raw_contact_id": 21,
                            "mimetype": "vnd.android.cursor.item/phone_v2", "data1": "+1 555-0001"}]},
      {"type": 8, "rows": [{"_id": 1, "address": "+15550100"}, {"_id": 2, "address": "+15550199"}]},
      {"type": 3, "rows": [{"_id": 1, "recipient_ids": "1"}, {"_id": 2, "recipient_ids": "2"}]},
      {"type": 1, "rows": [
        {"_id": 1, "thread_id": 1, "address": "+15550100", "type": 1, "date": 1700000000000, "body": "Lunch?"},
        {"_id": 2, "thread_id": 2, "address": "+15550199", "type": 1, "date": 1700100000000, "body": "Parcel"}]}
    ])")
                                  .array();
    return QJsonObject{
        {QStringLiteral("device"), handshake()},
        {QStringLiteral("tables"), tables},
        {QStringLiteral("files"),
         QJsonArray{QJsonObject{{QStringLiteral("uri"), QStringLiteral("content://mms/part/7")},
                                {QStringLiteral("text"), QStringLiteral("an MMS part")}}}}};
}

class SourcesKeepTheirFiles : public PhoneAndiPhoneWindow {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(launchWithiPhone());
        watchForiPhones(&reader);
    }
    void TearDown() override { closeWithiPhone(); }

    // The user types the phone's code and connects; the phone sends its messages.
    QString connectAndSendMessages() { return connectAndTransfer(messagesDescription()); }
    // A backup of `store` (the fixture's when empty) that the phone sends with `key`.
    static QJsonObject whatsAppBackup(const QString& key, const QByteArray& store = {}) {
        return WhatsappTestSupport::whatsAppBackup(
            handshake(), key, store.isEmpty() ? WhatsappStoreFixture::storeBytes() : store);
    }
    QString sendWhatsApp() {
        const QJsonObject whatsapp = whatsAppBackup(testKey());
        return send([&](const SimulatedPhone& p) { return p.transferWhatsApp(portAddon, whatsapp); });
    }
    // The messages, then a WhatsApp backup, each read and shown.
    void messagesThenWhatsApp() {
        ASSERT_EQ(connectAndSendMessages(), QString());
        ASSERT_TRUE(shown(4));
        ASSERT_EQ(sendWhatsApp(), QString());
        ASSERT_TRUE(shown(5));
    }
    // What the window lists for a source: its conversations and all their messages.
    std::pair<qsizetype, quint64> listed(quint64 source) const {
        const TMessageIndexRecordDictionary* list = controller->GetMessageIndexList(source, 0);
        std::pair<qsizetype, quint64> counts{0, 0};
        if (!list) return counts;
        counts.first = list->size();
        for (const TMessageIndexRecordPtr& conversation : *list)
            counts.second += conversation->GetMessageCounts(1022);
        return counts;
    }
    // The selected row saved as an archive through the save panel, as a person does it; the
    // window then opens the archive it wrote.
    bool saveArchive(const QString& path) {
        auto* window = static_cast<savePanelWindow*>(controller->saveOptionWindow());
        if (!window) return false;
        SaveOptionController* panel = window->panel();
        window->dispatchHost()->setSaveFileChooser([path](const QString&) { return path; });
        bool saved = false;
        bool alert = true;
        const QMetaObject::Connection connection = QObject::connect(
            window->dispatcher(), &saveDispatcher::saveFinished, [&](const QStringList& files, bool failed) {
                saved = true;
                alert = failed || files != QStringList{path};
            });
        panel->openAtStep1(false);
        window->view()->RadioBoxFiletype()->selectCellAtRow(int(saveDispatcher::kArchive));
        panel->RadioBoxFileTypeClick();
        for (int step = 1; step <= 2; ++step) {
            EXPECT_TRUE(pumpUntil([&] { return !panel->isBusy(); }));
            panel->NextButtonClick();
        }
        const bool finished = pumpUntil([&] { return saved; }, 20000);
        QObject::disconnect(connection);
        window->dispatchHost()->setSaveFileChooser({});
        return finished && !alert;
    }
    QString phoneFolder() const { return controller->dataStorePath() + QStringLiteral("device/"); }
    // The phone's working files: its databases and its folder.
    QMap<QString, QByteArray> androidFiles() const { return phoneFiles(controller->dataStorePath()); }
    // The list selects a row, without the window acting on it.
    void selectKey(const QString& key) {
        const qint64 row = history()->historyCellsSort().indexOf(key);
        ASSERT_GE(row, 0) << key.toStdString();
        history()->selectRow(row);
    }

    FakeBackupReader reader;
};

}  // namespace

TEST_F(SourcesKeepTheirFiles, MessagesAgainKeepTheWhatsAppStoreAndItsSource) {
    messagesThenWhatsApp();
    const QMap<QString, QByteArray> whatsApp = filesBelow(phoneFolder() + QStringLiteral("WhatsApp"));
    ASSERT_FALSE(whatsApp.isEmpty());

    // The phone sends its messages once more: they are replaced, the WhatsApp store stays.
    ASSERT_EQ(send([&](const SimulatedPhone& p) { return p.transfer(portAddon, messagesDescription()); }),
              QString());
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(filesBelow(phoneFolder() + QStringLiteral("WhatsApp")), whatsApp);
    EXPECT_EQ(offered(), QStringList({QStringLiteral("messages"), QStringLiteral("WhatsApp")}));
    const TMessageIndexRecordDictionary* sms = controller->GetMessageIndexList(4, 0);
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->size(), 2);
    saveShot(QStringLiteral("sources-messages-again.png"));

    controller->myMainwindowView()->myRightView()->buttonAndroidWhatsApp()->click();
    ASSERT_TRUE(shown(5));
    const TMessageIndexRecordDictionary* chats = controller->GetMessageIndexList(5, 0);
    ASSERT_TRUE(chats);
    EXPECT_EQ(chats->size(), 3);
}

namespace {


const QString kBackupNotRead = QStringLiteral("The WhatsApp backup could not be read");

}  // namespace

TEST_F(SourcesKeepTheirFiles, AWrongKeyKeepsTheGoodBackupAndTheRightKeyLaterReplacesIt) {
    messagesThenWhatsApp();
    const QMap<QString, QByteArray> before = androidFiles();
    const QMap<QString, QByteArray> good = filesBelow(phoneFolder() + QStringLiteral("WhatsApp"));
    ASSERT_TRUE(good.contains(QStringLiteral("Databases/msgstore.db")));
    const QStringList both{QStringLiteral("messages"), QStringLiteral("WhatsApp")};

    // A newer backup, sent with a key that does not open it. The window's alert is a real one.
    guide->setAlertHandler({});
    QByteArray newerStore;
    ASSERT_NO_FATAL_FAILURE(WhatsappStoreFixture::newerStoreBytes(newerStore));
    const QJsonObject backup = whatsAppBackup(otherKey(), newerStore);
    EXPECT_EQ(send([&](const SimulatedPhone& p) { return p.transferWhatsApp(portAddon, backup); }),
              QStringLiteral("Please recheck your 64-digit key"));
    ASSERT_TRUE(LinkTest::waitUntil([] { return boxesOnScreen().contains(kBackupNotRead); }));
    saveShot(QStringLiteral("key-retry-wrong-key.png"));

    // Every file of the phone is as it was, and its row offers and reads both sources.
    EXPECT_EQ(androidFiles(), before);
    controller->HistoryIndexCellClick(history()->historyCellsSort().indexOf(QStringLiteral("4-adevice")));
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(offered(), both);
    EXPECT_EQ(controller->GetMessageIndexList(5, 0)->size(), 3);
    controller->myMainwindowView()->myRightView()->buttonAndroidSMS()->click();
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(offered(), both);
    EXPECT_EQ(controller->GetMessageIndexList(4, 0)->size(), 2);
    EXPECT_TRUE(boxesOnScreen().contains(kBackupNotRead));
    saveShot(QStringLiteral("key-retry-row-after-wrong-key.png"));

    // Three quarters of a minute later the user has typed the right key, and the phone sends
    // it on a new connection.
    ASSERT_NO_FATAL_FAILURE(phoneHangsUpFor(45s));
    EXPECT_EQ(send([&](const SimulatedPhone& p) {
                  return p.retryWhatsAppKey(portAddon, backup, testKey(), false);
              }),
              QString());
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(readFile(phoneFolder() + QStringLiteral("WhatsApp/Databases/msgstore.db")), newerStore);
    EXPECT_FALSE(QFileInfo::exists(controller->dataStorePath() + QStringLiteral("device-incoming")));
    EXPECT_EQ(offered(), both);
    EXPECT_FALSE(boxesOnScreen().contains(kBackupNotRead)) << boxesOnScreen().join(u'|').toStdString();
    saveShot(QStringLiteral("key-retry-right-key-later.png"));
    // The newer chats are the ones read.
    QStringList names;
    for (const TMessageIndexRecordPtr& record : *controller->GetMessageIndexList(5, 0))
        names << record->GetDisplayName();
    EXPECT_TRUE(names.contains(QStringLiteral("Trip again"))) << names.join(u'|').toStdString();
}

TEST_F(SourcesKeepTheirFiles, AFirstBackupThatFailsLeavesTheMessagesAloneOnThePhonesRow) {
    ASSERT_EQ(connectAndSendMessages(), QString());
    ASSERT_TRUE(shown(4));
    const QMap<QString, QByteArray> before = androidFiles();
    const QJsonObject backup = whatsAppBackup(otherKey());
    EXPECT_EQ(send([&](const SimulatedPhone& p) { return p.transferWhatsApp(portAddon, backup); }),
              QStringLiteral("Please recheck your 64-digit key"));
    EXPECT_EQ(androidFiles(), before);
    // The row reads the messages and offers no WhatsApp: none was read.
    controller->HistoryIndexCellClick(history()->historyCellsSort().indexOf(QStringLiteral("4-adevice")));
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(offered(), QStringList{QStringLiteral("messages")});
    EXPECT_EQ(controller->GetMessageIndexList(4, 0)->size(), 2);
}

TEST_F(SourcesKeepTheirFiles, AnArchiveOfThePhoneCarriesEveryFactOfItsHandshake) {
    ASSERT_EQ(connectAndSendMessages(), QString());
    ASSERT_TRUE(shown(4));
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString archive = out.filePath(QStringLiteral("phone.pkra"));
    saveArchiveHostAdapter host(controller, nullptr);
    std::atomic<bool> written{false}, done{false};
    std::thread worker([&] {
        ArchiveFileWriter writer(host);
        written = writer.copyMessageToFilePKRV(archive);
        done = true;
    });
    ASSERT_TRUE(LinkTest::waitUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(written.load());

    // Opened again, the archive tells every fact as the phone reported it.
    controller->setOpenPanel([&] { return QStringList{archive}; });
    controller->openDocument();
    ASSERT_TRUE(shown(4));
    ASSERT_EQ(controller->getCurrentSource(), HistoryCellType::MorvaxFile);
    const QVariantMap info = controller->myHistoryModelMorvax()->currentDeviceInfo();
    const QMap<QString, QString> facts{{"fDeviceName", "DEVICENAME"},
                                       {"fBuildBrand", "BRAND"},
                                       {"fBuildModel", "MODEL"},
                                       {"fBuildVersionRelease", "RELEASE"},
                                       {"fBuildVersionINT", "SDK_INT"},
                                       {"fBuildSerial", "SERIAL"},
                                       {"fBuildManufacturer", "MANUFACTURER"},
                                       {"fDefaultSMSApp", "DEFAULTSMSAPP"},
                                       {"fDefaultSMSAppVersion", "DEFAULTSMSAPPVERSION"},
                                       {"fProcessID", "PROCESS_ID"},
                                       {"fIP", "IP"},
                                       {"fBuildType", "BUILDTYPE"}};
    for (auto it = facts.cbegin(); it != facts.cend(); ++it)
        EXPECT_EQ(info.value(it.key()).toString(), handshake().value(it.value()).toString())
            << it.key().toStdString();
    // One source: written as archives always were, and offered alone.
    EXPECT_EQ(info.value(QStringLiteral("messagesource")).toString(), QStringLiteral("4"));
    EXPECT_FALSE(info.contains(QStringLiteral("messagesources")));
    EXPECT_EQ(offered(), QStringList{QStringLiteral("messages")});
}

// The phone's messages, then its WhatsApp; the phone's row saved as an archive. However it is
// opened again (at once after saving, File > Open, a click on its row), the archive offers
// both sources and lists what the phone sent.
TEST_F(SourcesKeepTheirFiles, AnArchiveOfThePhoneOffersAndReadsEverySourceItBrought) {
    ASSERT_EQ(connectAndSendMessages(), QString());
    ASSERT_TRUE(shown(4));
    const std::pair<qsizetype, quint64> messages = listed(4);
    EXPECT_EQ(messages, (std::pair<qsizetype, quint64>{2, 2}));
    ASSERT_EQ(sendWhatsApp(), QString());
    ASSERT_TRUE(shown(5));
    const std::pair<qsizetype, quint64> chats = listed(5);
    EXPECT_EQ(chats, (std::pair<qsizetype, quint64>{3, 23}));
    const QStringList both{QStringLiteral("messages"), QStringLiteral("WhatsApp")};
    ASSERT_EQ(offered(), both);

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString archive = out.filePath(QStringLiteral("phone.pkra"));
    ASSERT_TRUE(saveArchive(archive));
    const QString archiveKey = QStringLiteral("3-") + archive;
    rightView* right = controller->myMainwindowView()->myRightView();
    // Both sources offered, the messages read first, each source listing what the phone sent.
    auto readsBoth = [&](const char* how) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(shown(4));
        EXPECT_EQ(selectedKey(), archiveKey);
        EXPECT_EQ(controller->getCurrentSource(), HistoryCellType::MorvaxFile);
        EXPECT_EQ(offered(), both);
        EXPECT_EQ(listed(4), messages);
        right->buttonAndroidWhatsApp()->click();
        ASSERT_TRUE(shown(5));
        EXPECT_EQ(listed(5), chats);
        EXPECT_EQ(offered(), both);
    };
    readsBoth("opened after saving");
    const QVariantMap info = controller->myHistoryModelMorvax()->currentDeviceInfo();
    EXPECT_EQ(info.value(QStringLiteral("messagesources")).toStringList(), (QStringList{"4", "5"}));
    EXPECT_EQ(info.value(QStringLiteral("messagesource")).toString(), QStringLiteral("5"));
    // Back to the messages: read again from the archive.
    right->buttonAndroidSMS()->click();
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(listed(4), messages);
    saveShot(QStringLiteral("sources-archive-reopened.png"));

    right->buttonAndroidWhatsApp()->click();
    ASSERT_TRUE(shown(5));
    controller->setOpenPanel([&] { return QStringList{archive}; });
    controller->openDocument();
    readsBoth("File > Open");

    // The phone's row, then the archive's row again.
    selectKey(QStringLiteral("4-adevice"));
    controller->HistoryIndexCellClick(history()->historyCellsSort().indexOf(QStringLiteral("4-adevice")));
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(offered(), both);
    selectKey(archiveKey);
    controller->HistoryIndexCellClick(history()->historyCellsSort().indexOf(archiveKey));
    readsBoth("a click on its row");
    saveShot(QStringLiteral("sources-archive-row-whatsapp.png"));
}

TEST_F(SourcesKeepTheirFiles, AniPhoneBackedUpBesideThePhoneLeavesThePhonesFilesAndSources) {
    messagesThenWhatsApp();
    const QMap<QString, QByteArray> before = androidFiles();
    ASSERT_TRUE(before.contains(QStringLiteral("content$##mms#part#7")));
    ASSERT_FALSE(filesBelow(phoneFolder() + QStringLiteral("WhatsApp")).isEmpty());

    // The Messenger row is selected when the iPhone first reports (asking to be trusted): the
    // iPhone's group comes at the top, and its row takes the selection with its page. Its
    // working folder is its own, not the phone's.
    selectKey(QStringLiteral("5-facebook"));
    plugiPhone({-19, 0});
    ASSERT_TRUE(pumpUntil([this] { return iPhoneRow() == QStringLiteral("Please respond on your iPhone"); }));
    EXPECT_EQ(history()->historyCellsSort().first(), QStringLiteral("0-ideviceparent"));
    EXPECT_EQ(selectedKey(), QStringLiteral("1-idevice"));
    EXPECT_EQ(controller->getCurrentSource(), HistoryCellType::iDevice);
    EXPECT_NE(controller->getDeviceTypeDataDir(false), phoneFolder());
    saveShot(QStringLiteral("sources-iphone-first-report.png"));

    // Trusted, backed up and read: the phone's files are as they were.
    gate.open();
    ASSERT_TRUE(pumpUntil([this] { return fast.runCount() == 1; }, 10000));
    ASSERT_TRUE(pumpUntil(
        [this] { return iPhoneRow() == QStringLiteral("Ann's iPhone") && !controller->dontClick(); }, 20000));
    EXPECT_EQ(selectedKey(), QStringLiteral("1-idevice"));
    EXPECT_EQ(androidFiles(), before);
    saveShot(QStringLiteral("sources-iphone-read.png"));

    // The phone's row still offers both of its sources.
    // (A click selects the row, then the window acts on it.)
    selectKey(QStringLiteral("4-adevice"));
    controller->HistoryIndexCellClick(history()->historyCellsSort().indexOf(QStringLiteral("4-adevice")));
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(offered(), QStringList({QStringLiteral("messages"), QStringLiteral("WhatsApp")}));
    controller->myMainwindowView()->myRightView()->buttonAndroidSMS()->click();
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(controller->GetMessageIndexList(4, 0)->size(), 2);
    saveShot(QStringLiteral("sources-phone-after-iphone.png"));
}

TEST_F(SourcesKeepTheirFiles, AniPhoneArrivingWhileAnotherTaskHoldsTheWindowWaitsForItsEnd) {
    selectKey(QStringLiteral("5-facebook"));
    ASSERT_TRUE(controller->takeDontClickIfFree());  // another task's lock (a save, a reading)
    plugiPhone({0});
    ASSERT_TRUE(
        pumpUntil([this] { return iPhoneRow() == QStringLiteral("iDevice Connected, Please Wait..."); }));
    pumpUntil([] { return false; }, 600);
    iDeviceBackupFlow* flow = controller->myiDeviceBackupFlow();
    EXPECT_TRUE(flow->waitingForLock());
    EXPECT_EQ(fast.runCount(), 0);
    EXPECT_EQ(selectedKey(), QStringLiteral("5-facebook"));
    EXPECT_EQ(controller->getCurrentSource(), HistoryCellType::Facebook);
    saveShot(QStringLiteral("sources-iphone-waits.png"));

    // The task ends: the iPhone's backup follows under a lock of its own, under its own row; what
    // the task left on screen stays there.
    controller->setDontClick(false);
    ASSERT_TRUE(pumpUntil([this] { return fast.runCount() == 1; }));
    EXPECT_FALSE(flow->waitingForLock());
    ASSERT_TRUE(pumpUntil(
        [this] { return iPhoneRow() == QStringLiteral("Ann's iPhone") && !controller->dontClick(); }, 20000));
    EXPECT_EQ(selectedKey(), QStringLiteral("5-facebook"));
}
