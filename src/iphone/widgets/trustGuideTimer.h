#pragma once

#include <QTimer>

#include <functional>

// The trust guide's repeating animation timer on the main run loop. Its operations are
// virtual so that a test can drive the guide on a clock of its own. Main thread only.
class trustGuideTimer {
public:
    trustGuideTimer();
    virtual ~trustGuideTimer() = default;

    // Replaces a running timer by a repeating one with the interval, in seconds.
    virtual void start(double seconds, std::function<void()> tick);
    virtual void stop();
    virtual bool isActive() const;
    // The interval of the last start, in seconds.
    double interval() const { return interval_; }

protected:
    double interval_ = 0;
    std::function<void()> tick_;

private:
    QTimer timer_;
};
