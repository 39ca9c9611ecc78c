// The backup helper's side of the exchange: the session over real pipes with an engine double
// that writes a backup as the fast backup engine does, and the helper program itself.
#include "BackupGenerator.h"

#include "iphone/backupHelperSession.h"
#include "iphone/fastBackupEngine.h"
#include "iphone/fastBackupEngineProtocol.h"
#include "iphone/fullBackupExchange.h"
#include "iphone/fullBackupReplyReader.h"
#include "iphone/historyModeliTunes.h"
#include "iphone/iDeviceBackupSessionFake.h"
#include "model/PropertyList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The device identifier sent in every request here. WritingEngine appends it to the target folder
// itself, and the first test looks for the backup in a folder of this name under the backups
// folder.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// Writes a plain backup with a photo into the target folder + UDID, reporting progress, and
// ends with the status it was given.
class WritingEngine : public fastBackupEngineProtocol {
public:
    // The progress callback comes from the session's factory, so each value passed to it becomes
    // one reply on the pipe.
    WritingEngine(std::function<void(double)> progress, Status status)
        : progress_(std::move(progress)), status_(status) {}
    // Reports 12.5 before writing and 100 after, so the session sends two progress replies ahead
    // of its final one. The return is always 0; success or failure is carried only by the status
    // given to the constructor.
    int fastBackupRun(const QByteArray& udid, const QByteArray& targetFolder, bool ignoreMMS) override {
        ignored = ignoreMMS;
        progress_(12.5);
        // A plain ManifestDB backup holding the Messages database and one attachment, which is
        // enough for historyModeliTunes to read it and find the photo under its computed
        // identifier.
        BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::None);
        generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
        generator.addFile(QStringLiteral("MediaDomain"),
                          QStringLiteral("Library/SMS/Attachments/ab/01/IMG_1.jpg"), "jpeg");
        // The UDID is joined with no separator, so the target folder handed over must already end
        // in one; the first test then finds the backup at backups + '/' + UDID.
        written = generator.write(QString::fromUtf8(targetFolder + udid));
        progress_(100);
        return 0;
    }
    Status fastBackupGetStatus() const override { return status_; }
    // Static and shared by every WritingEngine in the process, so a test can read these after
    // run() without holding the engine, which the session made and owns.
    inline static bool written = false;
    // Starts true, so the first test's check for false shows the session passed ignoreMMS as false
    // instead of leaving the default untouched.
    inline static bool ignored = true;

private:
    std::function<void(double)> progress_;
    Status status_;
};

// The test writes the request into request[1] and the session reads request[0]; the session writes
// replies into reply[1] and the test reads reply[0]. A closed end is set to -1 so the destructor
// closes each descriptor at most once.
struct Pipes {
    int request[2] = {-1, -1};
    int reply[2] = {-1, -1};
    Pipes() {
        // O_CLOEXEC keeps these descriptors out of child processes. A failure is recorded, but the
        // test goes on with -1 descriptors.
        EXPECT_EQ(::pipe2(request, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(reply, O_CLOEXEC), 0);
    }
    ~Pipes() {
        for (int fd : {request[0], request[1], reply[0], reply[1]})
            if (fd >= 0) ::close(fd);
    }
    // Closing the writing end gives the session end-of-file on request[0]. The failure cases rely
    // on this so that a cut-short request is seen as ended instead of waiting for more bytes.
    void closeRequest() {
        ::close(request[1]);
        request[1] = -1;
    }
    // Must come before replies(), whose read loop stops only at end-of-file, and that needs the
    // writing end of the reply pipe closed.
    void closeReplyWriter() {
        ::close(reply[1]);
        reply[1] = -1;
    }
    // Every reply until the writer's end, cut into replies by their codes.
    QList<fullBackupReplyReader::Step> replies() {
        // All replies are read only after run() has returned. The session's replies must therefore
        // fit in the pipe's buffer, or its writes would block with no reader.
        QByteArray all;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(reply[0], buffer, sizeof buffer)) > 0) all.append(buffer, n);
        QList<fullBackupReplyReader::Step> steps;
        // Each reply is a code and a plist ending in "</plist>\n".
        qsizetype at = 0;
        while (at < all.size()) {
            // Nine is the length of "</plist>\n", so end + 9 is the first byte of the next reply.
            // Bytes after the last terminator are dropped.
            const qsizetype end = all.indexOf("</plist>\n", at);
            if (end < 0) break;
            fullBackupReplyReader reader;
            // A fresh reader per slice, so each feed sees exactly one code and its plist. If the
            // first terminator starts at offset 40, the slice covers bytes 0 to 48 and the next
            // search begins at 49.
            steps << reader.feed(all.mid(at, end + 9 - at));
            at = end + 9;
        }
        return steps;
    }
};

