// The fast backup engine against a scripted device: the device's messages and raw bytes in,
// the files, the index and every answer out.
#include "BackupGenerator.h"

#include "iphone/fastBackupEngine.h"
#include "iphone/fastBackupMessageHandlers.h"
#include "iphone/fastBackupPathGuard.h"
#include "iphone/historyModeliTunes.h"
#include "iphone/iDeviceBackupSessionFake.h"
#include "model/PropertyList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>

namespace {

using Fake = iDeviceBackupSessionFake;
using Step = Fake::Step;

const QByteArray kUdid = "00008030-001A2B3C4D5E6F70";
const QString kU = QString::fromLatin1(kUdid);

// A device path below the backup folder.
QString at(const QString& rest) { return kU + rest; }

// Gives an empty array when the file can't be opened, so a missing file and an empty file compare
// the same; tests that care about absence check QFile::exists separately.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so tests can seed nested paths such as Snapshot/ab/f1 directly;
// true only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One file inside an upload step: the path the device reports, the backup-relative name the engine
// is told to write, and the data, which Fake::uploadFile cuts into blocks of blockSize. With the
// default of 32768, the short contents used in these tests go in a single block.
struct Upload {
    QByteArray devicePath;
    QByteArray backupName;
    QByteArray content;
    int blockSize = 32768;
};

// The raw stream is each file's framed data in turn, closed by a zero length from Fake::be32(0).
// The message's third item is the progress and its fourth is the summed content size. For example,
// the files "data" and "more" give a total of 8.
Step upload(const QList<Upload>& files, double progress = 0) {
    Step step;
    quint64 total = 0;
    for (const Upload& file : files) {
        step.raw += Fake::uploadFile(file.devicePath, file.backupName, file.content, file.blockSize);
        total += quint64(file.content.size());
    }
    step.raw += Fake::be32(0);
    step.message = {QStringLiteral("DLMessageUploadFiles"), QVariantMap(), progress,
                    QVariant::fromValue<quint64>(total)};
    return step;
}

// A step with a message and no raw bytes, for the commands that carry all their arguments in the
// message list.
Step message(const QVariantList& items) {
    Step step;
    step.message = items;
    return step;
}

// The upload of a Status.plist whose SnapshotState is finished; EndingsOfTheRun and
// AFormerRunsStatus show that this upload during the run, not a file already on disk, lets a
// disconnect count as a success.
Step finishedStatus() {
    return upload({{"Status.plist", kUdid + "/Status.plist",
                    PropertyList::toXml(QVariantMap{{"SnapshotState", "finished"}})}});
}

Step disconnect() {
    return message({QStringLiteral("DLMessageDisconnect"), QStringLiteral("___EmptyParameterString___")});
}

// After a finished status, ErrorCode 0 gives success and other values become the run's error code;
// without one, code 3 still ends the run with 3.
Step process(qint64 code) {
    return message({QStringLiteral("DLMessageProcessMessage"), QVariantMap{{"ErrorCode", code}}});
}

// Each test queues steps in script, calls run(), and then checks what the fake recorded (log,
// responses, sent bytes, posted notifications) and what the engine wrote below target.
class FastBackup : public ::testing::Test {
protected:
    // These values are the device properties the fake reports; Info.plist fields come from them,
    // and CameraUsage is counted into the free space answer.
    void SetUp() override {
        ASSERT_TRUE(target.isValid());
        script->values = {{"DeviceName", "Ann's iPhone"},
                          {"ProductVersion", "15.7"},
                          {"ProductType", "iPhone12,1"},
                          {"BuildVersion", "19H12"},
                          {"SerialNumber", "F2LXX"},
                          {"PhoneNumber", "+1 555 0100"},
                          {"IntegratedCircuitCardIdentity", "8901"},
                          {"com.apple.disk_usage.factory", QVariantMap{{"CameraUsage", qint64(5000)}}},
                          {"com.apple.mobile.backup", QVariantMap{{"WillEncrypt", false}}}};
        // Diagnostics lines are kept for checks such as "Removing 1 file". Sleeps are summed
        // instead of waited, so lock retries cost no time. The window callbacks record how often
        // the start view is shown and each percentage reported.
        engine.setDiagnostics([this](bool, const QString& line) { lines << line; });
        engine.setSleep([this](int ms) { slept += ms; });
        engine.setWindow({[this] { return rightView; }, [this](bool) { ++startShown; },
                          [this](int percent) { progress << percent; }});
    }

