/*
 * Wraps one std::thread whose done_ flag is set after the work and before the last step. This lets
 * joinWithin poll it every 10 ms and join once the work has returned.
 */
#include "platform/OwnedThread.h"

#include "platform/Deadline.h"

#include <utility>

OwnedThread::~OwnedThread() { join(); }

void OwnedThread::start(std::function<void()> work, std::function<void()> last) {
    // Assigning over a joinable std::thread would call std::terminate.
    join();
    done_ = false;
    thread_ = std::thread([this, work = std::move(work), last = std::move(last)] {
        work();
        done_ = true;
        if (last) last();
    });
}

void OwnedThread::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool OwnedThread::joinWithin(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) return true;
    const Deadline deadline(bound);
    while (!done_ && !deadline.passed()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done_) return false;
    join();
    return true;
}
