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
// places are taken, the oldest connection of a stranger (a host at none of the phone's addresses,
// below) is ended to make room; when every place is the phone's, the new connection is refused.
// The phone's addresses are the trusted ones (the connected phone's, a typed connection code's)
// and the address where the accepted phone last shook hands, from which it comes back for its
// next transfer: strangers' connections never make the limiter refuse or end one of theirs. A
// connection of a host that is not trusted is ended once it has been open for
// Settings::strangerLifetime, however busy it is: such a host may only introduce itself, which
// takes one exchange.
//
// Ending a connection shuts its socket down, which wakes the thread serving it, and frees its
// place at once; that thread still owns the descriptor and closes it after release(). Until then
// the ended connections of strangers count against a wider bound of 2 * maxConnections, which
// holds strangers' new connections back but never the phone's. Any thread.
class LinkConnectionLimiter {
public:
    struct Settings {
        int maxConnections;
        std::chrono::milliseconds strangerLifetime;
    };
    using TrustCheck = std::function<bool(const QString& peer)>;

    // Without `phoneAddress`, the trusted hosts are the phone's only addresses.
    LinkConnectionLimiter(Settings settings, TrustCheck trusted, TrustCheck phoneAddress = {});
    ~LinkConnectionLimiter();
    LinkConnectionLimiter(const LinkConnectionLimiter&) = delete;
    LinkConnectionLimiter& operator=(const LinkConnectionLimiter&) = delete;

    // Takes a new connection; false when it must be closed at once.
    bool admit(int descriptor, const QString& peer);
    // The connection's thread is done with it; called before the descriptor is closed.
    void release(int descriptor);
    bool isTrusted(const QString& peer) const { return trusted_ && trusted_(peer); }
    bool isPhoneAddress(const QString& peer) const {
        return phoneAddress_ ? phoneAddress_(peer) : isTrusted(peer);
    }
    // Ends every connection (the server stops) and admits none after; release() still follows
    // for each.
    void endAll();
    // Ends and joins the thread that ends strangers' connections by age (the server has
    // stopped); the destructor does so too.
    void stopWatching();
    // Connections holding a descriptor: those in their places and those ended but not released.
    int openCount() const;

private:
    struct Connection {
        QString peer;
        std::chrono::steady_clock::time_point opened;
    };
    void watch();
    // Shuts the connection down and moves it out of its place.
    std::map<int, Connection>::iterator end(std::map<int, Connection>::iterator connection, bool stranger);

    const Settings settings_;
    const TrustCheck trusted_;
    const TrustCheck phoneAddress_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Connections in their places, and ended ones whose thread has not released them (by
    // descriptor, with whether they were a stranger's).
    std::map<int, Connection> connections_;
    std::map<int, bool> ending_;
    bool ended_ = false;
    bool stopping_ = false;
    std::thread watchdog_;
};
