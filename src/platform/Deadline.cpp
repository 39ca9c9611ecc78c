/*
 * Fixes one end time on the steady clock; a bound of max() maps to time_point::max(), so now() +
 * bound cannot overflow.
 */
#include "platform/Deadline.h"

#include <algorithm>

Deadline::Deadline(std::chrono::milliseconds bound)
    : at_(bound == std::chrono::milliseconds::max() ? Clock::time_point::max() : Clock::now() + bound) {}

std::chrono::milliseconds Deadline::left() const {
    if (at_ == Clock::time_point::max()) return std::chrono::milliseconds::max();
    // Clamped to zero once the end has passed.
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(at_ - Clock::now()));
}
