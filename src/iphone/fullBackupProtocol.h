#pragma once

#include <chrono>

// The full backup through the system's backup tool, and the backup progress timer that
// fills the loader's waiting section while any backup gets going. Main thread.
class fullBackupProtocol {
public:
    virtual ~fullBackupProtocol() = default;
    virtual void startIDeviceFullBackup() = 0;
    // The end of a full backup: stop reading the tool's replies, close the program's ends of
    // the two pipes and stop every process of the tool.
    virtual void endIDeviceFullBackup() = 0;
    virtual void startiDeviceBackupProgressTimer(double seconds) = 0;
    virtual void stopiDeviceBackupProgressTimer() = 0;
    // The program's quit: ends a running backup and waits at most `bound` for the thread that
    // reads the tool's replies; true when none is left running.
    virtual bool waitForReadingThread(std::chrono::milliseconds bound) {
        (void)bound;
        return true;
    }
};
