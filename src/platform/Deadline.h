#pragma once

#include <chrono>

// The end of a bounded wait, for waits that share one bound (the program's end waits for the
// link, the device threads and the pool's tasks within a few seconds together). A bound of
// milliseconds::max() never ends. Any thread.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(std::chrono::milliseconds bound);

    // When the bound ends; time_point::max() when it never does.
    Clock::time_point at() const { return at_; }
    // What is left of the bound, never below zero; milliseconds::max() when it never ends.
    std::chrono::milliseconds left() const;
    bool passed() const { return Clock::now() >= at_; }

private:
    Clock::time_point at_;
};