using Action = fullBackupReplyReader::Action;

// One request in, three replies out: progress twice, then finished. The folder the engine wrote
// must then read as a backup whose manifest yields an index and whose photo is stored where the
// model computes it.
TEST(BackupHelper, BacksTheDeviceUpAndReportsAsTheProgramReads) {
    QTemporaryDir folder;
    Pipes pipes;
    const QString backups = folder.path() + QStringLiteral("/MobileSync/Backup");
    // The factory receives the session's own progress callback and hands it to the engine, which
    // is how the engine's reports reach the reply pipe.
    backupHelperSession session(pipes.request[0], pipes.reply[1], backups,
                                [](std::function<void(double)> progress) {
                                    return std::make_unique<WritingEngine>(
                                        std::move(progress), fastBackupEngineProtocol::Status{1, 0, 0});
                                });
    const QByteArray request = fullBackupExchange::request(kUdid);
    // The request pipe stays open here and run() must still return, so the session takes the
    // request by its length rather than waiting for end-of-file.
    ASSERT_EQ(::write(pipes.request[1], request.constData(), size_t(request.size())), request.size());
    EXPECT_EQ(session.run(), 0);
    // The session wrote into this same descriptor; closing it here is what lets replies() reach
    // end-of-file.
    pipes.closeReplyWriter();
    const auto steps = pipes.replies();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].action, Action::Progress);
    // The engine reported 12.5, and it arrives as 12.
    EXPECT_EQ(steps[0].percent, 12);
    EXPECT_EQ(steps[1].percent, 100);
    EXPECT_EQ(steps[2].action, Action::Finished);
    // Nothing left out, and the folder reads as a backup of the model.
    EXPECT_TRUE(WritingEngine::written);
    EXPECT_FALSE(WritingEngine::ignored);
    const QString path = backups + QLatin1Char('/') + kUdid + QLatin1Char('/');
    // Reads the folder back the way the application does: the description first, then the manifest
    // file, which must produce an index.
    historyModeliTunes model(folder.path() + QStringLiteral("/data/"));
    model.readiTunesBackup(path, QStringLiteral("0"));
    const iTunesBackupInfoPtr info = model.backups().value(path);
    ASSERT_TRUE(info);
    model.readiTunesBackupManifestFile(info);
    EXPECT_TRUE(info->index());
    // The stored path is computed from the photo's domain and relative path, so the check fails if
    // the engine's file identifier differs from the model's.
    const QString photo = historyModeliTunes::storedFilePath(
        path,
        historyModeliTunes::fileIdentifier(QStringLiteral("MediaDomain"),
                                           QStringLiteral("Library/SMS/Attachments/ab/01/IMG_1.jpg")),
        true);
    EXPECT_TRUE(QFile::exists(photo));
}

// A device whose backup sends a photo of its camera roll and its Messages database.
std::shared_ptr<iDeviceBackupSessionFake::Script> photoAndMessagesBackup() {
    using Fake = iDeviceBackupSessionFake;
    // Steps are pushed in the order the backup should see them: two directory creations, one
    // upload of both files, one upload of Status.plist, then a disconnect.
    auto script = std::make_shared<Fake::Script>();
    script->values = {{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "17.0"}, {"ProductType", "iPhone14,2"}};
    // The UDID as Latin-1 bytes, so it can be joined to the byte-string destination paths below.
    const QByteArray u = kUdid.toLatin1();
    auto message = [&script](const QVariantList& items) {
        Fake::Step step;
        step.message = items;
        script->steps.push_back(step);
    };
    message({"DLMessageCreateDirectory", QString(kUdid + "/Snapshot/aa")});
    message({"DLMessageCreateDirectory", QString(kUdid + "/Snapshot/bb")});
    Fake::Step files;
    // The photo goes to Snapshot/aa and the database to Snapshot/bb. The test below checks these
    // destinations to tell which files each engine kept. The raw bytes end with a zero 32-bit word
    // after the uploads.
    files.raw = Fake::uploadFile("/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", u + "/Snapshot/aa/photo", "jpeg") +
                Fake::uploadFile("/var/mobile/Library/SMS/sms.db", u + "/Snapshot/bb/smsdb", "db") + Fake::be32(0);
    files.message = {"DLMessageUploadFiles", QVariantMap(), 50.0, QVariant::fromValue<quint64>(6)};
    script->steps.push_back(files);
    Fake::Step status;
    // Status.plist goes to the UDID folder itself, not into the snapshot, and states SnapshotState
    // "finished".
    status.raw = Fake::uploadFile("Status.plist", u + "/Status.plist",
                                  PropertyList::toXml(QVariantMap{{"SnapshotState", "finished"}})) +
                 Fake::be32(0);
    status.message = {"DLMessageUploadFiles", QVariantMap(), 100.0, QVariant::fromValue<quint64>(1)};
    script->steps.push_back(status);
    // The final step, after which every scripted step has been handed out.
    message({"DLMessageDisconnect", "___EmptyParameterString___"});
    return script;
}

