#include "android/LinkHandshakeThrottle.h"

#include <algorithm>

LinkHandshakeThrottle::LinkHandshakeThrottle(Settings settings) : settings_(settings) {}

void LinkHandshakeThrottle::setSettings(Settings settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

std::chrono::milliseconds LinkHandshakeThrottle::pauseAfter(const Settings& settings, int wrong) {
    const auto grown = settings.interval + settings.penalty * std::max(0, wrong);
    return std::min(std::max(grown, settings.interval), std::max(settings.maxInterval, settings.interval));
}

void LinkHandshakeThrottle::forgetIdle(Clock::time_point now) {
    for (auto it = hosts_.begin(); it != hosts_.end();) {
        // A host whose pause is over and that made no wrong guess has nothing to remember.
        if (it->next <= now && it->wrong == 0) {
            it = hosts_.erase(it);
        } else {
            ++it;
        }
    }
    // A flood of addresses: the oldest turns go first rather than the memory growing.
    while (hosts_.size() >= kMaxHosts) {
        auto oldest = hosts_.begin();
        for (auto it = hosts_.begin(); it != hosts_.end(); ++it) {
            if (it->next < oldest->next) oldest = it;
        }
        hosts_.erase(oldest);
    }
}

std::optional<LinkHandshakeThrottle::Clock::time_point> LinkHandshakeThrottle::book(const QString& host,
                                                                                    Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!hosts_.contains(host) && hosts_.size() >= kMaxHosts) forgetIdle(now);
    Host& state = hosts_[host];
    const Clock::time_point turn = std::max(now, state.next);
    if (turn - now > settings_.maxWait) return std::nullopt;
    state.next = turn + pauseAfter(settings_, state.wrong);
    return turn;
}

bool LinkHandshakeThrottle::wait(const QString& host) {
    const auto turn = book(host, Clock::now());
    if (!turn) return false;
    std::unique_lock lock(mutex_);
    stopped_.wait_until(lock, *turn, [this] { return stopping_; });
    return !stopping_;
}

void LinkHandshakeThrottle::report(const QString& host, bool accepted, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(host);
    if (it == hosts_.end()) return;
    if (accepted) {
        it->wrong = 0;
    } else {
        ++it->wrong;
        // The pause grows from this handshake on, not only from the one after the next.
        it->next = std::max(it->next, now + pauseAfter(settings_, it->wrong));
    }
}

void LinkHandshakeThrottle::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stopped_.notify_all();
}
