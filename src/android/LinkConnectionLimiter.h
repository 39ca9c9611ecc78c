#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// Keeps one link server's connections within bounds, so that idle or slow hosts can neither
// exhaust the program's descriptors and threads nor keep the phone out.
//
// At most Settings::maxConnections connections are open at once. When a new one comes and all
// places are taken, the oldest connection of a host that is not trusted (not the connected
// phone, not the address of a typed connection code) is ended to make room; when every place
// is the phone's, the new connection is refused. A connection of a host that is not trusted is
// ended once it has been open for Settings::strangerLifetime, however busy it is: such a host
// may only introduce itself, which takes one exchange.
//
// Ending a connection shuts its socket down, which wakes the thread reading it; that thread
// still owns the descriptor and closes it after release(). Any thread.
class LinkConnectionLimiter {
public:
    struct Settings {
        int maxConnections;
        std::chrono::milliseconds strangerLifetime;
    };
    using TrustCheck = std::function<bool(const QString& peer)>;

    LinkConnectionLimiter(Settings settings, TrustCheck trusted);
    ~LinkConnectionLimiter();
    LinkConnectionLimiter(const LinkConnectionLimiter&) = delete;
    LinkConnectionLimiter& operator=(const LinkConnectionLimiter&) = delete;

    // Takes a new connection; false when it must be closed at once.
    bool admit(int descriptor, const QString& peer);
    // The connection's thread is done with it; called before the descriptor is closed.
    void release(int descriptor);
    bool isTrusted(const QString& peer) const { return trusted_ && trusted_(peer); }
    // Ends every connection (the server stops); release() still follows for each.
    void endAll();
    // Blocks until every admitted connection has been released.
    void waitUntilEmpty();
    int openCount() const;

private:
    struct Connection {
        QString peer;
        std::chrono::steady_clock::time_point opened;
        bool ended = false;
    };
    void watch();
    static void end(int descriptor, Connection& connection);

    const Settings settings_;
    const TrustCheck trusted_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, Connection> connections_;
    bool stopping_ = false;
    std::thread watchdog_;
};