    // The run is synchronous, so the status is final when fetched; ignore is the flag that leaves
    // out SMS attachments, as ReceivedFilesWrittenOrLeftOut shows.
    fastBackupEngineProtocol::Status run(bool ignore = false) {
        engine.fastBackupRun(kUdid, target.path().toUtf8(), ignore);
        return engine.fastBackupGetStatus();
    }
    // The fake consumes steps in the order added; tests add a disconnect or process step last so
    // the request loop ends.
    void add(Step step) { script->steps.push_back(std::move(step)); }
    QString backup() const { return target.path() + "/" + kU; }
    // The engine's index is keyed by shard folder and then by file name; a missing or unreadable
    // file gives an empty map.
    QVariantMap index() const {
        return PropertyList::readFile(backup() + "/BackupFilesInfo.plist").value_or(QVariant()).toMap();
    }
    // The answers the device got, as "code text".
    QStringList answers() const {
        // Each response's code and text are joined by one space, so a success with empty text
        // reads "0 ".
        QStringList list;
        for (const Fake::StatusResponse& r : script->responses)
            list << QStringLiteral("%1 %2").arg(r.code).arg(r.text);
        return list;
    }

    QTemporaryDir target;
    // The factory lambda reads script through this, so a test that assigns a new Script gets it
    // used by the next session without rebuilding the engine.
    std::shared_ptr<Fake::Script> script = std::make_shared<Fake::Script>();
    // Counts calls to the session factory; the missing-folder test expects none.
    int opens = 0;
    bool deviceThere = true;
    // A null session when deviceThere is false is what the start-failure table expects to end as
    // 995.
    fastBackupEngine engine{[this](const QByteArray&) -> std::unique_ptr<iDeviceBackupSession> {
        ++opens;
        if (!deviceThere) return nullptr;
        return std::make_unique<Fake>(script);
    }};
    QStringList lines;
    QList<int> progress;
    int slept = 0;
    // Returned by the window's first callback; the progress test sets it to 5 and expects the
    // start view shown once.
    qint64 rightView = 0;
    int startShown = 0;
};

// ---- the start -----------------------------------------------------------------------------

TEST_F(FastBackup, MissingTargetFolderEndsBeforeTheDeviceIsTouched) {
    // Both a nonexistent folder and an empty path end with 998, and the factory is never called.
    engine.fastBackupRun(kUdid, QByteArray(target.path().toUtf8() + "/missing"), false);
    EXPECT_EQ(engine.fastBackupGetStatus().errorCode, 998);
    engine.fastBackupRun(kUdid, QByteArray(), false);
    EXPECT_EQ(engine.fastBackupGetStatus().errorCode, 998);
    EXPECT_EQ(opens, 0);
}

// Each case makes one step of the start fail. The expected closes are everything opened up to that
// point, released in reverse: services 2, 1 and 0, then the device.
TEST_F(FastBackup, StartFailuresGiveTheirCodesAndReleaseWhatWasOpened) {
    struct Case {
        const char* what;
        std::function<void(Fake::Script&, bool&)> arrange;
        int code;
        QStringList closes;
    };
    // The full release order when all three services were started.
    const QStringList all{"close 2", "close 1", "close 0", "device close"};
    const QList<Case> cases{
        {"no device", [](Fake::Script&, bool& there) { there = false; }, 995, {}},
        {"lockdown", [](Fake::Script& s, bool&) { s.lockdownResult = -17; }, 994, {"device close"}},
        {"notification proxy", [](Fake::Script& s, bool&) { s.serviceResults[0] = -5; }, 993, all},
        {"afc", [](Fake::Script& s, bool&) { s.serviceResults[1] = -5; }, 992, all},
        {"backup service", [](Fake::Script& s, bool&) { s.serviceResults[2] = -5; }, 0, all},
        {"version exchange", [](Fake::Script& s, bool&) { s.versionResult = -1; }, 1001, all},
        {"request refused", [](Fake::Script& s, bool&) { s.requestResult = -7; }, 0, all},
        {"lock error",
         [](Fake::Script& s, bool&) {
             // With a lock file present, result 19 makes the engine sleep and try again, as the
             // 400 ms for {19, 19, 0} in the next test shows; here the retry gets 4, and the run
             // ends with code 0 and everything released.
             s.afcFiles.insert("/com.apple.itunes.lock_sync", {});
             s.lockResults = {19, 4};
         },
         0, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh script per case keeps logs and steps from leaking between cases; deviceThere is
        // reset because the first case clears it.
        script = std::make_shared<Fake::Script>();
        deviceThere = true;
        c.arrange(*script, deviceThere);
        // The disconnect is never consumed: one remaining step proves the request loop was not
        // entered.
        add(disconnect());
        const auto status = run();
        EXPECT_EQ(status.success, 0);
        EXPECT_EQ(status.errorCode, c.code);
        QStringList closes;
        // Only close entries are compared; the rest of the log is ignored.
        for (const QString& line : script->log)
            if (line.startsWith("close") || line == "device close") closes << line;
        EXPECT_EQ(closes, c.closes);
        // The device's request loop never started.
        EXPECT_EQ(script->remainingSteps(), 1);
    }
}

TEST_F(FastBackup, InfoPlistSyncLockAndCleanupOrder) {
    // The lock file exists and the lock answers 19 twice before 0, so the engine sleeps twice for
    // a total of 400 ms.
    script->afcFiles.insert("/com.apple.itunes.lock_sync", {});
    script->afcFiles.insert("/Books/iBooksData2.plist", "books");
    script->afcFiles.insert("/iTunes_Control/iTunes/iTunesPrefs", "prefs");
    script->lockResults = {19, 19, 0};
    // Only app a carries ApplicationSINF and iTunesMetadata; Applications holds just a, while
    // Installed Applications lists both.
    script->apps = {QVariantMap{{"CFBundleIdentifier", "com.example.a"},
                                {"ApplicationSINF", QByteArray("s")},
                                {"iTunesMetadata", QByteArray("m")}},
                    QVariantMap{{"CFBundleIdentifier", "com.example.b"}}};
    script->icons.insert("com.example.a", "PNG");
    // Responses: 0 answers the status upload, 1 the free space request, 2 the purge; disconnect
    // gets no answer.
    add(finishedStatus());
    add(message({"DLMessageGetFreeDiskSpace"}));
    add(message({"DLMessagePurgeDiskSpace"}));
    add(disconnect());
    const auto status = run();
    EXPECT_EQ(status.success, 1);
    EXPECT_EQ(slept, 400);
    // The camera's usage counts as free space; purging is not offered.
    ASSERT_EQ(answers().size(), 3);
    EXPECT_EQ(script->responses.at(1).code, 0);
    // Above 5000 because CameraUsage (5000) is added to the reported free space.
    EXPECT_GT(script->responses.at(1).value.toULongLong(), 5000u);
    EXPECT_EQ(answers().at(2), "-1 Operation not supported");

    const QVariantMap info = PropertyList::readFile(backup() + "/Info.plist").value_or(QVariant()).toMap();
    EXPECT_EQ(info.value("Device Name").toString(), "Ann's iPhone");
    EXPECT_EQ(info.value("Display Name").toString(), "Ann's iPhone");
    EXPECT_EQ(info.value("Product Version").toString(), "15.7");
    EXPECT_EQ(info.value("Phone Number").toString(), "+1 555 0100");
    EXPECT_EQ(info.value("ICCID").toString(), "8901");
    EXPECT_FALSE(info.contains("IMEI"));
    EXPECT_EQ(info.value("Target Identifier").toString(), kU);
    EXPECT_EQ(info.value("Unique Identifier").toString(), kU.toUpper());
    EXPECT_EQ(info.value("Target Type").toString(), "Device");
    EXPECT_EQ(info.value("iTunes Version").toString(), "10.0.1");
    // The GUID is generated, so only its form is checked: 32 uppercase hex digits.
    EXPECT_TRUE(QRegularExpression("^[A-F0-9]{32}$").match(info.value("GUID").toString()).hasMatch());
    EXPECT_EQ(info.value("iBooks Data 2").toByteArray(), "books");
    EXPECT_EQ(info.value("iTunes Files").toMap(), (QVariantMap{{"iTunesPrefs", QByteArray("prefs")}}));
    EXPECT_EQ(info.value("Installed Applications").toStringList(),
              (QStringList{"com.example.a", "com.example.b"}));
    const QVariantMap apps = info.value("Applications").toMap();
    EXPECT_EQ(apps.keys(), QStringList{"com.example.a"});
    EXPECT_EQ(apps.value("com.example.a").toMap().value("PlaceholderIcon").toByteArray(), "PNG");

    // The backup request names the same udid as source and target.
    EXPECT_EQ(script->requests, QStringList{"Backup " + kU + " " + kU});
    EXPECT_EQ(script->requestOptions, (QVariantMap{{"ForceFullBackup", true}}));
    EXPECT_EQ(script->posted,
              (QStringList{"com.apple.itunes-mobdev.syncWillStart", "com.apple.itunes-mobdev.syncLockRequest",
                           "com.apple.itunes-mobdev.syncDidStart", "com.apple.itunes-mobdev.syncDidFinish"}));
    EXPECT_TRUE(script->observed.contains("com.apple.itunes-client.syncCancelRequest"));
    // Services in the order proxy, AFC, backup; the first lockdown session closed after the
    // backup service; all closed in reverse, the lock released first.
    const QStringList expectedOrder{"lockdown open idevicebackup",
                                    "start 0",
                                    "start 1",
                                    "start 2",
                                    "lockdown close",
                                    "afc lock 12",
                                    "close 2",
                                    "close 1",
                                    "close 0",
                                    "device close"};
    // The log may repeat lines; keeping each expected line's first appearance checks the relative
    // order in which they first happen.
    QStringList order;
    for (const QString& line : script->log)
        if (expectedOrder.contains(line) && !order.contains(line)) order << line;
    EXPECT_EQ(order, expectedOrder);
}

// ---- received files and the index ----------------------------------------------------------

TEST_F(FastBackup, ReceivedFilesWrittenOrLeftOutAndIndexedWithTheirSize) {
    // 25 bytes sent with a block size of 10 come in blocks of 10, 10 and 5, testing that the file
    // is joined across blocks.
    const QByteArray threeBlocks = QByteArray(10, 'a') + QByteArray(10, 'b') + QByteArray(5, 'c');
    struct Case {
        const char* devicePath;
        const char* shard;
        const char* name;
        QByteArray content;
        int blockSize;
        bool writtenWithoutFlag;
        bool writtenWithFlag;
    };
    // The photo under Media is never written; the SMS attachment only without the flag; sms.db and
    // a path under private/ always. All four are indexed with their sizes either way.
    const QList<Case> cases{
        {"var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", "aa", "photo", "jpeg", 32768, false, false},
        {"var/mobile/Library/SMS/Attachments/0a/00/IMG_1.jpg", "bb", "attachment", "att", 32768, true, false},
        {"var/mobile/Library/SMS/sms.db", "cc", "smsdb", threeBlocks, 10, true, true},
        {"private/var/mobile/Media/x.jpg", "dd", "notvar", "x", 32768, true, true},
    };
    // Runs twice: first keeping attachments, then leaving them out.
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag ? "attachments left out" : "attachments kept");
        script = std::make_shared<Fake::Script>();
        // Clears the first pass's files so they can't satisfy the second pass's checks.
        QDir(backup()).removeRecursively();
        QList<Upload> files;
        for (const Case& c : cases)
            files << Upload{c.devicePath, kUdid + "/Snapshot/" + c.shard + "/" + c.name, c.content,
                            c.blockSize};
        // Four create-directory answers plus the file upload and the status upload make the six "0
        // " answers expected.
        for (const Case& c : cases)
            add(message({"DLMessageCreateDirectory", at(QString("/Snapshot/") + c.shard)}));
        add(upload(files));
        add(finishedStatus());
        add(disconnect());
        const auto status = run(flag);
        EXPECT_EQ(status.success, 1);
        EXPECT_EQ(answers(), (QStringList{"0 ", "0 ", "0 ", "0 ", "0 ", "0 "}));
        const QVariantMap stored = index();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.devicePath);
            const QString path = backup() + "/Snapshot/" + c.shard + "/" + c.name;
            EXPECT_EQ(QFile::exists(path), flag ? c.writtenWithFlag : c.writtenWithoutFlag);
            if (QFile::exists(path)) {
                EXPECT_EQ(readAll(path), c.content);
            }
            // Left-out files still get an entry of regular type, with their content size and a
            // date.
            const QVariantMap entry = stored.value(c.shard).toMap().value(c.name).toMap();
            EXPECT_EQ(entry.value("DLFileType").toString(), "DLFileTypeRegular");
            EXPECT_EQ(entry.value("DLFileSize").toULongLong(), quint64(c.content.size()));
            EXPECT_EQ(entry.value("DLFileModificationDate").typeId(), QMetaType::QDateTime);
        }
    }
}

