#include "iphone/iDeviceClock.h"

#include <chrono>
#include <thread>

namespace {
class SystemClock : public iDeviceClock {
public:
    void sleepSeconds(double seconds) override {
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};
}  // namespace

iDeviceClock& iDeviceClock::system() {
    static SystemClock clock;
    return clock;
}
