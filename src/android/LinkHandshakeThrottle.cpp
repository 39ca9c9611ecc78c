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

std::optional<LinkHandshakeThrottle::Clock::time_point> LinkHandshakeThrottle::bookLocked(
    const QString& host, Pace pace, Clock::time_point now) {
    if (!hosts_.contains(host) && hosts_.size() >= kMaxHosts) forgetIdle(now);
    Host& state = hosts_[host];
    const Clock::time_point own = std::max(now, state.next);
    // A refused handshake counts as a wrong one: a host that floods is paced like one that guesses.
    if (own - now > settings_.maxWait) {
        ++state.wrong;
        return std::nullopt;
    }
    state.next = own + pauseAfter(settings_, state.wrong);
    if (pace == Pace::HostOnly || settings_.crowdInterval <= std::chrono::milliseconds(0)) return own;
    // The crowd's turn is spent whether or not it is used: while handshakes keep coming faster
    // than the crowd's pace, its turns stay beyond reach and none is looked at.
    const Clock::time_point crowd = std::max(now, crowdNext_);
    crowdNext_ = std::min(crowd + settings_.crowdInterval,
                          now + std::max(settings_.crowdBacklog, settings_.crowdInterval));
    if (crowd - now > settings_.maxWait) {
        ++state.wrong;
        return std::nullopt;
    }
    return std::max(own, crowd);
}

std::optional<LinkHandshakeThrottle::Clock::time_point> LinkHandshakeThrottle::book(const QString& host,
                                                                                    Pace pace,
                                                                                    Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return bookLocked(host, pace, now);
}

bool LinkHandshakeThrottle::wait(const QString& host, Pace pace, const PeerGone& gone) {
    // Short enough to notice stop() soon while asking the peer.
    constexpr std::chrono::milliseconds kSlice{200};
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    const Clock::time_point now = Clock::now();
    const auto turn = bookLocked(host, pace, now);
    if (!turn) return false;
    if (*turn > now) {
        // Waiting holds a connection and a thread: a host may not pile them up, nor all hosts.
        if (waitingPerHost_.value(host) >= settings_.maxWaitingPerHost || waiting_ >= settings_.maxWaiting) {
            if (auto it = hosts_.find(host); it != hosts_.end()) ++it->wrong;
            return false;
        }
        ++waitingPerHost_[host];
        ++waiting_;
        bool went = false;
        while (!stopping_ && !went) {
            const auto left = *turn - Clock::now();
            if (left <= Clock::duration::zero()) break;
            const auto slice = std::min(std::chrono::ceil<std::chrono::milliseconds>(left), kSlice);
            if (gone) {
                lock.unlock();
                went = gone(slice);
                lock.lock();
            } else {
                stopped_.wait_for(lock, slice, [this] { return stopping_; });
            }
        }
        --waiting_;
        if (--waitingPerHost_[host] <= 0) waitingPerHost_.remove(host);
        if (stopping_ || went) return false;
    }
    ++letThrough_;
    return true;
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

quint64 LinkHandshakeThrottle::letThrough() const {
    std::lock_guard lock(mutex_);
    return letThrough_;
}

int LinkHandshakeThrottle::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}