// The same scripted device is run through the helper's full-backup engine and through the fast
// engine directly. The first keeps both files; the second keeps the database but leaves out the
// photo from the camera-roll path.
TEST(BackupHelper, TheFullBackupKeepsTheMediaThatTheFastBackupLeavesOut) {
    QTemporaryDir folder;
    const QString backups = folder.path() + QStringLiteral("/MobileSync/Backup");
    const QString full = backups + QLatin1Char('/') + kUdid + QStringLiteral("/Snapshot/");
    {
        // These pipes and the session live only inside this block, so both are gone before the
        // files are checked.
        Pipes pipes;
        auto script = photoAndMessagesBackup();
        backupHelperSession session(pipes.request[0], pipes.reply[1], backups,
                                    [script](std::function<void(double)> progress) {
                                        // The inner factory ignores the requested identifier and
                                        // always hands back a fake playing the shared script.
                                        return backupHelperSession::fullBackupEngine(
                                            [script](const QByteArray&) -> std::unique_ptr<iDeviceBackupSession> {
                                                return std::make_unique<iDeviceBackupSessionFake>(script);
                                            },
                                            std::move(progress));
                                    });
        const QByteArray request = fullBackupExchange::request(kUdid);
        ASSERT_EQ(::write(pipes.request[1], request.constData(), size_t(request.size())), request.size());
        EXPECT_EQ(session.run(), 0);
        // Zero remaining steps shows the full engine consumed the whole script, the disconnect
        // included.
        EXPECT_EQ(script->remainingSteps(), 0);
    }
    EXPECT_TRUE(QFile::exists(full + QStringLiteral("aa/photo")));
    EXPECT_TRUE(QFile::exists(full + QStringLiteral("bb/smsdb")));

    // The fast backup of the same device still leaves the photo out.
    QTemporaryDir target;
    // A new script, since the first run used up the steps of the other one.
    auto script = photoAndMessagesBackup();
    fastBackupEngine fast([script](const QByteArray&) -> std::unique_ptr<iDeviceBackupSession> {
        return std::make_unique<iDeviceBackupSessionFake>(script);
    });
    // An empty diagnostics callback, so the run reports nothing outside the test.
    fast.setDiagnostics([](bool, const QString&) {});
    fast.fastBackupRun(kUdid.toLatin1(), target.path().toUtf8(), false);
    EXPECT_EQ(fast.fastBackupGetStatus().success, 1);
    const QString fastFolder = target.path() + QLatin1Char('/') + kUdid + QStringLiteral("/Snapshot/");
    // Same device and same uploads; only the photo is missing from the fast backup.
    EXPECT_FALSE(QFile::exists(fastFolder + QStringLiteral("aa/photo")));
    EXPECT_TRUE(QFile::exists(fastFolder + QStringLiteral("bb/smsdb")));
}

