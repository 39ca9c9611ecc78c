/*
 * Runs the phone-to-desktop transfer end to end. Each test drives a scripted phone client on its
 * own thread over a loopback connection to a Link built on a temporary data store, then checks the
 * databases, the received files and the recording Host. SetUp builds the link with the phone
 * already accepted, and every phone session sends handshake before BackupStart or
 * BackupStartWhatsapp. Files sent afterwards wait in a receiving folder and reach the device
 * folder only after a finish with true; a finish with false or a failed start leaves the earlier
 * transfer's data as it was. Host records finishes, alerts, the dontClick window lock and
 * off-main-thread calls.
 */
#include "TransferTestRig.h"

#include "AndroidStorageSupport.h"
#include "PhoneDataSnapshot.h"
#include "android/ThriftBackupMessages.h"
#include "android/androidLinkAlerts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace TransferTestRig;

namespace {

// Integer cell in column col with type code 1, the same code AndroidStorageSupport::intCell uses
// by default; only DataInt is filled.
STableCell intCell(int32_t col, const std::string& name, int64_t value) {
    STableCell cell(col, 0, 1, name);
    cell.DataInt = value;
    return cell;
}

// Text cell with type code 3, matching the default of AndroidStorageSupport::textCell; only
// DataString is filled.
STableCell textCell(int32_t col, const std::string& name, const std::string& value) {
    STableCell cell(col, 0, 3, name);
    cell.DataString = value;
    return cell;
}

// Four cells keyed by column index; the sms table keeps _id, thread_id and body as columns, while
// sim_imsi has no column and ends up in customized_data_json, as the first test checks.
TableRow smsRow(int64_t id, const std::string& body) {
    return {{0, intCell(0, "_id", id)},
            {1, intCell(1, "thread_id", 1)},
            {2, textCell(2, "body", body)},
            {3, textCell(3, "sim_imsi", "310260000000001")}};
}

// An unopenable or missing file yields an empty array, so a file that never arrived fails any
// comparison with expected non-empty content instead of aborting.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a fresh temporary data store holding a device folder, plus a sibling "outside"
// folder that only the file-name test writes into.
class AndroidTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // Paths are built by plain concatenation throughout, so dataStore and device must end in
        // "/".
        dataStore = temp.filePath(QStringLiteral("Pavrondel/"));
        device = dataStore + QStringLiteral("device/");
        QDir().mkpath(device);
        QDir().mkpath(temp.filePath(QStringLiteral("outside")));
        link = std::make_unique<Link>(dataStore);
        // The phone of these tests was accepted before.
        LinkTest::acceptAhead(*link->controller, {{"DEVICENAME", "Pixel"}});
        host = link->host.get();
        // A port of 0 would mean nothing listens for the phone, and every phone() call below would
        // fail to connect.
        ASSERT_NE(link->phonePort(), 0);
    }
    void TearDown() override {
        // Every Host callback must have run on the main thread; the link is released while temp
        // and its folders still exist.
        EXPECT_EQ(host->offMainThreadCalls.load(), 0);
        link.reset();
    }
    // The phone's part, run on its own thread over a loopback connection.
    void phone(const std::function<void(ThriftBackupClient&)>& steps) {
        // runPhone hands back the phone thread's error text, so an empty string means the scripted
        // steps finished without one.
        const std::string error = runPhone([&] {
            auto client = connectPhone(link->phonePort());
            steps(*client);
        });
        EXPECT_EQ(error, "");
    }
    // The device info a phone sends before any backup call; the DEVICENAME given here is what the
    // controller is expected to keep as the device name.
    static void handshake(ThriftBackupClient& client) {
        EXPECT_EQ(client
                      .SendADeviceInfo({{"Version", "2"}, {"CLIENTVERSION", "2800"}, {"DEVICENAME", "Pixel"}},
                                       false)
                      .ResultType,
                  EResultType::astsuccess);
    }
    // database is a file name relative to the data store, for example "amessage.db".
    QList<QVariantList> rows(const QString& database, const QString& sql) {
        return AndroidStorageSupport::query(dataStore + database, sql);
    }
    // Polls through LinkTest::waitUntil instead of reading once, so an alert raised after the
    // phone session has returned still counts.
    bool restoreAlertShown() {
        return LinkTest::waitUntil(
            [&] { return link->alerts.shown.contains(LinkAlert::RestoreDefaultSMSApp); });
    }

    QTemporaryDir temp;
    QString dataStore;
    QString device;
    // Records the progress section size and the number of increments the transfer reports.
    GuideBar guide;
    std::unique_ptr<Link> link;
    // Owned by link; set in SetUp and not valid after TearDown resets link.
    Host* host = nullptr;
};

