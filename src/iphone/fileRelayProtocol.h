#pragma once

// The file-relay dump of devices below iOS 8. Main thread.
class fileRelayProtocol {
public:
    virtual ~fileRelayProtocol() = default;
    virtual void startIDeviceFileRelay() = 0;
};
