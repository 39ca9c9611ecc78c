#include "android/LinkConnectionLimiter.h"

#include <sys/socket.h>

LinkConnectionLimiter::LinkConnectionLimiter(Settings settings, TrustCheck trusted)
    : settings_(settings), trusted_(std::move(trusted)), watchdog_([this] { watch(); }) {}

LinkConnectionLimiter::~LinkConnectionLimiter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    watchdog_.join();
}

void LinkConnectionLimiter::end(int descriptor, Connection& connection) {
    if (connection.ended) return;
    connection.ended = true;
    ::shutdown(descriptor, SHUT_RDWR);
}

bool LinkConnectionLimiter::admit(int descriptor, const QString& peer) {
    std::lock_guard lock(mutex_);
    int live = 0;
    for (const auto& [fd, connection] : connections_) live += connection.ended ? 0 : 1;
    // Ended connections still hold a descriptor for the moment their thread needs to notice:
    // they count against a second, wider bound.
    if (int(connections_.size()) >= 2 * settings_.maxConnections) return false;
    if (live >= settings_.maxConnections) {
        auto oldest = connections_.end();
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            if (it->second.ended || isTrusted(it->second.peer)) continue;
            if (oldest == connections_.end() || it->second.opened < oldest->second.opened) oldest = it;
        }
        if (oldest == connections_.end()) return false;
        end(oldest->first, oldest->second);
    }
    connections_[descriptor] = Connection{peer, std::chrono::steady_clock::now(), false};
    return true;
}

void LinkConnectionLimiter::release(int descriptor) {
    // Notified under the lock: the server may be destroyed as soon as a waiter sees it empty.
    std::lock_guard lock(mutex_);
    connections_.erase(descriptor);
    changed_.notify_all();
}

void LinkConnectionLimiter::endAll() {
    std::lock_guard lock(mutex_);
    for (auto& [fd, connection] : connections_) end(fd, connection);
}

void LinkConnectionLimiter::waitUntilEmpty() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return connections_.empty(); });
}

int LinkConnectionLimiter::openCount() const {
    std::lock_guard lock(mutex_);
    return int(connections_.size());
}

void LinkConnectionLimiter::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        changed_.wait_for(lock, std::chrono::milliseconds(250));
        const auto now = std::chrono::steady_clock::now();
        for (auto& [fd, connection] : connections_) {
            if (connection.ended || now - connection.opened < settings_.strangerLifetime) continue;
            if (!isTrusted(connection.peer)) end(fd, connection);
        }
    }
}
