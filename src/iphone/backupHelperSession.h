#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class fastBackupEngineProtocol;
class iDeviceBackupSession;

// The backup helper's side of the full backup's two-pipe exchange: it reads the program's
// one request (a 4-byte little-endian length and a property list naming the device), checks
// it, backs the device up into the full-backup folder + UDID with the fast backup engine,
// leaving nothing out, and answers with progress replies ("f5000000" with
// "AMSBackupPercentageKey") and one final reply: "b5000000", or "e9000000" with "errorCode".
// A request it cannot read is answered with a failure.
//
// The helper must not outlive its program: once the request is read, a watcher notices the
// request pipe closing (the program ended the run, or went away) and calls `onAbandoned`,
// which by default ends the process at once. Runs on the calling thread; the engine's
// progress may come from any thread.
class backupHelperSession {
public:
    // Makes the engine; `progress` takes its percentages (any thread). None: the helper
    // answers that the backup failed.
    using EngineFactory =
        std::function<std::unique_ptr<fastBackupEngineProtocol>(std::function<void(double)> progress)>;

    backupHelperSession(int requestFd, int replyFd, QString backupFolder, EngineFactory factory);
    ~backupHelperSession();

    // The engine of the full backup: the fast backup engine over the device sessions `open`
    // gives, keeping every file the device sends (its media too), its percentages handed to
    // `progress`.
    static std::unique_ptr<fastBackupEngineProtocol> fullBackupEngine(
        std::function<std::unique_ptr<iDeviceBackupSession>(const QByteArray& udid)> open,
        std::function<void(double)> progress);

    // Replaces the default end of an abandoned helper (tests run the session in-process).
    void setOnAbandoned(std::function<void()> onAbandoned) { onAbandoned_ = std::move(onAbandoned); }

    // One exchange; 0 when the backup succeeded, 1 when a failure was answered (or could not
    // be written).
    int run();

    // Codes of the engine as the program's error table knows them: a full disk (997) is 105,
    // an interrupted backup (996) is 256; the others pass as they are.
    static int replyCode(int engineCode);
    // The error code answered for a request that cannot be read.
    static constexpr int kBadRequest = -2;
    // The error code answered when no engine can run.
    static constexpr int kNoEngine = 1001;

private:
    bool readExactly(char* into, qsizetype length);
    bool writeReply(const char* hexCode, const QVariantMap& body);
    int fail(int code);
    void watchRequestPipe();

    int requestFd_;
    int replyFd_;
    QString backupFolder_;
    EngineFactory factory_;
    std::function<void()> onAbandoned_;
    std::mutex writeMutex_;
    int stopPipe_[2] = {-1, -1};  // wakes the watcher at the end of the run
};
