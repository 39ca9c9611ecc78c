#include "iphone/widgets/trustGuideTimer.h"

#include <cmath>

trustGuideTimer::trustGuideTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // A copy: the tick may start the timer anew, replacing the function it runs in.
        const std::function<void()> tick = tick_;
        if (tick) tick();
    });
}

void trustGuideTimer::start(double seconds, std::function<void()> tick) {
    interval_ = seconds;
    tick_ = std::move(tick);
    timer_.start(int(std::lround(seconds * 1000)));
}

void trustGuideTimer::stop() {
    timer_.stop();
    tick_ = nullptr;
}

bool trustGuideTimer::isActive() const { return timer_.isActive(); }