// Manifest.Decrypted.db and BackupModeInfo.dat exist on disk but are hidden from the root listing,
// while Manifest.plist and the engine's Info.plist appear.
TEST_F(FastBackup, ListingsHideTheProgramsNamesAndAnswerShardsFromTheIndex) {
    ASSERT_TRUE(writeFile(backup() + "/Manifest.Decrypted.db", "x"));
    ASSERT_TRUE(writeFile(backup() + "/BackupModeInfo.dat", "x"));
    ASSERT_TRUE(writeFile(backup() + "/Manifest.plist", "x"));
    ASSERT_TRUE(QDir().mkpath(backup() + "/ee"));
    add(upload({{"var/mobile/Media/a.jpg", kUdid + "/Snapshot/ee/photo", "12345"}}));
    add(message({"DLContentsOfDirectory", kU}));
    add(message({"DLContentsOfDirectory", kU}));
    add(message({"DLContentsOfDirectory", at("/ee")}));
    add(disconnect());
    run();
    // Response 0 answers the upload, 1 and 2 the two root listings, 3 the ee shard.
    ASSERT_EQ(script->responses.size(), 4);
    const QVariantMap first = script->responses.at(1).value.toMap();
    const QVariantMap second = script->responses.at(2).value.toMap();
    EXPECT_EQ(first.keys(), (QStringList{"Info.plist", "Manifest.plist", "ee"}));
    EXPECT_EQ(first.value("ee").toMap().value("DLFileType").toString(), "DLFileTypeDirectory");
    EXPECT_EQ(first.value("Info.plist").toMap().value("DLFileType").toString(), "DLFileTypeRegular");
    // The second root listing also shows BackupFilesInfo.upload.old.plist, which the first did
    // not.
    EXPECT_EQ(second.keys(),
              (QStringList{"BackupFilesInfo.upload.old.plist", "Info.plist", "Manifest.plist", "ee"}));
    // The shard on disk is empty; the index knows the left-out photo.
    const QVariantMap shard = script->responses.at(3).value.toMap();
    EXPECT_EQ(shard.keys(), QStringList{"photo"});
    EXPECT_EQ(shard.value("photo").toMap().value("DLFileSize").toULongLong(), 5u);
    EXPECT_FALSE(QFile::exists(backup() + "/ee/photo"));
    // The engine's per-shard record in ee lists the photo that was never written.
    const QVariant written =
        PropertyList::readFile(backup() + "/ee/BackupFilesInfo.upload.new.plist").value_or(QVariant());
    EXPECT_EQ(written.toMap().keys(), QStringList{"photo"});
}

