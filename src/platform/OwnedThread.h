#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// A worker thread that its owner ends and waits for before what the thread uses goes: never
// detached, joined by a new start and by the destructor, and waited for within a bound where a
// device library may block it (the owner then leaves the process to its end rather than tear
// down what the thread still uses). One thread at a time. The owner's thread calls everything
// but done().
class OwnedThread {
public:
    OwnedThread() = default;
    // Waits for a thread still running, without a bound: its owner must have made it end.
    ~OwnedThread();
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Waits for the former thread, then runs `work` on a new one, and after the work `last`:
    // the thread's last step, typically its end queued to the main thread, which may then
    // find the thread done (and wait for it) already.
    void start(std::function<void()> work, std::function<void()> last = {});
    // A thread was started and has not been waited for yet.
    bool joinable() const { return thread_.joinable(); }
    // The work of the thread started last has returned; false before any start. Any thread.
    bool done() const { return done_.load(); }
    std::thread::id id() const { return thread_.get_id(); }
    // Waits for the thread without a bound. Nothing on the thread itself (where its last step
    // runs when there is no event loop to queue to).
    void join();
    // Waits at most `bound` for the work to return, then for the thread; false, with the thread
    // left running, when the work has not returned by then. True when no thread is left.
    bool joinWithin(std::chrono::milliseconds bound);

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
};
