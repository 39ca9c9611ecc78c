#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace Dispatch {
namespace {

// One pending mainSync call. Shared with the queued lambda, so a call the event loop
// never runs (because the loop ended) is freed safely.
struct SyncCall {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool released = false;  // let go by ReleasedWorker: the task must not run any more
    std::thread::id caller = std::this_thread::get_id();
};

std::atomic<bool> g_quitting{false};
std::atomic<int> g_pendingGlobal{0};
std::mutex g_waitersMutex;
std::set<std::shared_ptr<SyncCall>> g_waiters;
std::multiset<std::thread::id> g_releasedWorkers;  // under g_waitersMutex
std::once_flag g_hookOnce;
std::mutex g_quitHooksMutex;
std::vector<Task> g_quitHooks;
// The calls of this thread that mainSync let go without running (WorkCut reads it).
thread_local unsigned long long t_releasedCalls = 0;

bool letGo() {
    ++t_releasedCalls;
    return false;
}

// Lets the mainSync calls waiting now return: all of them at the quit, or those of one worker
// (whose tasks then never run). Under g_waitersMutex.
void letWaitersGoLocked(const std::thread::id* worker) {
    for (const auto& call : g_waiters) {
        if (worker && call->caller != *worker) continue;
        std::lock_guard callLock(call->mutex);
        call->finished = true;
        if (worker) call->released = true;
        call->done.notify_all();
    }
}

void hookAboutToQuit() {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    std::call_once(g_hookOnce, [app] {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { beginQuit(); },
                         Qt::DirectConnection);
    });
}

}  // namespace

void global(Task task) {
    g_pendingGlobal.fetch_add(1, std::memory_order_acq_rel);
    QThreadPool::globalInstance()->start([task = std::move(task)] {
        // Counted down however the task ends, so a task that throws is not counted forever.
        struct Done {
            ~Done() { g_pendingGlobal.fetch_sub(1, std::memory_order_acq_rel); }
        } done;
        task();
    });
}

int pendingGlobalTasks() { return g_pendingGlobal.load(std::memory_order_acquire); }

bool waitForGlobalTasks(std::chrono::milliseconds bound) {
    if (!isQuitting()) return pendingGlobalTasks() == 0;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (pendingGlobalTasks() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void mainAsync(Task task) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        // Without an application there is no event loop to queue to (command-line tools).
        task();
        return;
    }
    hookAboutToQuit();
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool isQuitting() { return g_quitting.load(std::memory_order_acquire); }

bool mainSync(Task task) {
    if (isMainThread()) {
        task();
        return true;
    }
    if (isQuitting()) return letGo();
    hookAboutToQuit();

    auto call = std::make_shared<SyncCall>();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(g_waitersMutex);
        if (g_releasedWorkers.count(call->caller) > 0) return letGo();
        g_waiters.insert(call);
    }
    // Checked again after registering, so a quit that began in between cannot be missed.
    if (isQuitting()) {
        std::lock_guard lock(g_waitersMutex);
        g_waiters.erase(call);
        return letGo();
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, ran, task = std::move(task)] {
            bool released = false;
            {
                std::lock_guard lock(call->mutex);
                released = call->released;
            }
            if (!isQuitting() && !released) {
                task();
                ran->store(true);
            }
            std::lock_guard lock(call->mutex);
            call->finished = true;
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    {
        std::unique_lock lock(call->mutex);
        call->done.wait(lock, [&] { return call->finished; });
    }
    {
        std::lock_guard lock(g_waitersMutex);
        g_waiters.erase(call);
    }
    return ran->load() || letGo();
}

void beginQuit() {
    g_quitting.store(true, std::memory_order_release);
    {
        std::lock_guard lock(g_waitersMutex);
        letWaitersGoLocked(nullptr);
    }
    std::vector<Task> hooks;
    {
        std::lock_guard lock(g_quitHooksMutex);
        hooks = g_quitHooks;
    }
    for (const Task& hook : hooks) hook();
}

void onQuit(Task hook) {
    hookAboutToQuit();
    std::lock_guard lock(g_quitHooksMutex);
    g_quitHooks.push_back(std::move(hook));
}

void resetQuitForTesting() { g_quitting.store(false, std::memory_order_release); }

WorkCut::WorkCut() : releasedAtStart_(t_releasedCalls) {}

bool WorkCut::cut() const { return isQuitting() || t_releasedCalls != releasedAtStart_; }

ReleasedWorker::ReleasedWorker(std::thread::id worker) : worker_(worker) {
    std::lock_guard lock(g_waitersMutex);
    g_releasedWorkers.insert(worker);
    letWaitersGoLocked(&worker_);
}

ReleasedWorker::~ReleasedWorker() {
    std::lock_guard lock(g_waitersMutex);
    const auto it = g_releasedWorkers.find(worker_);
    if (it != g_releasedWorkers.end()) g_releasedWorkers.erase(it);
}

}  // namespace Dispatch
