#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// Paces handshakes before anything of them is looked at, so that phone identities cannot be
// guessed quickly, neither from one host nor from many.
//
// Each host on its own: its handshakes take turns at least Settings::interval apart, and each
// wrong one in a row (an identity the user has not accepted, or a handshake refused unread) adds
// Settings::penalty to the pause before the next, up to Settings::maxInterval. An accepted
// handshake starts the host afresh.
//
// All hosts together: a handshake paced WithCrowd also takes a turn of the crowd, whose turns are
// Settings::crowdInterval apart whatever the number of hosts. Every such handshake takes one,
// also one that is then refused, so a flood of handshakes keeps the crowd's turns out of reach
// (they run up to Settings::crowdBacklog ahead) until it has stopped. The accepted phone at its
// known address is paced HostOnly and never waits for the crowd.
//
// A handshake is refused without being looked at when its turn is further than Settings::maxWait
// away, or when it would wait while its host already has Settings::maxWaitingPerHost handshakes
// waiting, or all hosts Settings::maxWaiting. A waiting handshake ends as soon as its peer goes.
//
// A phone shakes hands once per transfer and never waits; a phone retrying while its user
// answers the new-device alert waits a little longer each time. Any thread.
class LinkHandshakeThrottle {
public:
    using Clock = std::chrono::steady_clock;
    struct Settings {
        std::chrono::milliseconds interval;
        std::chrono::milliseconds penalty;
        std::chrono::milliseconds maxInterval;
        std::chrono::milliseconds maxWait;
        // Zero: hosts are paced on their own only. A backlog shorter than maxWait would let a
        // flood's handshakes wait for the turns that come free instead of being refused.
        std::chrono::milliseconds crowdInterval{0};
        std::chrono::milliseconds crowdBacklog{0};
        int maxWaitingPerHost = 2;
        int maxWaiting = 16;
    };
    // One host: four a second at most, 300 wrong handshakes in a row take over eight minutes.
    // All hosts together: two a second at most, 300 handshakes take two and a half minutes; a
    // flood's last turn is at most half a minute away, after which hosts are heard again.
    static constexpr Settings kDefaults{.interval = std::chrono::milliseconds(250),
                                        .penalty = std::chrono::milliseconds(25),
                                        .maxInterval = std::chrono::milliseconds(2000),
                                        .maxWait = std::chrono::milliseconds(10000),
                                        .crowdInterval = std::chrono::milliseconds(500),
                                        .crowdBacklog = std::chrono::milliseconds(30000),
                                        .maxWaitingPerHost = 2,
                                        .maxWaiting = 16};
    // Hosts remembered at once; beyond this the hosts whose pause is over are forgotten.
    static constexpr int kMaxHosts = 4096;

    enum class Pace { HostOnly, WithCrowd };
    // Waits up to the given time for the handshake's peer to go; true when it went.
    using PeerGone = std::function<bool(std::chrono::milliseconds)>;

    explicit LinkHandshakeThrottle(Settings settings = kDefaults);

    void setSettings(Settings settings);
    // The pause before the next handshake of a host after `wrong` wrong ones in a row.
    static std::chrono::milliseconds pauseAfter(const Settings& settings, int wrong);

    // Books the handshake's turns at or after `now`: the time it may go on, or nothing when the
    // turn is too far away (the handshake is refused unread).
    std::optional<Clock::time_point> book(const QString& host, Pace pace, Clock::time_point now);
    // Books a turn and waits for it, within the caps of waiting handshakes; false when refused,
    // when the peer went meanwhile (asked through `gone` when given) or when stopped.
    bool wait(const QString& host, Pace pace, const PeerGone& gone = {});
    // What the handshake came to, known at `now`.
    void report(const QString& host, bool accepted, Clock::time_point now = Clock::now());
    // Wakes every waiting handshake; later ones are refused (the servers stop).
    void stop();

    // Handshakes let through to be looked at, and those waiting now.
    quint64 letThrough() const;
    int waiting() const;

private:
    struct Host {
        Clock::time_point next;
        int wrong = 0;
    };
    void forgetIdle(Clock::time_point now);
    std::optional<Clock::time_point> bookLocked(const QString& host, Pace pace, Clock::time_point now);

    Settings settings_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    QHash<QString, Host> hosts_;
    Clock::time_point crowdNext_;
    QHash<QString, int> waitingPerHost_;
    int waiting_ = 0;
    quint64 letThrough_ = 0;
};
