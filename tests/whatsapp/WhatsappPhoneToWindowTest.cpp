// A WhatsApp backup from the simulated phone to the window: the program with its real link on
// loopback test ports, the phone's contacts first, then an encrypted backup of a store the
// test makes.
#include "PhoneWindowRig.h"
#include "WhatsappStoreFixture.h"
#include "WhatsappTestSupport.h"

#include "android/androidController.h"
#include "android/widgets/aDeviceInfoView.h"
#include "conversation/widgets/SSMessageIndexCell.h"
#include "conversation/widgets/SSMessageIndexHost.h"
#include "conversation/widgets/SSMessageIndexView.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "mainwindow/conversationAreaAdapter.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"
#include "platform/UnpackBudget.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace WhatsappTestSupport;

namespace {

QJsonObject contactsDescription() {
    const QJsonArray tables = QJsonDocument::fromJson(R"([
      {"type": 5, "rows": [{"_id": 1, "display_name": "Alice"}, {"_id": 2, "display_name": "Bob"}]},
      {"type": 7, "rows": [
        {"_id": 11, "contact_id": 1, "raw_contact_id": 21, "mimetype": "vnd.android.cursor.item/phone_v2",
         "data1": "+1 555-0001"},
        {"_id": 12, "contact_id": 2, "raw_contact_id": 22, "mimetype": "vnd.android.cursor.item/phone_v2",
         "data1": "+1 555-0002"}]}
    ])")
                                  .array();
    return QJsonObject{
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("DEVICENAME"), QStringLiteral("Pixel Sim")},
                                               {QStringLiteral("BRAND"), QStringLiteral("google")},
                                               {QStringLiteral("MODEL"), QStringLiteral("Pixel 7")}}},
        {QStringLiteral("tables"), tables}};
}

class WhatsappPhoneToWindow : public ::testing::Test, public PhoneWindowRig {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(launchWindow()); }
    void TearDown() override { closeWindow(); }

    // The user types the phone's code and connects; the phone sends its contacts.
    QString connectAndSendContacts() { return connectAndSend(contactsDescription()); }
    QString connectAndSend(const QJsonObject& description) { return connectAndTransfer(description); }

    QString sendWhatsApp(const QJsonObject& whatsapp, QStringList& answers) {
        return send([&](const SimulatedPhone& phone) {
            // The phone that sent its messages, introducing itself the same way.
            QJsonObject backup = whatsapp;
            if (!backup.contains(QStringLiteral("device")))
                backup.insert(QStringLiteral("device"),
                              contactsDescription().value(QStringLiteral("device")));
            return phone.transferWhatsApp(portAddon, backup, &answers);
        });
    }
};

}  // namespace

