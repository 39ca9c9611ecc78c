#pragma once

#include <QByteArray>

// The fast backup engine as the connection flow runs it: one backup to its end on the
// calling thread (the fast-backup thread), then its status. The engine reports progress to
// the flow's setFastBackupProgress on the main thread itself.
class fastBackupEngineProtocol {
public:
    struct Status {
        int success = 0;  // 1 when the backup succeeded
        int abortCount = 0;
        int errorCode = 0;  // 0 when none was set
    };

    virtual ~fastBackupEngineProtocol() = default;
    // The result is not used; the outcome is in the status.
    virtual int fastBackupRun(const QByteArray& udid, const QByteArray& targetFolder, bool ignoreMMS) = 0;
    virtual Status fastBackupGetStatus() const = 0;
    // Asks the run in progress to stop soon (its device went away); any thread. Engines that
    // cannot be asked end on their own.
    virtual void fastBackupAbort() {}
};
