#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// Runs the event loop until `done` or a generous limit (a minute: room for a loaded machine),
// so a broken Dispatch fails instead of hanging the test run.
void spinUntil(const std::atomic<bool>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done.load() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST(Dispatch, MainSyncRunsInlineOnTheMainThread) {
    ASSERT_TRUE(Dispatch::isMainThread());
    int calls = 0;
    EXPECT_TRUE(Dispatch::mainSync([&] { ++calls; }));
    EXPECT_EQ(calls, 1);
}

TEST(Dispatch, WorkerReachesTheMainThreadSynchronouslyAndAsynchronously) {
    std::atomic<bool> done{false};
    std::atomic<bool> syncOnMain{false};
    std::atomic<bool> asyncOnMain{false};
    std::atomic<bool> workerOffMain{false};
    Dispatch::global([&] {
        workerOffMain = !Dispatch::isMainThread();
        Dispatch::mainSync([&] { syncOnMain = Dispatch::isMainThread(); });
        Dispatch::mainAsync([&] {
            asyncOnMain = Dispatch::isMainThread();
            done = true;
        });
    });
    spinUntil(done);
    EXPECT_TRUE(done);
    EXPECT_TRUE(workerOffMain);
    EXPECT_TRUE(syncOnMain);
    EXPECT_TRUE(asyncOnMain);
}

TEST(Dispatch, QuitReleasesAWaitingWorkerWithoutRunningItsCall) {
    std::atomic<bool> waiting{false};
    std::atomic<int> result{-1};
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        waiting = true;
        result = Dispatch::mainSync([&] { ran = true; }) ? 1 : 0;
    });
    // The main thread does not spin its loop: the call stays queued until quit begins.
    while (!waiting) std::this_thread::yield();
    QThread::msleep(50);
    Dispatch::beginQuit();
    worker.join();
    EXPECT_EQ(result, 0);
    // Once quitting, the queued call is dropped even when the loop reaches it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    // And new calls from workers return at once.
    std::thread late([&] { result = Dispatch::mainSync([&] { ran = true; }) ? 1 : 0; });
    late.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);
    Dispatch::resetQuitForTesting();
}

// The exit's wait for pool work: before the quit it never blocks the main thread (a worker may
// need it); after the quit a worker waiting in mainSync is let go, so the wait ends.
TEST(Dispatch, TheExitWaitsForPoolWorkOnlyOnceQuittingHasBegun) {
    std::atomic<bool> waiting{false};
    std::atomic<int> result{-1};
    Dispatch::global([&] {
        waiting = true;
        result = Dispatch::mainSync([] {}) ? 1 : 0;
    });
    while (!waiting) std::this_thread::yield();
    EXPECT_EQ(Dispatch::pendingGlobalTasks(), 1);
    EXPECT_FALSE(Dispatch::waitForGlobalTasks(std::chrono::seconds(5)));  // answers at once
    Dispatch::beginQuit();
    EXPECT_TRUE(Dispatch::waitForGlobalTasks(std::chrono::seconds(30)));
    EXPECT_EQ(Dispatch::pendingGlobalTasks(), 0);
    EXPECT_EQ(result, 0);
    Dispatch::resetQuitForTesting();
}

// An owner that must wait for its worker where the event loop cannot run: the worker's wait on
// the main thread is let go and its call never runs, later calls return at once, and another
// worker still reaches the main thread.
TEST(Dispatch, AReleasedWorkerNoLongerWaitsForTheMainThread) {
    std::atomic<bool> waiting{false};
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    std::atomic<int> answered{0};
    std::thread worker([&] {
        while (!stop) {
            waiting = true;
            if (!Dispatch::mainSync([&] { ++ran; })) ++answered;
        }
    });
    while (!waiting) std::this_thread::yield();
    QThread::msleep(20);  // the loop does not run: the worker's call stays queued
    {
        const Dispatch::ReleasedWorker released(worker.get_id());
        stop = true;
        worker.join();
    }
    EXPECT_GE(answered, 1);
    EXPECT_EQ(ran, 0);
    // The queued call of the released wait is dropped when the loop reaches it.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    std::atomic<bool> done{false};
    std::thread other([&] {
        Dispatch::mainSync([&] { ++ran; });
        done = true;
    });
    spinUntil(done);
    other.join();
    EXPECT_EQ(ran, 1);
}

// A watch over a worker's work sees the calls of its own thread that were let go since it was
// made, and the end; a call that ran, another thread's call let go, or one let go before it was
// made leave it standing.
TEST(Dispatch, AWorkCutSeesItsThreadsCallsLetGoAndTheEnd) {
    std::atomic<int> phase{0};
    std::atomic<bool> before{true}, afterRan{true}, afterLetGo{false}, fresh{true}, otherThread{true};
    // A watch on another thread, standing while the worker's call is let go.
    std::atomic<bool> otherReady{false};
    std::thread other([&] {
        const Dispatch::WorkCut watch;
        otherReady = true;
        while (phase.load() != 3) std::this_thread::yield();
        otherThread = watch.cut();
    });
    while (!otherReady) std::this_thread::yield();
    std::thread worker([&] {
        const Dispatch::WorkCut watch;
        before = watch.cut();
        Dispatch::mainSync([] {});  // runs: the main thread spins below
        afterRan = watch.cut();
        phase = 1;
        while (phase.load() != 2) std::this_thread::yield();
        Dispatch::mainSync([] {});  // let go: the main thread has released this worker
        afterLetGo = watch.cut();
        const Dispatch::WorkCut later;
        fresh = later.cut();
        phase = 3;
    });
    // The worker's first call must have run before it is released: the wait's bound only ends
    // a broken Dispatch, and leaves a loaded machine room.
    QElapsedTimer timer;
    timer.start();
    while (phase.load() == 0 && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(phase.load(), 1) << "the worker's first call did not run";
    {
        const Dispatch::ReleasedWorker released(worker.get_id());
        phase = 2;
        while (phase.load() != 3) std::this_thread::yield();
    }
    worker.join();
    other.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(before);
    EXPECT_FALSE(afterRan);
    EXPECT_TRUE(afterLetGo);
    EXPECT_FALSE(fresh);
    EXPECT_FALSE(otherThread);

    // Once the end has begun, every watch is cut, on every thread.
    std::atomic<bool> atTheEnd{false};
    Dispatch::beginQuit();
    std::thread ending([&] {
        const Dispatch::WorkCut watch;
        atTheEnd = watch.cut();
    });
    ending.join();
    Dispatch::resetQuitForTesting();
    EXPECT_TRUE(atTheEnd);
}
