#pragma once

#include <QtGlobal>

// iPhone message dates count from 2001-01-01; newer databases store them in nanoseconds.
namespace iOSDates {
constexpr qint64 kAppleEpochOffset = 978307200;  // 2001-01-01 in Unix seconds
constexpr qint64 kNanosecondDates = 10000000000000000LL;  // a stored date above this is in nanoseconds
// A stored date in whole seconds on its own clock.
constexpr qint64 storedSeconds(qint64 date) { return date > kNanosecondDates ? date / 1000000000LL : date; }
}  // namespace iOSDates
