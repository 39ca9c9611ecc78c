#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// Paces the handshakes of each host, so that phone identities cannot be guessed quickly: the
// handshakes of one host take turns at least Settings::interval apart, and each wrong one in a
// row (an identity the user has not accepted) adds Settings::penalty to the pause before the
// next, up to Settings::maxInterval. An accepted handshake starts the host afresh. A handshake
// whose turn is further than Settings::maxWait away is refused without being looked at.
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
    };
    // Four a second at most; 300 wrong handshakes in a row take over eight minutes.
    static constexpr Settings kDefaults{std::chrono::milliseconds(250), std::chrono::milliseconds(25),
                                        std::chrono::milliseconds(2000), std::chrono::milliseconds(10000)};
    // Hosts remembered at once; beyond this the hosts whose pause is over are forgotten.
    static constexpr int kMaxHosts = 4096;

    explicit LinkHandshakeThrottle(Settings settings = kDefaults);

    void setSettings(Settings settings);
    // The pause before the next handshake of a host after `wrong` wrong ones in a row.
    static std::chrono::milliseconds pauseAfter(const Settings& settings, int wrong);

    // Books the host's next turn at or after `now`: the time it may go on, or nothing when the
    // turn is too far away (the handshake is refused unread).
    std::optional<Clock::time_point> book(const QString& host, Clock::time_point now);
    // Books a turn and waits for it (woken early by stop()); false when refused or stopped.
    bool wait(const QString& host);
    // What the handshake came to, known at `now`.
    void report(const QString& host, bool accepted, Clock::time_point now = Clock::now());
    // Wakes every waiting handshake; later ones are refused (the servers stop).
    void stop();

private:
    struct Host {
        Clock::time_point next;
        int wrong = 0;
    };
    void forgetIdle(Clock::time_point now);

    Settings settings_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    QHash<QString, Host> hosts_;
};
