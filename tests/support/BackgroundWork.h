#pragma once

#include <chrono>

// Work a test started on the global pool must end before the objects it reports to go.
namespace BackgroundWork {

// Runs the main event loop, so that workers waiting on the main thread are served, until
// every task handed to Dispatch::global has ended and the finish steps they queued have
// run. False when work is still running after `bound`.
bool finish(std::chrono::milliseconds bound = std::chrono::seconds(60));

}  // namespace BackgroundWork
