/*
 * Keeps one server's connections in bounds under one mutex. admit() finds a connection a place,
 * ending a stranger's oldest one when all are taken. end() shuts a socket down and moves it from
 * connections_ to ending_, and release() forgets it once its thread is done. A watchdog thread,
 * started in the constructor, ends untrusted connections by age.
 */
#include "android/LinkConnectionLimiter.h"

#include <QHash>

#include <sys/socket.h>

LinkConnectionLimiter::LinkConnectionLimiter(Settings settings, TrustCheck trusted, TrustCheck phoneAddress)
    : settings_(settings),
      trusted_(std::move(trusted)),
      phoneAddress_(std::move(phoneAddress)),
      watchdog_([this] { watch(); }) {}

LinkConnectionLimiter::~LinkConnectionLimiter() { stopWatching(); }

void LinkConnectionLimiter::stopWatching() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the watchdog cannot miss it between checking the flag and going to
        // sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
}

// Returns the next iterator, so callers can end connections while walking the map; the descriptor
// stays open for its thread to close.
std::map<int, LinkConnectionLimiter::Connection>::iterator LinkConnectionLimiter::end(
    std::map<int, Connection>::iterator connection, bool stranger) {
    ::shutdown(connection->first, SHUT_RDWR);
    ending_[connection->first] = stranger;
    return connections_.erase(connection);
}

bool LinkConnectionLimiter::admit(int descriptor, const QString& peer) {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    // Asked once per host: a pile-up brings many connections of few hosts.
    QHash<QString, bool> phone;
    const auto isPhone = [&](const QString& host) {
        auto known = phone.constFind(host);
        if (known == phone.constEnd()) known = phone.insert(host, isPhoneAddress(host));
        return known.value();
    };
    if (!isPhone(peer)) {
        int strangersEnding = 0;
        for (const auto& [fd, stranger] : ending_) strangersEnding += stranger ? 1 : 0;
        // Ended connections hold a descriptor for the moment their thread needs to notice: a
        // stranger's new one waits for them, the phone's never does.
        if (int(connections_.size()) + strangersEnding >= 2 * settings_.maxConnections) return false;
    }
    if (int(connections_.size()) >= settings_.maxConnections) {
        auto oldest = connections_.end();
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            if (isPhone(it->second.peer)) continue;
            if (oldest == connections_.end() || it->second.opened < oldest->second.opened) oldest = it;
        }
        // Every place is the phone's: the new connection is refused, whoever it comes from.
        if (oldest == connections_.end()) return false;
        end(oldest, true);
    }
    connections_[descriptor] = Connection{peer, std::chrono::steady_clock::now()};
    return true;
}

void LinkConnectionLimiter::release(int descriptor) {
    std::lock_guard lock(mutex_);
    connections_.erase(descriptor);
    ending_.erase(descriptor);
}

void LinkConnectionLimiter::endAll() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    for (auto it = connections_.begin(); it != connections_.end();)
        it = end(it, !isPhoneAddress(it->second.peer));
}

int LinkConnectionLimiter::openCount() const {
    std::lock_guard lock(mutex_);
    return int(connections_.size() + ending_.size());
}

void LinkConnectionLimiter::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Wakes every 250 ms or when stopWatching() notifies; an early wake only scans sooner.
        changed_.wait_for(lock, std::chrono::milliseconds(250));
        const auto now = std::chrono::steady_clock::now();
        for (auto it = connections_.begin(); it != connections_.end();) {
            // Trusted hosts never expire; a phone address that is not trusted expires but is not
            // counted as a stranger's.
            const bool expired = now - it->second.opened >= settings_.strangerLifetime;
            it = expired && !isTrusted(it->second.peer) ? end(it, !isPhoneAddress(it->second.peer))
                                                        : std::next(it);
        }
    }
}
