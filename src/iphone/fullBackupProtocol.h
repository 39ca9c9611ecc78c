#pragma once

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
};
