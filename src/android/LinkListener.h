#pragma once

#include "android/LinkConnectionLimiter.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

// The listening socket of one link server and its accept loop, shared by the socket and the
// HTTP servers: every connection the limiter admits is served on a thread of its own, which
// the listener owns. Ended threads are joined as accepting goes on; the rest when the server
// stops (waitForConnections) and, at the latest, by the destructor.
//
// The loop never ends by itself: a failed accept (no descriptor left, a connection that went
// away) is waited out and accepting goes on, so a flood of connections cannot stop the server.
class LinkListener {
public:
    using Serve = std::function<void(int descriptor, const QString& peer)>;
    using Clock = std::chrono::steady_clock;

    LinkListener() = default;
    // Stops and joins every connection's thread: the server that serves them must have ended
    // their connections (LinkConnectionLimiter::endAll) before.
    ~LinkListener();
    LinkListener(const LinkListener&) = delete;
    LinkListener& operator=(const LinkListener&) = delete;

    // Takes over a listening socket opened before (listenOn): the listener owns it from now on,
    // also when it refuses it. False when there is none (-1), stop() came first or the listener
    // has one already. A listener never opens a port itself: the link opens its four together.
    bool adopt(int descriptor);
    // Whether the listener holds its socket and has not been stopped.
    bool listening() const;
    // A listening socket bound to an IPv4 address (empty: every address) and port as the link's
    // servers bind theirs, or -1 with the reason (an errno value) in error.
    static int listenOn(const QString& address, int port, int* error);
    // Whether listenOn would succeed on this address and port right now: the port is bound and
    // listened on as a server would, then let go at once.
    static bool canOpen(const QString& address, int port);
    // Accepts on the calling thread until stop(). `serve` owns the descriptor: it must call
    // limiter.release() and then close it.
    void run(LinkConnectionLimiter& limiter, const Serve& serve);
    // Ends run() within a fraction of a second; any thread. Once it has returned no connection
    // is admitted any more, so the limiter's endAll() that follows reaches every one.
    void stop();
    bool stopping() const { return stopping_.load(); }
    // Waits until the thread of every connection admitted so far has ended and joins them;
    // false, with the threads still running left alone, when `deadline` comes first.
    bool waitForConnections(Clock::time_point deadline);

private:
    struct ConnectionThread {
        std::thread thread;
        bool ended = false;
    };
    void acceptAll(int listening, LinkConnectionLimiter& limiter, const Serve& serve);
    // Serves an admitted connection on a new thread; without a thread it is dropped.
    void startConnection(int connection, const QString& peer, LinkConnectionLimiter& limiter,
                         const Serve& serve);
    // Joins the threads whose connections have ended.
    void joinEnded();

    mutable std::mutex mutex_;
    int descriptor_ = -1;
    std::atomic<bool> stopping_{false};

    std::mutex threadsMutex_;
    std::condition_variable threadEnded_;
    std::list<ConnectionThread> threads_;
};