// Files are sent in order; the missing two ends the stream, so three is never sent.
TEST_F(FastBackup, DownloadStopsAtTheFirstMissingFile) {
    ASSERT_TRUE(writeFile(backup() + "/one", "first"));
    ASSERT_TRUE(writeFile(backup() + "/three", "third"));
    add(message({"DLMessageDownloadFiles", QVariantList{at("/one"), at("/two"), at("/three")}}));
    add(disconnect());
    run();
    const QByteArray missingText = QByteArray(std::strerror(ENOENT));
    // Each file is a Fake::be32 length, then the name (kU.size() + 4 bytes for udid plus "/one"),
    // then blocks: data with code 12 and an empty block with code 0. The missing file gets one
    // block with code 6 carrying the strerror text, and be32(0) ends the list.
    const QByteArray expected =
        Fake::be32(quint32(kU.size() + 4)) + kUdid + "/one" + Fake::block(12, "first") + Fake::block(0, {}) +
        Fake::be32(quint32(kU.size() + 4)) + kUdid + "/two" + Fake::block(6, missingText) + Fake::be32(0);
    EXPECT_EQ(script->sent, expected);
    ASSERT_EQ(script->responses.size(), 1);
    // One failed file makes the answer -13 "Multi status", with a map from device path to
    // DLFileErrorCode; -6 is what deviceErrorCode gives for ENOENT.
    EXPECT_EQ(script->responses.at(0).code, -13);
    EXPECT_EQ(script->responses.at(0).text, "Multi status");
    const QVariantMap errors = script->responses.at(0).value.toMap();
    EXPECT_EQ(errors.keys(), QStringList{kU + "/two"});
    EXPECT_EQ(errors.value(kU + "/two").toMap().value("DLFileErrorCode").toLongLong(), -6);
}

