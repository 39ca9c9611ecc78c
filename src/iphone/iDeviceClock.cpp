#include "iphone/iDeviceClock.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
class SystemClock : public iDeviceClock {
public:
    void sleepSeconds(double seconds) override {
        // In short slices: the quit mark has no wake-up of its own, and a tenth of a second is
        // quick enough for the end of the program and cheap enough for a pause of seconds.
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(std::max(seconds, 0.0)));
        for (auto now = Clock::now(); now < end && !Dispatch::isQuitting(); now = Clock::now())
            std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(100)));
    }
};
}  // namespace

iDeviceClock& iDeviceClock::system() {
    static SystemClock clock;
    return clock;
}
