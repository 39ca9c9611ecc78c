#pragma once

#include <QTimer>

#include <functional>

// The repeating backup progress timer on the main run loop. Its operations are virtual so
// that a test drives it on a clock of its own. Main thread only.
class iDeviceBackupTimer {
public:
    iDeviceBackupTimer();
    virtual ~iDeviceBackupTimer() = default;

    // Replaces a running timer by a repeating one with the interval, in seconds.
    virtual void start(double seconds, std::function<void()> tick);
    virtual void stop();
    virtual bool isActive() const;

private:
    std::function<void()> tick_;
    QTimer timer_;
};