// new/deep is made and then removed with a path that doesn't exist; the missing path still gets 0.
// Moving Snapshot/ab onto an existing ab replaces it, and copying a missing source fails with -6
// and strerror's text.
TEST_F(FastBackup, FolderOperationsAndAFailedCopyAnsweredAsAFailure) {
    ASSERT_TRUE(writeFile(backup() + "/Snapshot/ab/f1", "one"));
    ASSERT_TRUE(writeFile(backup() + "/Snapshot/Manifest.db", "db"));
    ASSERT_TRUE(writeFile(backup() + "/ab/old", "stale"));
    ASSERT_TRUE(writeFile(backup() + "/gone", "x"));
    add(message({"DLMessageCreateDirectory", at("/new/deep")}));
    add(message({"DLMessageMoveItems", QVariantMap{{at("/Snapshot/ab"), at("/ab")},
                                                   {at("/Snapshot/Manifest.db"), at("/Manifest.db")}}}));
    add(message({"DLMessageRemoveItems", QVariantList{at("/gone")}}));
    add(message({"DLMessageRemoveItems", QVariantList{at("/new"), at("/missing")}}));
    add(message({"DLMessageCopyItem", at("/Manifest.db"), at("/Manifest.copy")}));
    add(message({"DLMessageCopyItem", at("/nothing"), at("/nothing.copy")}));
    add(disconnect());
    run();
    // Answers in order: create, move, remove, remove, the good copy, the failed copy.
    EXPECT_EQ(answers(), (QStringList{"0 ", "0 ", "0 ", "0 ", "0 ",
                                      "-6 " + QString::fromLocal8Bit(std::strerror(ENOENT))}));
    EXPECT_FALSE(QFile::exists(backup() + "/new"));
    EXPECT_EQ(readAll(backup() + "/ab/f1"), "one");
    EXPECT_FALSE(QFile::exists(backup() + "/ab/old"));  // the destination folder is replaced
    EXPECT_EQ(readAll(backup() + "/Manifest.db"), "db");
    EXPECT_EQ(readAll(backup() + "/Manifest.copy"), "db");
    EXPECT_FALSE(QFile::exists(backup() + "/gone"));
    // The diagnostics count the items of each remove message, singular for one.
    EXPECT_TRUE(lines.contains("Removing 1 file"));
    EXPECT_TRUE(lines.contains("Removing 2 files"));
}

