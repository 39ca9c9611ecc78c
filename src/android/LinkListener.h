#pragma once

#include "android/LinkConnectionLimiter.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

// The listening socket of one link server and its accept loop, shared by the socket and the
// HTTP servers: every connection the limiter admits is served on a thread of its own.
//
// The loop never ends by itself: a failed accept (no descriptor left, a connection that went
// away) is waited out and accepting goes on, so a flood of connections cannot stop the server.
class LinkListener {
public:
    using Serve = std::function<void(int descriptor, const QString& peer)>;

    LinkListener() = default;
    ~LinkListener();
    LinkListener(const LinkListener&) = delete;
    LinkListener& operator=(const LinkListener&) = delete;

    // Binds an IPv4 address (empty: every address) and listens; false when the port cannot be
    // used or stop() came first.
    bool open(const QString& address, int port);
    // Whether open() would succeed on this address and port right now: the port is bound and
    // listened on as a server would, then let go at once.
    static bool canOpen(const QString& address, int port);
    // Accepts on the calling thread until stop(). `serve` owns the descriptor: it must call
    // limiter.release() and then close it.
    void run(LinkConnectionLimiter& limiter, const Serve& serve);
    // Ends run() within a fraction of a second; any thread.
    void stop();
    bool stopping() const { return stopping_.load(); }

private:
    // A listening socket bound as the servers bind theirs, or -1 with the reason in error.
    static int listenOn(const QString& address, int port, int* error);
    void acceptAll(int listening, LinkConnectionLimiter& limiter, const Serve& serve);

    std::mutex mutex_;
    int descriptor_ = -1;
    std::atomic<bool> stopping_{false};
};