TEST_F(WhatsappPhoneToWindow, EncryptedBackupWithARetryKeyShowsTheChats) {
    ASSERT_EQ(connectAndSendContacts(), QString());
    ASSERT_TRUE(LinkTest::waitUntil([&] { return !controller->dontClick(); }));

    WhatsappStoreFixture store;
    ASSERT_TRUE(store.ok);
    const QByteArray backup = encryptCrypt15(zlibLevel1(readFile(store.storePath())), testKey());
    const QJsonObject whatsapp{
        {QStringLiteral("source"), 2},
        {QStringLiteral("key"), otherKey()},
        {QStringLiteral("database"), QStringLiteral("msgstore.db.crypt15")},
        {QStringLiteral("files"),
         QJsonArray{
             QJsonObject{{QStringLiteral("path"), QStringLiteral("WhatsApp/Databases/msgstore.db.krypt15")},
                         {QStringLiteral("base64"), QString::fromLatin1(backup.toBase64())}},
             QJsonObject{{QStringLiteral("path"), QStringLiteral("WhatsApp/Backups/wa.db.krypt15")},
                         {QStringLiteral("base64"), QString::fromLatin1(backup.toBase64())}}}},
        {QStringLiteral("retryKey"), testKey()}};
    QStringList answers;
    EXPECT_EQ(sendWhatsApp(whatsapp, answers), QString());
    EXPECT_EQ(answers, QStringList({QStringLiteral("Please recheck your 64-digit key"), QString()}));

    ASSERT_TRUE(LinkTest::waitUntil(
        [&] {
            return !controller->dontClick() &&
                   controller->myMainwindowView()->currentRightViewType() == mainwindowView::kIndex;
        },
        std::chrono::seconds(20)));
    auto* area = static_cast<conversationAreaAdapter*>(controller->conversationArea());
    SSMessageIndexView* list = area->indexView();
    ASSERT_EQ(list->numberOfRows(), 3);
    const TMessageIndexRecordDictionary* conversations = controller->GetMessageIndexList(5, 0);
    ASSERT_TRUE(conversations);
    QStringList names, previews;
    QList<quint64> dates;
    for (int row = 0; row < 3; ++row) {
        const TMessageIndexRecordPtr record =
            conversations->value(list->cellAtRow(row)->MessageIndexRecordKey());
        ASSERT_TRUE(record);
        names << record->GetDisplayName();
        previews << record->GetDisplayText();
        dates << record->GetUnixTime();
    }
    // Newest first: the group with its subject, the group named by its members (the phone's
    // contacts, and a number for the member it lacks), the chat with Alice.
    EXPECT_EQ(names, QStringList({"Trip", "Alice,Bob,15550003", "Alice"}));
    // A message of a type the list does not show (the last of the second group) leaves the
    // preview and the date to the one before it.
    EXPECT_EQ(dates, (QList<quint64>{1700002500, 1700001700, 1700000200}));
    EXPECT_EQ(previews[0], QStringLiteral("here system"));
    EXPECT_EQ(previews[1], QStringLiteral("poll"));
    const QString renders = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (!renders.isEmpty()) {
        controller->window()->grab().save(renders + QStringLiteral("/whatsapp-after-transfer.png"));
        // The store, for conversation_pages --whatsapp.
        QFile::remove(renders + QStringLiteral("/msgstore.db"));
        QFile::copy(store.storePath(), renders + QStringLiteral("/msgstore.db"));
    }

    // A click on the chat with Alice shows its bubbles: the received text on the left in the
    // received fill, the sent one on the right in WhatsApp's green.
    list->setMessageIndexCellPress(list->cellAtRow(2));
    list->host()->messageIndexPanelClick();
    ASSERT_TRUE(LinkTest::waitUntil(
        [&] {
            return !controller->dontClick() &&
                   controller->myMainwindowView()->currentRightViewType() == mainwindowView::kBubble;
        },
        std::chrono::seconds(20)));
    const SSMessageViewController& rows = area->viewController();
    QStringList texts;
    for (qint64 row = 0; row < rows.numberOfRows(); ++row) texts << rows.objectValueOfRow(row);
    EXPECT_TRUE(texts.contains(QStringLiteral("Hello there"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Hi 100% sure"))) << texts.join(u'|').toStdString();
    SSMessageTableView* table = area->tableView();
    const QImage image = table->grab().toImage();
    if (!renders.isEmpty()) image.save(renders + QStringLiteral("/whatsapp-bubbles-after-click.png"));
    // The leftmost and rightmost columns of runs of ten pixels of the colour (a fill, not the
    // edge of a glyph).
    const auto columnsWith = [&](QColor colour) {
        int first = -1, last = -1;
        for (int y = 0; y < image.height(); ++y) {
            int run = 0;
            for (int x = 0; x < image.width(); ++x) {
                run = image.pixelColor(x, y) == colour ? run + 1 : 0;
                if (run < 10) continue;
                if (first < 0 || x - 9 < first) first = x - 9;
                last = std::max(last, x);
            }
        }
        return std::pair{first, last};
    };
    const auto [outFirst, outLast] = columnsWith(QColor(215, 254, 231));
    const auto [inFirst, inLast] = columnsWith(QColor(250, 250, 250));
    EXPECT_GT(outFirst, image.width() / 2);
    EXPECT_GE(inFirst, 0);
    EXPECT_LT(inLast, image.width() / 2);
}

TEST_F(WhatsappPhoneToWindow, MessagesThenWhatsAppOfferBothSourcesWithoutANewDeviceAlert) {
    // No alert is held back: whatever the link shows, the user sees.
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
    QJsonObject messages = contactsDescription();
    QJsonArray tables = messages.value(QStringLiteral("tables")).toArray();
    for (const QJsonValue table : QJsonDocument::fromJson(R"([
          {"type": 8, "rows": [{"_id": 1, "address": "+15550100"}, {"_id": 2, "address": "+15550199"}]},
          {"type": 3, "rows": [{"_id": 1, "recipient_ids": "1"}, {"_id": 2, "recipient_ids": "2"}]},
          {"type": 1, "rows": [
            {"_id": 1, "thread_id": 1, "address": "+15550100", "type": 1, "date": 1700000000000, "body": "Lunch?"},
            {"_id": 2, "thread_id": 2, "address": "+15550199", "type": 1, "date": 1700100000000, "body": "Parcel"}]}
        ])").array())
        tables.append(table);
    messages.insert(QStringLiteral("tables"), tables);
    ASSERT_EQ(connectAndSend(messages), QString());
    ASSERT_TRUE(shown(4));
    // The messages transfer ends with its own reminder only.
    EXPECT_EQ(boxesOnScreen(), QStringList{QStringLiteral("Action Required")});

    WhatsappStoreFixture store;
    ASSERT_TRUE(store.ok);
    const QByteArray backup = encryptCrypt15(zlibLevel1(readFile(store.storePath())), testKey());
    const QJsonObject whatsapp{
        {QStringLiteral("source"), 2},
        {QStringLiteral("key"), testKey()},
        {QStringLiteral("database"), QStringLiteral("msgstore.db.crypt15")},
        {QStringLiteral("files"),
         QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("WhatsApp/Databases/msgstore.db.krypt15")},
                                {QStringLiteral("base64"), QString::fromLatin1(backup.toBase64())}}}}};
    QStringList answers;
    ASSERT_EQ(sendWhatsApp(whatsapp, answers), QString());
    ASSERT_TRUE(shown(5));

    rightView* right = controller->myMainwindowView()->myRightView();
    const QStringList both{QStringLiteral("messages"), QStringLiteral("WhatsApp")};
    EXPECT_EQ(offered(), both);
    // The phone that just sent its messages was not taken for a new device.
    EXPECT_FALSE(boxesOnScreen().contains(QStringLiteral("Android Device Detected"))) << boxesOnScreen().join(u'|').toStdString();
    EXPECT_FALSE(commonController::sharedInstance()
                     .getVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"))
                     .isValid());

    // A click on the phone's row shows the last transfer again, with both sources offered.
    historyIndexControllerProtocol* history = controller->myHistoryIndexController();
    const qint64 phoneRow = history->historyCellsSort().indexOf(QStringLiteral("4-adevice"));
    ASSERT_GE(phoneRow, 0);
    controller->HistoryIndexCellClick(phoneRow);
    ASSERT_TRUE(shown(5));
    EXPECT_EQ(offered(), both);

    // The messages are reachable through their button, and WhatsApp again through its own.
    right->buttonAndroidSMS()->click();
    ASSERT_TRUE(shown(4));
    const TMessageIndexRecordDictionary* sms = controller->GetMessageIndexList(4, 0);
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->size(), 2);
    EXPECT_EQ(offered(), both);
    right->buttonAndroidWhatsApp()->click();
    ASSERT_TRUE(shown(5));
    const TMessageIndexRecordDictionary* chats = controller->GetMessageIndexList(5, 0);
    ASSERT_TRUE(chats);
    EXPECT_EQ(chats->size(), 3);
    EXPECT_EQ(offered(), both);
    const QString renders = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (!renders.isEmpty()) controller->window()->grab().save(renders + QStringLiteral("/sources-after-two-transfers.png"));
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
}

