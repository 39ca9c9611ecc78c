#pragma once

#include <chrono>
#include <functional>
#include <thread>

// The program's three ways of running work, mirroring the thread discipline of the
// application: readers and savers run on the global pool, report back on the main
// thread, and never touch a widget themselves.
//
// mainSync runs inline when called on the main thread. From a worker it blocks until
// the main thread has run the call, unless the application has begun to quit: then it
// returns without running it, so a worker waiting on the main thread cannot hang exit.
// The main thread must therefore never wait for a worker.
namespace Dispatch {

using Task = std::function<void()>;

// Runs the task on QThreadPool::globalInstance().
void global(Task task);

// How many tasks handed to global() have not ended yet. Lets the end of a window, or of a
// test, see whether work it started is still running.
int pendingGlobalTasks();

// Waits at most `bound` for every task handed to global() to end; true when they all did.
// Only once quitting has begun, when a worker's mainSync no longer needs the main thread, so
// the wait cannot be a deadlock; before that it answers false at once.
bool waitForGlobalTasks(std::chrono::milliseconds bound);

// Queues the task to the main thread's event loop; returns at once.
void mainAsync(Task task);

// Runs the task on the main thread and waits for it (see above). Returns true when the
// task ran, false when it was dropped because the application is quitting.
bool mainSync(Task task);

bool isMainThread();

// Runs the call on the main thread as mainSync does and answers its result; a default
// value when the application is quitting. For look-ups a worker makes of main-thread data.
template <typename Call>
auto resultOnMain(Call&& call) -> decltype(call()) {
    decltype(call()) out{};
    mainSync([&] { out = call(); });
    return out;
}

// True once the application has begun to quit (QCoreApplication::aboutToQuit, or beginQuit()).
bool isQuitting();

// Marks the application as quitting and releases every worker waiting in mainSync.
// Called automatically from QCoreApplication::aboutToQuit.
void beginQuit();

// Calls `hook` whenever the quit begins, on the thread that begins it, before beginQuit()
// returns: for work that must stop at once rather than at its next look at isQuitting(). The
// hook must be quick and wait for no worker. Hooks stay for the life of the process.
void onQuit(Task hook);

// Clears the quitting mark; for tests that run several event loops in one process.
void resetQuitForTesting();

// Whether the work a worker is doing has been cut by the end. A call let go without running
// (mainSync false, resultOnMain's default) leaves a hole in that work: a page drawn without its
// rows, a file named from a folder never asked for. Work that writes or answers for what it did
// makes one of these when it starts and asks it before it stops, and before it places a file or
// reports success: once cut, what it made is dropped, never taken for done.
class WorkCut {
public:
    // Notes how many of the calling thread's main-thread calls were let go so far.
    WorkCut();
    // True once the application has begun to quit, or once a main-thread call this thread made
    // since then was let go without running. Asked on the thread that made it.
    bool cut() const;

private:
    unsigned long long releasedAtStart_;
};

// Lets the main thread wait for one worker where it cannot run the event loop (the owner's
// destructor): while the guard lives, that worker's mainSync calls return false without
// running, as at the quit, and one it is waiting in is let go. Main thread.
class ReleasedWorker {
public:
    explicit ReleasedWorker(std::thread::id worker);
    ~ReleasedWorker();
    ReleasedWorker(const ReleasedWorker&) = delete;
    ReleasedWorker& operator=(const ReleasedWorker&) = delete;

private:
    std::thread::id worker_;
};

}  // namespace Dispatch