// Every case makes run() return 1 and ends the replies with a Failed step. Engine codes 997 and
// 996 are expected as 105 and 256, 208 passes through unchanged, and request faults map to the
// session's own constants.
TEST(BackupHelper, FailuresAreAnsweredWithTheProgramsCodes) {
    struct Case {
        const char* name;
        QByteArray request;
        bool engine;
        int engineCode;
        int answered;
    };
    // With the request pipe closed after writing, the session meets end-of-file before reaching
    // the length the altered prefix promises.
    QByteArray wrongLength = fullBackupExchange::request(kUdid);
    wrongLength[0] = char(quint8(wrongLength[0]) + 1);  // one byte more than is sent
    // "not a request" sends the prefix 05000000 followed by exactly five bytes, "hello". "a
    // hostile UDID" asks for a path that climbs out of the folder. "too long" sends a prefix with
    // no body at all.
    const Case cases[] = {
        {"a full disk", fullBackupExchange::request(kUdid), true, 997, 105},
        {"interrupted", fullBackupExchange::request(kUdid), true, 996, 256},
        {"locked", fullBackupExchange::request(kUdid), true, 208, 208},
        {"no engine", fullBackupExchange::request(kUdid), false, 0, backupHelperSession::kNoEngine},
        {"not a request", QByteArray::fromHex("05000000") + "hello", true, 0,
         backupHelperSession::kBadRequest},
        {"a hostile UDID", fullBackupExchange::request(QStringLiteral("../../x")), true, 0,
         backupHelperSession::kBadRequest},
        {"cut short", wrongLength, true, 0, backupHelperSession::kBadRequest},
        {"too long", QByteArray::fromHex("00000200"), true, 0, backupHelperSession::kBadRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        Pipes pipes;
        const int code = c.engineCode;
        const bool withEngine = c.engine;
        // The lambda copies the case's flag and code. With no engine wanted it returns nullptr,
        // which the session must answer with kNoEngine.
        backupHelperSession session(
            pipes.request[0], pipes.reply[1], folder.path(),
            [withEngine,
             code](std::function<void(double)> progress) -> std::unique_ptr<fastBackupEngineProtocol> {
                if (!withEngine) return nullptr;
                return std::make_unique<WritingEngine>(std::move(progress),
                                                       fastBackupEngineProtocol::Status{0, 0, code});
            });
        ASSERT_EQ(::write(pipes.request[1], c.request.constData(), size_t(c.request.size())),
                  c.request.size());
        pipes.closeRequest();  // a cut request meets the end of the pipe
        std::atomic<bool> abandoned{false};
        session.setOnAbandoned([&abandoned] { abandoned = true; });
        // Engine failures and bad requests alike make run() return 1.
        EXPECT_EQ(session.run(), 1);
        pipes.closeReplyWriter();
        const auto steps = pipes.replies();
        ASSERT_FALSE(steps.isEmpty());
        // Only the last reply is checked, so any progress replies sent before an engine failure do
        // not affect the case.
        EXPECT_EQ(steps.last().action, Action::Failed);
        EXPECT_EQ(steps.last().errorCode, c.answered);
    }
}

// The engine blocks until it is released, and only the abandoned callback releases it. run() can
// therefore return only after the session notices the request pipe closing mid-backup; if it never
// does, the test hangs instead of failing.
TEST(BackupHelper, EndsWhenTheRequestPipeCloses) {
    QTemporaryDir folder;
    Pipes pipes;
    std::atomic<bool> abandoned{false};
    std::atomic<bool> release{false};
    // Polls the test's flag every 5 ms through a reference; the flag outlives the engine because
    // run() returns before the test ends.
    class WaitingEngine : public fastBackupEngineProtocol {
    public:
        explicit WaitingEngine(std::atomic<bool>& release) : release_(release) {}
        int fastBackupRun(const QByteArray&, const QByteArray&, bool) override {
            while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 0;
        }
        Status fastBackupGetStatus() const override { return {1, 0, 0}; }
        std::atomic<bool>& release_;
    };
    // The factory ignores the progress callback; this engine reports nothing.
    backupHelperSession session(pipes.request[0], pipes.reply[1], folder.path(),
                                [&release](auto) { return std::make_unique<WaitingEngine>(release); });
    session.setOnAbandoned([&] {
        abandoned = true;
        release = true;
    });
    const QByteArray request = fullBackupExchange::request(kUdid);
    ASSERT_EQ(::write(pipes.request[1], request.constData(), size_t(request.size())), request.size());
    // The 100 ms delay gives the session time to read the request and start the engine before the
    // close arrives.
    std::thread closer([&pipes] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pipes.closeRequest();
    });
    // The return value is not checked; the test only asks whether the abandoned callback ran.
    session.run();
    closer.join();
    EXPECT_TRUE(abandoned);
}

// Runs the built helper program, giving each run 10 seconds. --help prints usage on standard
// output and exits 0; an unknown option prints usage on standard error and exits 2.
TEST(BackupHelper, TheProgramAnswersHelpAndRefusesAStrayOption) {
    QProcess helper;
    helper.start(QStringLiteral(PAVRONDEL_BACKUP_HELPER), {QStringLiteral("--help")});
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_TRUE(helper.readAllStandardOutput().startsWith("usage:"));
    helper.start(QStringLiteral(PAVRONDEL_BACKUP_HELPER), {QStringLiteral("--bogus")});
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitCode(), 2);
    EXPECT_TRUE(helper.readAllStandardError().contains("usage:"));
}

}  // namespace
