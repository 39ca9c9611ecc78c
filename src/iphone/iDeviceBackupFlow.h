#pragma once

#include "iphone/method1ControllerHost.h"
#include "platform/OwnedThread.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class fastBackupEngineProtocol;
class fileRelayProtocol;
class fullBackupProtocol;
class iDeviceBackupReaderProtocol;
class iDeviceFlowHost;
class iDeviceInfoSource;

// The main window controller's iPhone operations, from the watcher's report of a connected
// device to the reading of its new backup: the history row, the choice between the fast and
// the full backup (with the remote version override), the fast-backup thread under an idle
// sleep lock, the progress of the backup in the main bar, "backupinfo.plist", and the
// reading of the backup or the password panel of an encrypted one. It also turns every
// connection failure, disconnection and backup error into the loader's warning display.
//
// Main thread, except startIDeviceBackup and setMacOSSleep (any thread). The collaborators are not owned;
// absent ones do nothing.
class iDeviceBackupFlow : public method1ControllerHost {
public:
    struct Parts {
        iDeviceFlowHost* host = nullptr;
        iDeviceInfoSource* device = nullptr;
        fastBackupEngineProtocol* fastBackup = nullptr;
        fullBackupProtocol* fullBackup = nullptr;
        fileRelayProtocol* fileRelay = nullptr;
        iDeviceBackupReaderProtocol* backupReader = nullptr;
    };

    explicit iDeviceBackupFlow(const Parts& parts);
    // Waits for the fast-backup thread: a running one is asked to stop (the engine's abort),
    // and its calls onto the main thread no longer wait for it meanwhile. The engine, which
    // may go right after the flow, is then no longer used.
    ~iDeviceBackupFlow() override;

    // The idle-sleep lock; by default systemd-logind's. Tests record the calls instead.
    void setSleepAssertion(std::function<void(bool)> assertion) { sleepAssertion_ = std::move(assertion); }

    // ---- the watcher's reports (method1ControllerHost) ----
    // Each report names the device's row; the right-hand area shows it only under that row:
    // while the row is selected, or when a device that is arriving (plugged in, asking to be
    // trusted or unlocked) first reports and no task holds the window, which then selects its
    // row. Otherwise the row's title alone tells, and the page of the arriving device waits
    // until the user clicks its row (showArrivalPage); a later report of the same arrival never
    // takes the window back from the row the user went to. Its connection, passcode, backup and
    // the reading of the backup keep to that: once the user has gone to another row, or when
    // the device waited for another task's end (whose result stays on screen), they only rename
    // its row, and a click on the row then shows the backup.
    void method1IDeviceConnectError(const QString& title, const QString& message) override;
    void method1IDeviceRemoved(const QString& title, const QString& message) override;
    void method1IDeviceConnected() override;
    void startIDeviceBackup() override;
    void startIDeviceFileRelay() override;
    bool isIDeviceAttached() const override;
    void setIsIDeviceAttached(bool attached) override;
    void hideReloadiDeviceButton() override;

    // A backup that failed or was cut off.
    void method1IDeviceDisconnected(const QString& title, const QString& message);
    // The click on the device's row while the device is not connected: the last report of the
    // device that is arriving, if there is one (false when there is none).
    bool showArrivalPage();
    // Starts the fast-backup thread: the engine runs there under the idle-sleep lock, then
    // fastbackup_ThreadFinish runs on the main thread with the engine's status. The engine
    // serves one run at a time: while the thread of a former run still ends (its device was
    // unplugged and plugged in again), the new run waits for it and the former one is asked
    // to stop; only the latest run's end reaches the window.
    void startIDeviceFastBackup();
    void fastbackup_ThreadFinish(int success, int errorCode);
    // The program's quit: waits at most `bound` for the fast-backup thread, which takes the
    // quit as an abort; true when no thread is left running. A thread blocked inside the
    // device library (a device that stopped answering) can outlast any bound.
    bool waitForFastBackupThread(std::chrono::milliseconds bound);
    // The program's quit: every device thread within one bound, the fast backup's, the full
    // backup's (its helper stopped) and the file relay's (its dump asked to stop); true when
    // none is left running.
    bool waitForDeviceThreads(std::chrono::milliseconds bound);
    void setMacOSSleep(bool on);
    void setFastBackupProgress(int percent);
    void finishIDeviceBackup(const QString& udid, bool isSuccess);
    void finishIDeviceFastBackupError(int code);
    void iDeviceContentGot(const QString& name, const QString& indexPath);
    // The backup progress timer of the loader's waiting section (the full backup's).
    void startiDeviceBackupProgressTimer(double seconds);
    void stopiDeviceBackupProgressTimer();

    // Title and message of a fast backup's error code (nothing shown for 0).
    static std::pair<QString, QString> fastBackupErrorText(int code);
    // The backup folder of the backups of a mode ("1" fast, other full), without a final "/".
    static QString backupFolder(const QString& mode);
    bool backupFinishLock() const { return backupFinishLock_; }
    // The mode chosen by the last start, after the remote override ("" before any start).
    const QString& backupModeOfRun() const { return modeOfRun_; }
    // A fast backup waits for the thread of a former run to end.
    bool fastBackupWaiting() const { return pendingFastBackup_.has_value(); }
    // A device arrived while another task held the window's lock; it waits for its end.
    bool waitingForLock() const { return waitingForLock_; }
    // Whether the flow itself holds the window's lock (from the device's arrival to the hand-over
    // to the reading task, or to the end of the backup).
    bool holdsLock() const { return holdsLock_; }
    // Releases the window's lock when the flow holds it, and nothing else (the backup parts
    // end through here); the hand-over gives the lock to a reading task, which releases it.
    void releaseLock();
    void handOverLock() { holdsLock_ = false; }

private:
    struct FastBackupRequest {
        QString udid;
        QString folder;
        quint64 run = 0;  // the start's number
    };
    enum class PendingStart { None, Backup, FileRelay };
    enum class Report { Arrival, Removal, Failure };
    static constexpr int kLockPollMs = 250;

    QString chooseBackupMode(const QString& storedMode, const QString& deviceVersion) const;
    // The window's lock: taken only when free, released only by its holder. While another
    // task holds it, the arrival and the start of the device wait; a timer asks again.
    bool takeLock();
    void waitForLock(PendingStart start);
    void stopWaitingForLock();
    void lockMayBeFree();
    // The arrival's steps once the flow holds the lock: the device's working copies go, and
    // its row says so, selected when `selectRow`.
    void connectedSteps(bool selectRow);
    // The device's row is the selected one: the right-hand area is the device's.
    bool underItsRow() const;
    void report(const QString& title, const QString& message, Report kind);
    void runFastBackupThread(FastBackupRequest request);
    // On the main thread once a fast-backup thread has ended: starts the run that waited.
    void fastBackupThreadEnded();

    Parts parts_;
    std::function<void(bool)> sleepAssertion_;
    bool backupFinishLock_ = false;
    QString modeOfRun_;
    bool holdsLock_ = false;
    bool waitingForLock_ = false;
    PendingStart pendingStart_ = PendingStart::None;
    std::unique_ptr<QTimer> lockTimer_;
    // The last report of the device that is arriving, and whether its page has been on screen.
    std::optional<std::pair<QString, QString>> arrivalPage_;
    bool arrivalShown_ = false;

    // The fast-backup thread. Its calls onto the main thread check alive_, so that a call
    // queued there before the flow went never reaches it.
    OwnedThread fastBackupThread_;
    // The number of the latest backup start; a thread's end counts only when it is its own.
    quint64 backupRun_ = 0;
    std::optional<FastBackupRequest> pendingFastBackup_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
