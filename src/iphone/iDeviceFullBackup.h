#pragma once

#include "iphone/fullBackupProtocol.h"
#include "platform/OwnedThread.h"

#include <QString>

#include <chrono>
#include <memory>
#include <utility>

class iDeviceBackupPartsHost;
class iDeviceBackupTimer;

// The full backup of the connected iPhone through the backup helper, a program of ours that
// answers the system backup tool's two-pipe exchange (Linux has no such tool), and the backup
// progress timer of the loader's waiting section.
//
// A start ends any helper of ours still running, makes the two pipes and starts the helper
// directly (no shell) with only its two pipe ends, then writes the request. A thread of its
// own reads the replies, so the main thread is never blocked: progress and the end are queued
// to the main thread, and the thread never waits for it, so that its owner can always wait for
// the thread. Every way the reading can end finishes the backup: a final reply, a failure
// reply whatever its body, and a helper that exits or closes its pipe without one (then as
// failed). The helper is stopped by its process id, never by name, and reaped by the reading
// thread. The idle-sleep lock is held from the start until the end of the reading is handled.
//
// This object owns the reading thread: the end of a run stops the helper and wakes the
// thread, and a new start, the quit's wait and the destructor wait for it to end.
//
// Main thread, except where said. Not copyable; the host is not owned.
class iDeviceFullBackup : public fullBackupProtocol {
public:
    explicit iDeviceFullBackup(iDeviceBackupPartsHost* host);
    // Ends a running helper and waits for the reading thread, which that end makes short.
    // Calls nothing of the host, which may be gone.
    ~iDeviceFullBackup() override;
    iDeviceFullBackup(const iDeviceFullBackup&) = delete;
    iDeviceFullBackup& operator=(const iDeviceFullBackup&) = delete;

    // The helper program: by default "pavrondel-backup-helper" beside the running program;
    // tests name another. Its command line is "<program> --pipe <request fd> <reply fd>
    // <full-backup folder>".
    void setHelperProgram(const QString& path) { helperProgram_ = path; }
    static QString defaultHelperProgram();
    void setTimer(std::unique_ptr<iDeviceBackupTimer> timer);

    // ---- fullBackupProtocol ----
    void startIDeviceFullBackup() override;
    // Closes the program's ends of the pipes and stops the helper of the run (by its id).
    void endIDeviceFullBackup() override;
    void startiDeviceBackupProgressTimer(double seconds) override;
    void stopiDeviceBackupProgressTimer() override;
    // Ends the run (the helper is stopped) and waits at most `bound` for the reading thread;
    // the idle-sleep lock of a run that ended so is given back here.
    bool waitForReadingThread(std::chrono::milliseconds bound) override;

    void iDeviceBackupProgressTimerOnTime();
    // A progress reply's percentage in the main bar: the loader with its two sections first
    // when something else shows, section 2 added when the loader already shows without it.
    void showFullBackupProgress(int percent);
    void finishIDeviceFullBackupError(int code);
    // Title and text of a full backup's error code (nothing for 0).
    static std::pair<QString, QString> fullBackupErrorText(int code);

    // The process id of the helper of the current run; 0 when there is none (tests).
    qint64 helperProcessId() const;
    // True once the reading thread of the last run has ended and its end has been handled on
    // the main thread, or the quit's wait has waited for it (tests).
    bool readingEnded() const;

private:
    struct Run;
    enum class Ending { Finished, Failed, FailedSilently };
    static void readReplies(std::shared_ptr<Run> run, std::weak_ptr<int> alive, iDeviceFullBackup* self);
    // On the main thread once the reading thread of `run` has ended.
    void readingStopped(const std::shared_ptr<Run>& run);
    void finishFromReply(Ending ending, int errorCode);
    void releaseSleep(Run& run);

    iDeviceBackupPartsHost* host_;
    QString helperProgram_;
    std::unique_ptr<iDeviceBackupTimer> timer_;
    std::shared_ptr<Run> run_;
    // The reading thread of run_.
    OwnedThread reader_;
    // Checked on the main thread by the calls the reading thread queues there, which may
    // arrive after this object is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