namespace {

struct Alert {
    QString message;
    QString text;
};

}  // namespace

// A backup the program cannot decrypt or read: the phone hears of a failure with its reason,
// and the window says what went wrong in a real alert (answered here by the test, and shot
// when renders are asked for).
class WhatsappBackupFailure : public WhatsappPhoneToWindow {
protected:
    using PhoneWindowRig::send;  // the phone's next transfer, beside the backup's below
    // Sends the backup of a store the test makes, encrypted with the test key, under `path`;
    // answers the phone's answers and the alerts the window put up meanwhile, which the user
    // reads once the phone has given up.
    QList<Alert> send(QJsonObject whatsapp, const char* path, qsizetype expectedAlerts, QStringList& answers) {
        EXPECT_EQ(connectAndSendContacts(), QString());
        EXPECT_TRUE(LinkTest::waitUntil([&] { return !controller->dontClick(); }));
        // The backup arrives in a folder of its own, as on a first transfer.
        QDir(controller->getDeviceTypeDataDir(false) + QStringLiteral("WhatsApp")).removeRecursively();
        guide->setAlertHandler({});
        QList<Alert> alerts;
        const QString renders = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
        QTimer answer;
        bool phoneDone = false;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!phoneDone || !box || !box->isVisible()) return;
            // The link's other alerts (the contacts' transfer ends with one) are answered too.
            if (box->text() != QLatin1String("The WhatsApp backup could not be read")) {
                box->accept();
                return;
            }
            alerts.append({box->text(), box->informativeText()});
            if (!renders.isEmpty()) {
                const QString name = QStringLiteral("/whatsapp-backup-alert-%1-%2.png")
                                         .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()))
                                         .arg(alerts.size());
                controller->window()->grab().save(renders + name);
                box->grab().save(renders + name.chopped(4) + QStringLiteral("-box.png"));
            }
            box->accept();
        });
        answer.start(50);
        WhatsappStoreFixture store;
        EXPECT_TRUE(store.ok);
        const QByteArray backup = encryptCrypt15(zlibLevel1(readFile(store.storePath())), testKey());
        whatsapp.insert(QStringLiteral("source"), 2);
        whatsapp.insert(QStringLiteral("database"), QStringLiteral("msgstore.db.crypt15"));
        whatsapp.insert(QStringLiteral("files"),
                        QJsonArray{QJsonObject{{QStringLiteral("path"), QString::fromLatin1(path)},
                                               {QStringLiteral("base64"), QString::fromLatin1(backup.toBase64())}}});
        sendWhatsApp(whatsapp, answers);
        phoneDone = true;
        EXPECT_TRUE(LinkTest::waitUntil([&] { return alerts.size() >= expectedAlerts; }));
        // Nothing of the backup is read: the alerts read, the phone's row reads again what the
        // phone sent before (its contacts, no conversation) in place of the connection guide,
        // with no WhatsApp offered.
        EXPECT_TRUE(LinkTest::waitUntil([&] {
            return !controller->dontClick() && controller->CurrentMessageSourceDisplay() == 4 &&
                   controller->myMainwindowView()->currentRightViewType() != mainwindowView::kADeviceInfo;
        }));
        EXPECT_EQ(offered(), QStringList{QStringLiteral("messages")});
        return alerts;
    }
};