// Three upload messages broken in different ways; each is still answered with 0, and the following
// message is still read.
TEST_F(FastBackup, BrokenFramingEndsTheListAndIsStillAnswered) {
    ASSERT_TRUE(QDir().mkpath(backup() + "/Snapshot/aa"));
    // A stream cut in the middle of a file's data.
    Step cut = upload({{"var/a", kUdid + "/Snapshot/aa/cut", QByteArray(100, 'c')}});
    // Cutting 60 bytes removes the closing zero and part of the data, so cut is neither indexed
    // nor checked on disk.
    cut.raw.chop(60);
    // A device error after the first block of a file, then a whole file.
    Step deviceError;
    // Hand-built stream: a 5-byte device path, a backup name of kU.size() + 19 bytes (the 19 being
    // "/Snapshot/aa/partly"), a data block "ab", a block with code 11 carrying the device's error
    // text, then a whole file and the closing zero.
    deviceError.raw = Fake::be32(5) + "var/b" + Fake::be32(quint32(kU.size() + 19)) + kUdid +
                      "/Snapshot/aa/partly" + Fake::block(12, "ab") + Fake::block(11, "device failed") +
                      Fake::uploadFile("var/c", kUdid + "/Snapshot/aa/whole", "whole") + Fake::be32(0);
    deviceError.message = {"DLMessageUploadFiles", QVariantMap(), 0.0, QVariant::fromValue<quint64>(7)};
    // A file name longer than any path.
    Step longName;
    // A filename length of 5000 is over the engine's limit; it logs the too-large error and stops
    // reading that list.
    longName.raw = Fake::be32(5000) + QByteArray(5000, 'x');
    longName.message = {"DLMessageUploadFiles", QVariantMap(), 0.0, QVariant::fromValue<quint64>(0)};
    add(cut);
    add(deviceError);
    add(longName);
    add(disconnect());
    run();
    EXPECT_EQ(answers(), (QStringList{"0 ", "0 ", "0 "}));
    const QVariantMap shard = index().value("aa").toMap();
    // partly, which got a device error, is indexed along with whole; the cut file is not.
    EXPECT_EQ(shard.keys(), (QStringList{"partly", "whole"}));
    EXPECT_EQ(readAll(backup() + "/Snapshot/aa/whole"), "whole");
    EXPECT_TRUE(lines.contains("ERROR: mb2_receive_filename: too large filename length (5000)!"));
}

// ---- the end of the backup -----------------------------------------------------------------

