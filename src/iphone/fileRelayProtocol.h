#pragma once

#include <chrono>

// The file-relay dump of devices below iOS 8. Main thread.
class fileRelayProtocol {
public:
    virtual ~fileRelayProtocol() = default;
    virtual void startIDeviceFileRelay() = 0;
    // The program's quit: asks a running dump to stop and waits at most `bound` for its
    // thread; true when none is left running. A dump blocked inside the device library can
    // outlast any bound.
    virtual bool waitForDumpThread(std::chrono::milliseconds bound) {
        (void)bound;
        return true;
    }
};
