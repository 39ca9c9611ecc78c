#include "iphone/iDeviceBackupTimer.h"

#include <algorithm>
#include <cmath>

iDeviceBackupTimer::iDeviceBackupTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The tick may restart or stop this timer; it runs on a copy.
        const std::function<void()> tick = tick_;
        if (tick) tick();
    });
}

void iDeviceBackupTimer::start(double seconds, std::function<void()> tick) {
    timer_.stop();
    tick_ = std::move(tick);
    timer_.start(int(std::llround(std::max(0.0, seconds) * 1000.0)));
}

void iDeviceBackupTimer::stop() { timer_.stop(); }

bool iDeviceBackupTimer::isActive() const { return timer_.isActive(); }