TEST_F(WhatsappBackupFailure, AFileNotTakenForACrypt15BackupIsAFailureWithItsReason) {
    QStringList answers;
    // The phone's own name: without the ".krypt15" mark the file is not decrypted.
    const QList<Alert> alerts = send(QJsonObject{{QStringLiteral("key"), testKey()}},
                                     "WhatsApp/Databases/msgstore.db.crypt15", 1, answers);
    EXPECT_EQ(answers, QStringList{QStringLiteral("Decrypt Error: Backup File Not Recognised")});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, QStringLiteral("The WhatsApp backup could not be read"));
    EXPECT_TRUE(alerts[0].text.contains(QLatin1String("not recognised as a crypt15 backup"))) << alerts[0].text.toStdString();
}

TEST_F(WhatsappBackupFailure, AMissingThenAWrongKeyAreFailuresThatSayWhy) {
    QStringList answers;
    const QList<Alert> alerts =
        send(QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("retryKeys"), QJsonArray{otherKey()}}},
             "WhatsApp/Databases/msgstore.db.krypt15", 2, answers);
    EXPECT_EQ(answers, (QStringList{QStringLiteral("64 Digit Key Length Error!"),
                                    QStringLiteral("Please recheck your 64-digit key")}));
    ASSERT_EQ(alerts.size(), 2);
    // Both stay on screen until answered; the later one lies on top and is answered first.
    QStringList texts;
    for (const Alert& alert : alerts) texts << alert.text;
    EXPECT_EQ(texts.filter(QLatin1String("missing or is not 64 digits long")).size(), 1) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.filter(QLatin1String("does not open this backup")).size(), 1) << texts.join(u'|').toStdString();
    for (const Alert& alert : alerts) EXPECT_FALSE(alert.text.contains(otherKey().left(16)));

    // The phone is not locked out: its next transfer is taken at once, with no new-device alert
    // (none is held back now), and its row keeps the phone's name.
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
    const QString again =
        send([&](const SimulatedPhone& p) { return p.transfer(portAddon, contactsDescription()); },
             std::chrono::seconds(20));
    EXPECT_EQ(again, QString());
    EXPECT_TRUE(LinkTest::waitUntil([&] { return !controller->dontClick(); }));
    QStringList boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) boxes << box->text();
    EXPECT_FALSE(boxes.contains(QStringLiteral("Android Device Detected"))) << boxes.join(u'|').toStdString();
    EXPECT_EQ(link->myADeviceCommon()->fConnectionStatus(), aDeviceCommon::kTransferFinished);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
}

