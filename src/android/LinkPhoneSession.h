#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

// The trust of the phone whose handshake was accepted: its identity and address, and how many
// of its connections are open. The trust holds while the session has not ended (Offline, the
// end of a transfer, another phone taking over) and while at least one of its connections is
// open or the last one closed less than a grace ago: a phone may open a fresh connection per
// HTTP request, or move from one server to another, without shaking hands again. Any thread.
class LinkPhoneSession {
public:
    using Clock = std::chrono::steady_clock;
    // The time the session measures its connections by (the steady clock when empty).
    using Now = std::function<Clock::time_point()>;

    LinkPhoneSession(QString identity, QString address, Now now = {});

    const QString& identity() const { return identity_; }
    const QString& address() const { return address_; }

    // A connection of the phone opens or closes.
    void join();
    void leave();
    void end();
    bool alive(Clock::time_point now, std::chrono::milliseconds grace) const;

private:
    const QString identity_;
    const QString address_;
    const Now now_;
    mutable std::mutex mutex_;
    int open_ = 0;
    Clock::time_point lastClosed_;
    bool ended_ = false;
};