TEST_F(FastBackup, EndingsOfTheRun) {
    struct Case {
        const char* what;
        QList<Step> steps;
        int success;
        int code;
    };
    // A cancel notification delivered with a step ends the run with 996 even though a disconnect
    // follows.
    Step cancel = message({"DLMessageGetFreeDiskSpace"});
    cancel.notifications = {"com.apple.itunes-client.syncCancelRequest"};
    Step lostLink;
    // A failed receive before a finished status gives 996; after one, the run succeeds but reports
    // code 3.
    lostLink.receiveResult = -3;
    const QList<Case> cases{
        {"process 0 after finished", {finishedStatus(), process(0)}, 1, 0},
        {"process 105 after finished", {finishedStatus(), process(105)}, 0, 105},
        {"process 208 after finished", {finishedStatus(), process(208)}, 0, 208},
        {"disconnect after finished", {finishedStatus(), disconnect()}, 1, 0},
        {"process 3 unfinished", {process(3)}, 0, 3},
        {"disconnect unfinished", {disconnect()}, 0, 1},
        {"cancel request", {cancel, disconnect()}, 0, 996},
        {"lost link", {lostLink}, 0, 996},
        {"lost link after finished", {finishedStatus(), lostLink}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script = std::make_shared<Fake::Script>();
        // Removes the previous case's Status.plist so each case's ending rests only on its own
        // steps.
        QFile::remove(backup() + "/Status.plist");
        for (const Step& step : c.steps) add(step);
        const auto status = run();
        EXPECT_EQ(status.success, c.success);
        EXPECT_EQ(status.errorCode, c.code);
    }
}

// A finished Status.plist already on disk before the run, followed by a bare disconnect, still
// gives success 0 and code 1.
TEST_F(FastBackup, AFormerRunsStatusDoesNotMakeASuccess) {
    ASSERT_TRUE(writeFile(backup() + "/Status.plist",
                          PropertyList::toXml(QVariantMap{{"SnapshotState", "finished"}})));
    add(disconnect());
    const auto status = run();
    EXPECT_EQ(status.success, 0);
    EXPECT_EQ(status.errorCode, 1);
}

// Percentages are whole parts of each message's progress item: 12.7 and 12.2 both give 12,
// reported once; 100 is reported; 50 after 100 gives nothing.
TEST_F(FastBackup, ProgressIsReportedOncePerWholePercent) {
    add(upload({{"var/a", kUdid + "/Snapshot/aa/a", "x"}}, 12.7));
    add(message({"DLMessageRemoveItems", QVariantList{}, QVariant(), 12.2}));
    add(message({"DLMessageRemoveItems", QVariantList{}, QVariant(), 100.0}));
    add(message({"DLMessageRemoveItems", QVariantList{}, QVariant(), 50.0}));
    add(disconnect());
    rightView = 5;  // the trust guide shows: the loader comes back at the first message
    run();
    EXPECT_EQ(progress, (QList<int>{12, 100}));
    EXPECT_EQ(startShown, 1);
    // A second run whose first percentage equals the former run's last does not report it.
    script = std::make_shared<Fake::Script>();
    add(message({"DLMessageRemoveItems", QVariantList{}, QVariant(), 100.0}));
    add(message({"DLMessageRemoveItems", QVariantList{}, QVariant(), 100.0}));
    add(disconnect());
    run();
    EXPECT_EQ(progress, (QList<int>{12, 100}));
}

// ---- mended behaviour ----------------------------------------------------------------------

TEST_F(FastBackup, HostileDevicePathsTouchNothingOutside) {
    // A folder outside the target and a symlink named link inside the backup that points to it.
    // The device paths below try to reach out through "..", the link, an absolute path, or a
    // different top folder.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(writeFile(target.path() + "/.bashrc", "mine"));
    ASSERT_TRUE(writeFile(outside.path() + "/secret", "secret"));
    ASSERT_TRUE(QDir().mkpath(backup()));
    ASSERT_TRUE(QFile::link(outside.path(), backup() + "/link"));
    ASSERT_TRUE(QDir().mkpath(backup() + "/Snapshot/ff"));
    const QByteArray u = kUdid;
    // Only the last file stays inside the backup without using the link; it must be written while
    // the rest of the same message are refused.
    add(upload({{"var/a", u + "/../.bashrc", "evil"},
                {"var/b", u + "/link/secret", "evil"},
                {"var/c", QFile::encodeName(outside.path()) + "/abs", "evil"},
                {"var/d", "other/aa/file", "evil"},
                {"var/e", u + "/Snapshot/ff/good", "good"}}));
    add(message({"DLMessageRemoveItems", QVariantList{at("/../.."), at("/link")}}));
    add(message({"DLMessageMoveItems", QVariantMap{{at("/link/secret"), at("/stolen")}}}));
    add(message({"DLMessageCopyItem", at("/link/secret"), at("/stolen")}));
    add(message({"DLMessageDownloadFiles", QVariantList{at("/link/secret")}}));
    add(message({"DLMessageCreateDirectory", at("/../made")}));
    add(message({"DLContentsOfDirectory", at("/link")}));
    add(disconnect());
    run();
    EXPECT_EQ(readAll(target.path() + "/.bashrc"), "mine");
    EXPECT_EQ(readAll(outside.path() + "/secret"), "secret");
    EXPECT_FALSE(QFile::exists(outside.path() + "/abs"));
    EXPECT_FALSE(QFile::exists(target.path() + "/made"));
    EXPECT_FALSE(QFile::exists(backup() + "/stolen"));
    // The remove message named link, yet the link is still there.
    EXPECT_TRUE(QFileInfo(backup() + "/link").isSymLink());
    // No data block with the outside file's content was sent to the device.
    EXPECT_FALSE(script->sent.contains(Fake::block(12, "secret")));
    // The good file of the same message is written; the refused ones are not indexed.
    EXPECT_EQ(readAll(backup() + "/Snapshot/ff/good"), "good");
    const QVariantMap stored = index();
    EXPECT_EQ(stored.keys(), QStringList{"ff"});
    // Every message in this test had at least one refused path, so no answer may be 0.
    for (const Fake::StatusResponse& r : script->responses) EXPECT_NE(r.code, 0) << r.text.toStdString();
}

TEST_F(FastBackup, AFullDiskEndsTheRunWith997AndTheFileIsNotIndexed) {
    // Every write fails with ENOSPC: the upload is answered -15, the ENOSPC code in the helper
    // table, the run ends with 997, and neither file is indexed.
    engine.setWriteForTesting([](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    ASSERT_TRUE(QDir().mkpath(backup() + "/Snapshot/aa"));
    add(upload(
        {{"var/a", kUdid + "/Snapshot/aa/big", "data"}, {"var/b", kUdid + "/Snapshot/aa/next", "more"}}));
    add(finishedStatus());
    add(disconnect());
    const auto status = run();
    EXPECT_EQ(status.success, 0);
    EXPECT_EQ(status.errorCode, 997);
    ASSERT_FALSE(script->responses.isEmpty());
    EXPECT_EQ(script->responses.at(0).code, -15);
    EXPECT_TRUE(index().isEmpty());
}

TEST(FastBackupHelpers, ErrorNumbersAndLeaveOutRule) {
    // Pairs of errno and the device code deviceErrorCode must give for it.
    const QList<std::pair<int, int>> table{{ENOENT, -6}, {EIO, -11},    {EEXIST, -7}, {ENOTDIR, -8},
                                           {EISDIR, -9}, {ENOSPC, -15}, {ELOOP, -10}, {EPERM, -1}};
    for (const auto& [error, code] : table)
        EXPECT_EQ(fastBackupMessageHandlers::deviceErrorCode(error), code);
    // Media is left out even with a leading and a doubled slash; attachments only when the flag is
    // true; sms.db never.
    EXPECT_TRUE(fastBackupMessageHandlers::isLeftOut("/var//mobile/Media/x", false));
    EXPECT_FALSE(fastBackupMessageHandlers::isLeftOut("var/mobile/Library/SMS/Attachments/x", false));
    EXPECT_TRUE(fastBackupMessageHandlers::isLeftOut("var/mobile/Library/SMS/Attachments/x", true));
    EXPECT_FALSE(fastBackupMessageHandlers::isLeftOut("var/mobile/Library/SMS/sms.db", true));

    // The guard maps a device path to a local one under "/t/": repeated slashes and "." are
    // collapsed and the udid alone is allowed. Empty, absolute, any "..", another top folder, or
    // an embedded NUL are refused.
    fastBackupPathGuard guard("/t/", kUdid);
    EXPECT_EQ(guard.local(kUdid + "//a/./b").value_or("refused"), "/t/" + kUdid + "/a/b");
    EXPECT_EQ(guard.local(kUdid).value_or("refused"), "/t/" + kUdid);
    // The length 4 keeps the NUL byte inside the array.
    for (const QByteArray& bad : QList<QByteArray>{QByteArray(), "/abs", kUdid + "/../x", kUdid + "/a/..",
                                                   "other/x", kUdid + QByteArray("/a\0b", 4), ".."})
        EXPECT_FALSE(guard.local(bad)) << bad.toStdString();
}

// ---- what the backup model reads back ------------------------------------------------------

TEST_F(FastBackup, TheBackupModelReadsWhatTheEngineWrote) {
    // The device's side: a backup as the device would send it, generated by the tests' writer.
    QTemporaryDir device;
    ASSERT_TRUE(device.isValid());
    // The generator writes a backup as plain files into device; the loop below uploads all of them
    // but Info.plist and Status.plist, since the engine writes Info.plist itself and the status
    // goes last.
    BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::None);
    const QByteArray sms = BackupGenerator::randomBytes(100000);
    generator.addFile("HomeDomain", "Library/SMS/sms.db", sms);
    generator.addFile("MediaDomain", "Library/SMS/Attachments/0a/00/IMG_1.jpg", "image");
    generator.statusPlist().insert("SnapshotState", "finished");
    ASSERT_TRUE(generator.write(device.path()));

    // The device makes its snapshot folders, sends its files into them, moves them into place
    // and writes its status last.
    add(message({"DLMessageCreateDirectory", at("/Snapshot")}));
    QList<Upload> files;
    QVariantMap moves;
    QDirIterator it(device.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(device.path()).relativeFilePath(it.next());
        if (relative == "Info.plist" || relative == "Status.plist") continue;
        files << Upload{"var/mobile/Library/Backup/" + relative.toUtf8(),
                        kUdid + "/Snapshot/" + relative.toUtf8(), readAll(it.filePath()), 4096};
        // top is the first path component; files in subfolders get a create message for
        // Snapshot/top. Moves is keyed by source, so a top shared by many files is moved once, and
        // a top-level file is moved as itself.
        const QString top = relative.section('/', 0, 0);
        if (relative.contains('/'))
            add(message({"DLMessageCreateDirectory", at(QString("/Snapshot/") + top)}));
        moves.insert(at(QString("/Snapshot/") + top), at(QString("/") + top));
    }
    // 4096-byte blocks split the 100000-byte sms.db over many blocks before it is read back.
    add(upload(files, 50.0));
    add(message({"DLMessageMoveItems", moves, QVariant(), 99.0}));
    add(upload({{"Status.plist", kUdid + "/Status.plist", readAll(device.path() + "/Status.plist")}}));
    add(process(0));
    // process(0) after the uploaded finished status makes the run succeed.
    ASSERT_EQ(run().success, 1);

    historyModeliTunes model(target.path() + "/data");
    const QString folder = backup() + "/";
    model.readiTunesBackup(folder, QStringLiteral("1"));
    // The alias comes from the device name the engine put in Info.plist.
    const iTunesBackupInfoPtr info = model.backups().value(folder);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("alias").toString(), "Ann's iPhone");
    EXPECT_TRUE(info->isiOS10());
    const QString out = target.path() + "/out/sms.db";
    QDir().mkpath(target.path() + "/out");
    model.readiTunesBackupManifestFile(info);
    // Extracts sms.db by domain path through the engine's manifest and compares it byte for byte
    // with the random data sent.
    ASSERT_TRUE(model.extractFile(info, "HomeDomain/Library/SMS/sms.db", out));
    EXPECT_EQ(readAll(out), sms);
}

}  // namespace