// Stale database, log and shm files are seeded in the data store, an old file in the device folder
// and a file under attachment. The transfer must replace the first two kinds and leave attachment
// alone.
TEST_F(AndroidTransferTest, AWholeTransferLandsOnDisk) {
    // Leftovers of an earlier transfer and files of other sources.
    for (const char* name : {"amessage.db", "amessage.db-wal", "acontact.db-shm"}) {
        QFile stale(dataStore + QLatin1String(name));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }
    QFile old(device + QStringLiteral("old.jpg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    QDir().mkpath(dataStore + QStringLiteral("attachment"));
    QFile kept(dataStore + QStringLiteral("attachment/kept.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    phone([&](ThriftBackupClient& client) {
        handshake(client);
        EXPECT_EQ(client.GetBackupConfig().protocolversion, 2);
        // The count 6 becomes the guide's section maximum, checked after the session together with
        // six increments.
        EXPECT_EQ(client.BackupStart(6), kSuccess);
        EXPECT_EQ(client.SendTableStart2(ETableType::ett_m_sms, false), kSuccess);
        EXPECT_EQ(
            client.SendTableRows({{0, smsRow(1, "hello")}, {1, smsRow(2, "wörld")}, {2, smsRow(3, "three")}}),
            kSuccess);
        // A reconnecting phone resumes the table the program is still on.
        EXPECT_EQ(client.SendTableStart2(ETableType::ett_m_sms, true), kSuccess);
        // Row 4 joins the three rows already sent to the same table, so the sms table ends with
        // four rows.
        EXPECT_EQ(client.SendTableRow(smsRow(4, "four")), kSuccess);
        EXPECT_EQ(client.SendTableStart2(ETableType::ett_c_canonicaladdresses, false), kSuccess);
        EXPECT_EQ(client.SendTableRow({{0, intCell(0, "_id", 7)}, {1, textCell(1, "address", "+15550100")}}),
                  kSuccess);
        EXPECT_EQ(client.SendTableStart2(ETableType::ett_c_data, false), kSuccess);
        // Type code 4 carries DataBlob; the bytes include a zero, so the string is built with an
        // explicit length of 6 to keep the bytes after it.
        STableCell photo(1, 0, 4, "data15");
        photo.DataBlob = std::string("\x89PNG\0\x01", 6);
        EXPECT_EQ(client.SendTableRow({{0, intCell(0, "_id", 3)}, {1, photo}}), kSuccess);

        EXPECT_EQ(client.SendFile("content://mms/part/12", "jpeg bytes"), kSuccess);
        EXPECT_EQ(client.SendFile("/storage/emulated/0/a:b.jpg", "whole"), kSuccess);
        // Chunks numbered 1 to 3 of 3 are appended in order, giving "one,two,three" in a single
        // file.
        EXPECT_EQ(client.SendFileChunk("content://im/ft_file/3", 1, 3, "one,"), kSuccess);
        EXPECT_EQ(client.SendFileChunk("content://im/ft_file/3", 2, 3, "two,"), kSuccess);
        EXPECT_EQ(client.SendFileChunk("content://im/ft_file/3", 3, 3, "three"), kSuccess);
        // SendFileChunk2 keeps "/" as folders and percent-decodes the name, so
        // "My%20Photo%C3%A9.jpg" is stored as "My Photoé.jpg" under WhatsApp/Media.
        EXPECT_EQ(client.SendFileChunk2("WhatsApp/Media/My%20Photo%C3%A9.jpg", 1, 2, "ab"), kSuccess);
        EXPECT_EQ(client.SendFileChunk2("WhatsApp/Media/My%20Photo%C3%A9.jpg", 2, 2, "cd"), kSuccess);
        EXPECT_EQ(client.BackupFinish(true), kSuccess);
    });

    // Rows: whitelisted columns in place, the rest as JSON.
    const auto sms = rows(QStringLiteral("amessage.db"),
                          QStringLiteral("SELECT _id, body, customized_data_json FROM sms ORDER BY _id"));
    ASSERT_EQ(sms.size(), 4);
    EXPECT_EQ(sms[1][1], QStringLiteral("wörld"));
    // sms[3][2] is the customized_data_json of the row with _id 4, where the unkept sim_imsi
    // member must be the only member.
    EXPECT_EQ(QJsonDocument::fromJson(sms[3][2].toString().toUtf8()).object(),
              QJsonObject({{QStringLiteral("sim_imsi"), QStringLiteral("310260000000001")}}));
    EXPECT_EQ(
        rows(QStringLiteral("acontact.db"), QStringLiteral("SELECT _id, address FROM canonical_addresses")),
        (QList<QVariantList>{{qint64(7), QStringLiteral("+15550100")}}));
    // value(0).value(0) gives an invalid QVariant when no row exists, so a missing row shows as a
    // mismatch instead of an out-of-range access.
    EXPECT_EQ(rows(QStringLiteral("acontact.db"), QStringLiteral("SELECT data15 FROM data"))
                  .value(0)
                  .value(0)
                  .toByteArray(),
              QByteArray("\x89PNG\0\x01", 6));

    // Files under the names the readers look for; the previous transfer's files are gone.
    EXPECT_EQ(readAll(device + QStringLiteral("content$##mms#part#12")), QByteArray("jpeg bytes"));
    EXPECT_EQ(readAll(device + QStringLiteral("#storage#emulated#0#a$b.jpg")), QByteArray("whole"));
    EXPECT_EQ(readAll(device + QStringLiteral("content$##im#ft_file#3")), QByteArray("one,two,three"));
    const QString chunked = device + QStringLiteral("WhatsApp/Media/My Photoé.jpg");
    EXPECT_EQ(readAll(chunked), QByteArray("abcd"));
    // The device folder is replaced as a whole at the finish, so a file from the previous transfer
    // is gone while the attachment folder next to it is untouched.
    EXPECT_FALSE(QFile::exists(device + QStringLiteral("old.jpg")));
    EXPECT_TRUE(QFile::exists(dataStore + QStringLiteral("attachment/kept.jpg")));
    // The guide named the file where it arrived, apart until the transfer had finished.
    EXPECT_EQ(link->controller->FCurrentFileName(),
              TransferStaging(dataStore).filesFolder() + QStringLiteral("WhatsApp/Media/My Photoé.jpg"));
    // The staging folder itself is removed once its contents have moved into place.
    EXPECT_FALSE(QFileInfo::exists(TransferStaging(dataStore).folder()));

    // State, lock, progress and the hand-over to the main controller.
    EXPECT_EQ(link->connectionStatus(), 5u);
    EXPECT_EQ(link->controller->FMessageSource(), 4u);
    // Exactly one finish reaches the host, marked successful and with empty text.
    EXPECT_EQ(host->finishes, (QList<std::pair<bool, QString>>{{true, QString()}}));
    EXPECT_FALSE(host->dontClick.load());
    EXPECT_TRUE(restoreAlertShown());
    EXPECT_EQ(guide.sectionMax, 6);
    EXPECT_EQ(guide.increments, 6);
    EXPECT_EQ(link->controller->myADeviceCommon()->fDeviceName(), QStringLiteral("Pixel"));
    // The log is folded into the database files at the end: a copy of them alone is complete.
    EXPECT_FALSE(QFile::exists(dataStore + QStringLiteral("amessage.db-wal")));
}

// A later transfer that does not finish whole leaves the earlier one as it was, the phone
// answered as ever: one the phone ends without all its rows, and one whose start fails.
TEST_F(AndroidTransferTest, ATransferThatDoesNotFinishWholeLeavesTheEarlierOne) {
    // Each run sends one sms row and one file whose contents are body, then ends the session with
    // end; the ASSERT inside returns only from the lambda.
    const auto transfer = [&](const char* body, const std::function<void(ThriftBackupClient&)>& end) {
        phone([&](ThriftBackupClient& client) {
            handshake(client);
            ASSERT_EQ(client.BackupStart(1), kSuccess);
            EXPECT_EQ(client.SendTableStart2(ETableType::ett_m_sms, false), kSuccess);
            EXPECT_EQ(client.SendTableRow(smsRow(1, body)), kSuccess);
            EXPECT_EQ(client.SendFile("content://mms/part/1", body), kSuccess);
            end(client);
        });
    };
    transfer("first", [](ThriftBackupClient& client) { EXPECT_EQ(client.BackupFinish(true), kSuccess); });
    // Snapshot of the data store after a complete transfer, the reference both failed runs are
    // compared with.
    const PhoneDataSnapshot::Files earlier = PhoneDataSnapshot::take(dataStore);
    ASSERT_EQ(earlier.value(QStringLiteral("device/content$##mms#part#1")), QByteArray("first"));

    // A finish with false is still answered with success, yet the host is told of a failed finish
    // and nothing on disk changes.
    transfer("second", [](ThriftBackupClient& client) { EXPECT_EQ(client.BackupFinish(false), kSuccess); });
    EXPECT_EQ(host->finishes.last(), std::make_pair(false, QString()));
    EXPECT_EQ(PhoneDataSnapshot::take(dataStore), earlier);

    // failUnpack makes unpacking the template databases fail, so BackupStart is refused before any
    // row or file arrives.
    host->failUnpack = true;
    phone([&](ThriftBackupClient& client) {
        handshake(client);
        EXPECT_EQ(client.BackupStart(1), (SResult{EResultType::asterrorbreak, "Error: Create Database Failed"}));
    });
    EXPECT_EQ(PhoneDataSnapshot::take(dataStore), earlier);
    // The failed start also removes its staging folder and releases the window lock it took.
    EXPECT_FALSE(QFileInfo::exists(TransferStaging(dataStore).folder()));
    EXPECT_FALSE(host->dontClick.load());
}

TEST_F(AndroidTransferTest, AStartWhileLockedIsRefusedAndTheFinishLeavesTheLockAlone) {
    // The window lock is held by another task before the phone connects.
    host->dontClick.store(true);  // a reading task runs
    phone([&](ThriftBackupClient& client) {
        handshake(client);
        EXPECT_EQ(client.BackupStart(500),
                  (SResult{EResultType::asterrorbreak, "Error: Reading Device in Progress"}));
        // No transfer runs, so the link controller refuses the finish ...
        EXPECT_EQ(client.BackupFinish(true),
                  (SResult{EResultType::asterrorbreak, androidTransfer::kTransferNotStarted.toStdString()}));
    });
    // The refused start still sets the guide's section maximum to its count of 500, and the
    // connection state is 2.
    EXPECT_EQ(guide.sectionMax, 500);
    EXPECT_EQ(link->connectionStatus(), 2u);
    // ... and the transfer step itself, reached anyway, hands over no lock it does not hold.
    qint32 code = -9;
    EXPECT_EQ(link->transfer->BackupFinishResult(true, code), androidTransfer::kTransferNotStarted);
    EXPECT_EQ(code, -1);
    // The lock stays with the task that holds it, no finish reaches the host, and the message
    // source stays 0.
    EXPECT_TRUE(host->dontClick.load());
    EXPECT_TRUE(host->finishes.isEmpty());
    EXPECT_EQ(link->controller->FMessageSource(), 0u);
}

// The start takes the lock before unpacking fails and must release it; the following finish is
// refused, since no transfer started.
TEST_F(AndroidTransferTest, AFailedUnpackReleasesTheLock) {
    host->failUnpack = true;
    phone([&](ThriftBackupClient& client) {
        handshake(client);
        EXPECT_EQ(client.BackupStart(3),
                  (SResult{EResultType::asterrorbreak, "Error: Create Database Failed"}));
        EXPECT_EQ(client.BackupFinish(false),
                  (SResult{EResultType::asterrorbreak, androidTransfer::kTransferNotStarted.toStdString()}));
    });
    EXPECT_FALSE(host->dontClick.load());
    EXPECT_TRUE(host->finishes.isEmpty());
    EXPECT_EQ(link->connectionStatus(), 5u);
}

TEST_F(AndroidTransferTest, ACheckedResumeOfAnotherTableIsRefused) {
    phone([&](ThriftBackupClient& client) {
        handshake(client);
        EXPECT_EQ(client.BackupStart(1), kSuccess);
        // A resume flagged true is accepted for the table currently in progress, but a resume
        // naming a different table is answered with errorbreak.
        EXPECT_EQ(client.SendTableStart2(ETableType::ett_m_threads, false), kSuccess);
        EXPECT_EQ(client.SendTableStart2(ETableType::ett_m_threads, true), kSuccess);
        EXPECT_EQ(client.SendTableStart2(ETableType::ett_m_part, true),
                  (SResult{EResultType::asterrorbreak,
                           "Reconnect error, please restart Ossmerick on your phone"}));
    });
    // The current table type stays at 3, the value left by the threads start, since the refused
    // resume changes nothing.
    EXPECT_EQ(host->sms.CurrentTableType(), 3);
}

TEST_F(AndroidTransferTest, LostRowsAndUnwritableFilesAreReportedToThePhone) {
    phone([&](ThriftBackupClient& client) {
        handshake(client);
        ASSERT_EQ(client.BackupStart(2), kSuccess);
        // The table start is accepted, but its rows cannot be stored and are answered with
        // errorcontinue, so the phone keeps sending.
        EXPECT_EQ(client.SendTableStart2(ETableType::ett_m_draft, false),
                  kSuccess);  // a table the program lacks
        EXPECT_EQ(client.SendTableRows({{0, smsRow(1, "a")}}).ResultType, EResultType::asterrorcontinue);
        EXPECT_EQ(client.SendTableRow(smsRow(2, "b")).ResultType, EResultType::asterrorcontinue);
        // "blocker" arrives as a regular file, so a later path that needs a folder of that name
        // cannot be written and is reported with errorcontinue.
        EXPECT_EQ(client.SendFile("blocker", "a regular file"), kSuccess);
        EXPECT_EQ(client.SendFileChunk2("blocker/inside.jpg", 1, 1, "x"),
                  (SResult{EResultType::asterrorcontinue, "Error: File Not Written"}));
        EXPECT_EQ(client.BackupFinish(false), kSuccess);
    });
    // The session ends with a finish flagged false, and the host sees exactly that one failed
    // finish.
    EXPECT_EQ(host->finishes, (QList<std::pair<bool, QString>>{{false, QString()}}));
    EXPECT_FALSE(host->dontClick.load());
}

TEST_F(AndroidTransferTest, HostileNamesNeverLeaveTheDeviceFolder) {
    phone([&](ThriftBackupClient& client) {
        handshake(client);
        // A start with a count of 0 is enough to create the receiving folder that the links below
        // are planted in.
        ASSERT_EQ(client.BackupStart(0), kSuccess);
    });
    // Where the transfer's files arrive until it has finished.
    const QString receiving = link->transfer->receivingFolder();
    ASSERT_FALSE(receiving.isEmpty());
    const QString outside = temp.filePath(QStringLiteral("outside/"));
    QFile target(outside + QStringLiteral("target.txt"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("untouched");
    target.close();
    // A folder link and a file link inside the receiving folder both point into "outside", so any
    // write that follows them would change it.
    ASSERT_TRUE(QFile::link(outside, receiving + QStringLiteral("dirlink")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("target.txt"), receiving + QStringLiteral("filelink")));

    const SResult refused{EResultType::asterrorcontinue, "Error: Invalid File Name"};
    phone([&](ThriftBackupClient& client) {
        // The flat-name calls refuse an empty name, dot names, a link and an embedded zero; the
        // std::string constructor with length 3 keeps the zero.
        for (const std::string& uri : {std::string(), std::string("."), std::string(".."),
                                       std::string("filelink"), std::string("a\0b", 3)}) {
            SCOPED_TRACE(uri);
            EXPECT_EQ(client.SendFile(uri, "x"), refused);
            EXPECT_EQ(client.SendFileChunk(uri, 1, 1, "x"), refused);
        }
        // Besides dot segments, the list covers percent-encoded dots, malformed escapes, an
        // encoded zero, escapes that do not decode to a valid name, paths through both links, and
        // a leading "//".
        for (const char* uri :
             {"", "/", ".", "..", "../x", "a/../../x", "%2e%2e/x", "a/%2E%2E/%2e%2e/x", "a/..", "%zz", "50%",
              "a%00b", "%ff%fe", "dirlink/target.txt", "filelink", "//../outside/target.txt"}) {
            SCOPED_TRACE(uri);
            EXPECT_EQ(client.SendFileChunk2(uri, 1, 1, "x"), refused);
        }
        // An absolute path becomes relative to the device folder.
        EXPECT_EQ(client.SendFileChunk2("/sdcard/WhatsApp/x.db", 1, 1, "inside"), kSuccess);
        // A flat name cannot climb: its "/" are gone.
        EXPECT_EQ(client.SendFile("../../x", "flat"), kSuccess);
    });
    // Nothing in "outside" was written, replaced or added, and the two accepted names stayed
    // inside the receiving folder.
    EXPECT_EQ(readAll(outside + QStringLiteral("target.txt")), QByteArray("untouched"));
    EXPECT_EQ(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("target.txt")});
    EXPECT_EQ(readAll(receiving + QStringLiteral("sdcard/WhatsApp/x.db")), QByteArray("inside"));
    EXPECT_EQ(readAll(receiving + QStringLiteral("..#..#x")), QByteArray("flat"));
    EXPECT_FALSE(QFile::exists(dataStore + QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(receiving + QStringLiteral("../x")));
}

TEST_F(AndroidTransferTest, WhatsAppStartAndFinish) {
    // An empty decrypt text with the default decrypt code lets the decryption succeed.
    host->whatsapp.decryptText = QStringLiteral("");
    phone([&](ThriftBackupClient& client) {
        handshake(client);
        // Type 2 selects the host's whatsapp side; the host keeps the key and only the file name
        // of the given path.
        EXPECT_EQ(client.BackupStartWhatsapp(0, 2, "ab12", "/sdcard/WhatsApp/Databases/msgstore.db.crypt15"),
                  kSuccess);
        EXPECT_EQ(client.SendFileChunk2("WhatsApp/Databases/msgstore.db.crypt15", 1, 1, "crypt"), kSuccess);
        EXPECT_EQ(client.BackupFinishWhatsapp(true, ""), kSuccess);
    });
    EXPECT_EQ(host->whatsapp.key, QStringLiteral("ab12"));
    EXPECT_EQ(host->whatsapp.databaseFileName, QStringLiteral("msgstore.db.crypt15"));
    EXPECT_EQ(host->whatsapp.clears, 1);
    // Decrypted where it arrived, then moved in whole.
    const QString incoming = dataStore + QStringLiteral("device-incoming/");
    // Decryption runs once, on the app folder inside device-incoming, before that folder moves
    // into the device folder and device-incoming is removed.
    EXPECT_EQ(host->whatsapp.decryptedFolders, QStringList{incoming + QStringLiteral("WhatsApp/")});
    EXPECT_EQ(readAll(device + QStringLiteral("WhatsApp/Databases/msgstore.db.crypt15")),
              QByteArray("crypt"));
    EXPECT_FALSE(QFileInfo::exists(incoming));
    EXPECT_EQ(host->finishes, (QList<std::pair<bool, QString>>{{true, QString()}}));
    EXPECT_EQ(link->connectionStatus(), 5u);
    EXPECT_EQ(link->controller->FMessageSource(), 5u);
    EXPECT_FALSE(host->dontClick.load());  // handed to the reading, which released it
}

// A backup holds the window like a messages transfer: refused while another task holds it,
// held from its start, and given back by each failure so the phone's retry can take it again.
TEST_F(AndroidTransferTest, AWhatsAppBackupHoldsTheWindowAndGivesItBackOnFailure) {
    host->dontClick.store(true);  // a reading task runs
    // Decrypt code 0 with a text makes each decryption fail and return that text to the phone.
    host->whatsapp.decryptCode = 0;
    host->whatsapp.decryptText = QStringLiteral("Wrong key");
    phone([&](ThriftBackupClient& client) {
        handshake(client);
        EXPECT_EQ(client.BackupStartWhatsapp(0, 2, "k1", "msgstore.db.crypt15"),
                  (SResult{EResultType::asterrorbreak, "Error: Reading Device in Progress"}));
        EXPECT_TRUE(host->whatsapp.decryptedFolders.isEmpty());
        host->dontClick.store(false);  // that task ended
        // Once the other task has ended, the same start succeeds and takes the lock itself.
        EXPECT_EQ(client.BackupStartWhatsapp(0, 2, "k1", "msgstore.db.crypt15"), kSuccess);
        EXPECT_TRUE(host->dontClick.load());
        // A failed decryption is answered with errorcontinue carrying the decrypt text and gives
        // the lock back, so the retry below can run.
        EXPECT_EQ(client.BackupFinishWhatsapp(true, ""),
                  (SResult{EResultType::asterrorcontinue, "Wrong key"}));
        EXPECT_FALSE(host->dontClick.load());
        host->whatsapp.decryptCode = 1;
        host->whatsapp.decryptText.clear();
        // The retry with key "k2" decrypts; of the two finish calls only this one reaches the
        // host.
        EXPECT_EQ(client.BackupFinishWhatsapp(true, "k2"), kSuccess);
    });
    EXPECT_EQ(host->finishes, (QList<std::pair<bool, QString>>{{true, QString()}}));
    EXPECT_FALSE(host->dontClick.load());
}

TEST_F(AndroidTransferTest, WhatsAppBusinessWrongKeyThenRetryThenIncrementalBackup) {
    host->wabusiness.decryptCode = 0;
    host->wabusiness.decryptText = QStringLiteral("Wrong key");
    phone([&](ThriftBackupClient& client) {
        handshake(client);
        // Type 3 selects the wabusiness side and the "WhatsApp Business/" folder; the file name
        // marks an incremental backup.
        EXPECT_EQ(client.BackupStartWhatsapp(0, 3, "k1", "msgstore-increment-1.db.crypt15"), kSuccess);
        EXPECT_EQ(client.BackupFinishWhatsapp(true, ""),
                  (SResult{EResultType::asterrorcontinue, "Wrong key"}));
        host->wabusiness.decryptCode = 1;
        host->wabusiness.decryptText.clear();
        // After the retry decrypts, the incremental file name is refused with errorbreak, ending
        // the session without a finish.
        EXPECT_EQ(client.BackupFinishWhatsapp(true, "k2"),
                  (SResult{EResultType::asterrorbreak, "Please choose a non-incremental backup file"}));
    });
    EXPECT_EQ(host->wabusiness.key, QStringLiteral("k2"));
    // The second decryption, the one after the retry with "k2", ran on the business app's folder
    // inside device-incoming.
    EXPECT_EQ(host->wabusiness.decryptedFolders.value(1),
              dataStore + QStringLiteral("device-incoming/WhatsApp Business/"));
    EXPECT_EQ(host->boxLoaderTexts,
              (QStringList{QStringLiteral("Wrong key"),
                           QStringLiteral("Please choose a non-incremental backup file")}));
    // Each failure also puts up an alert that says why, on the main thread.
    EXPECT_EQ(host->backupAlerts, host->boxLoaderTexts);
    EXPECT_EQ(host->offMainThreadCalls.load(), 0);
    EXPECT_TRUE(host->finishes.isEmpty());
    // The connection state is 4 and the message source 6 after this refused backup.
    EXPECT_EQ(link->connectionStatus(), 4u);
    EXPECT_EQ(link->controller->FMessageSource(), 6u);
}

}  // namespace