TEST_F(WhatsappPhoneToWindow, TwentyBombsInOneBackupShareOneBudgetAndLeaveNothing) {
    ASSERT_EQ(connectAndSendContacts(), QString());
    ASSERT_TRUE(LinkTest::waitUntil([&] { return !controller->dontClick(); }));
    // What the phone's folder holds of WhatsApp (an earlier test's store, if any).
    const QString phoneStore = controller->dataStorePath() + QStringLiteral("device/WhatsApp");
    const auto storeFiles = [&] {
        QStringList files;
        QDirIterator it(phoneStore, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next() + u' ' + QString::fromLatin1(readFile(it.filePath()).toHex());
        return files;
    };
    const QStringList before = storeFiles();

    // Each file alone stays within a budget of its own (1 MiB of zeros against 2 MiB and its
    // size), twenty together go far past the backup's one budget.
    UnpackBudget::Limits limits;
    limits.ratio = 1;
    limits.allowance = qint64(2) << 20;
    const ScopedUnpackLimits scoped(limits);
    WhatsappStoreFixture store;
    ASSERT_TRUE(store.ok);
    const QByteArray bomb = encryptCrypt15(zlibLevel1(QByteArray(1 << 20, '\0')), testKey());
    QJsonArray files{
        QJsonObject{{QStringLiteral("path"), QStringLiteral("WhatsApp/Databases/msgstore.db.krypt15")},
                    {QStringLiteral("base64"),
                     QString::fromLatin1(
                         encryptCrypt15(zlibLevel1(readFile(store.storePath())), testKey()).toBase64())}}};
    for (int i = 1; i <= 20; ++i)
        files.append(QJsonObject{
            {QStringLiteral("path"),
             QStringLiteral("WhatsApp/Databases/wa%1.db.krypt15").arg(i, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("base64"), QString::fromLatin1(bomb.toBase64())}});
    const QJsonObject whatsapp{{QStringLiteral("source"), 2},
                               {QStringLiteral("key"), testKey()},
                               {QStringLiteral("database"), QStringLiteral("msgstore.db.crypt15")},
                               {QStringLiteral("files"), files}};
    QStringList answers;
    const QString error = sendWhatsApp(whatsapp, answers);
    EXPECT_TRUE(error.startsWith(QLatin1String("Decompress Error: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("refused as damaged or hostile"))) << error.toStdString();

    // Nothing reached the phone's folder, and only what the phone sent is left where it
    // arrived: the store decrypted before the bombs went with them.
    EXPECT_EQ(storeFiles(), before);
    const QString databases =
        controller->dataStorePath() + QStringLiteral("device-incoming/WhatsApp/Databases");
    QStringList left = QDir(databases).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(left.size(), 21) << left.join(u' ').toStdString();
    for (const QString& name : left)
        EXPECT_TRUE(name.endsWith(QLatin1String(".krypt15"))) << name.toStdString();
    EXPECT_NE(controller->CurrentMessageSourceDisplay(), 5u);
}
