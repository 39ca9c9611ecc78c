#pragma once

#include "iphone/fastBackupEngineProtocol.h"
#include "iphone/fastBackupMessageHandlers.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class iDeviceBackupSession;

// Makes an iTunes-format backup of an iPhone by talking to its backup service: opens the
// device and its services, writes a fresh "Info.plist", asks for a full backup and answers
// the device's requests until it ends the exchange, reporting progress to the main window.
// Media files (and, when asked, message attachments) are received but not written, unless the
// engine is set to keep everything (the full backup's); every
// received file goes into the program's index "BackupFilesInfo.plist", from which the
// device's listings are answered.
//
// One run at a time, on the calling thread (the fast-backup thread). The window's calls are
// made synchronously on the main thread. No signal handlers are installed: the program's quit
// and the device's cancel request raise the abort count. Diagnostics go to standard output
// and standard error (or to the sink a test sets).
class fastBackupEngine : public fastBackupEngineProtocol {
public:
    // What the engine asks of the main window; each is called on the main thread.
    struct Window {
        std::function<qint64()> currentRightViewType;
        std::function<void(bool)> showStartBackup;
        std::function<void(int)> setFastBackupProgress;
    };
    // Opens the device of a UDID with its backup services; none when it cannot be opened.
    using SessionOpener = std::function<std::unique_ptr<iDeviceBackupSession>(const QByteArray& udid)>;

    explicit fastBackupEngine(SessionOpener opener, Window window = {});

    int fastBackupRun(const QByteArray& udid, const QByteArray& targetFolder, bool ignoreMMS) override;
    Status fastBackupGetStatus() const override;
    void fastBackupAbort() override { fastBackupOnSignal(0); }

    // Raises the abort count; any thread (the helper program's signal handlers call it).
    void fastBackupOnSignal(int signal);
    // A notification the device relayed; on the notification thread.
    void fastBackupOnNotification(const QString& name);
    // The whole percentage of x to the window, once per change.
    void fastBackupReportProgress(double percent);

    // The full backup keeps every file the device sends, its media included; the fast backup
    // leaves the media out (the default).
    void setKeepEverything(bool keep) { keepEverything_ = keep; }

    // ---- seams ----
    void setWindow(Window window) { window_ = std::move(window); }
    // Diagnostic lines (false: standard output, true: standard error).
    void setDiagnostics(std::function<void(bool, const QString&)> sink) { diagnostics_ = std::move(sink); }
    // The pause between two attempts at the sync lock.
    void setSleep(std::function<void(int milliseconds)> sleep) { sleep_ = std::move(sleep); }
    // The write of file data, for a disk that runs full.
    void setWriteForTesting(std::function<ssize_t(int, const void*, size_t)> write) {
        write_ = std::move(write);
    }
    int lastReportedPercent() const { return lastReportedPercent_; }

private:
    struct Run;
    int runSteps(Run& run, const QByteArray& udid, const QByteArray& targetFolder);
    int messageLoop(Run& run);
    void endOfBackup(Run& run, int result);
    void cleanup(Run& run);
    bool aborted();
    bool makeInfoPlist(Run& run, const QByteArray& udid, QVariantMap* info);
    QByteArray readDeviceFile(iDeviceBackupSession& session, const QString& path);
    void say(const QString& line);
    void warn(const QString& line);

    SessionOpener opener_;
    Window window_;
    std::function<void(bool, const QString&)> diagnostics_;
    std::function<void(int)> sleep_;
    std::function<ssize_t(int, const void*, size_t)> write_;
    fastBackupRunState state_;
    mutable std::mutex statusMutex_;
    // Kept for the life of the engine (one per program): a second run does not report again
    // the percentage the former one reported last.
    int lastReportedPercent_ = -1;
    bool keepEverything_ = false;
};
