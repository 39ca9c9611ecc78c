#include "android/LinkListener.h"

#include "android/LinkPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

// Connections the system completes while the accept loop is busy: a burst of them must not make
// the phone's connection wait for a resent handshake.
constexpr int kBacklog = 512;

}  // namespace

LinkListener::~LinkListener() {
    stop();
    waitForConnections(Clock::time_point::max());
    std::lock_guard lock(mutex_);
    if (descriptor_ >= 0) ::close(descriptor_);
}

int LinkListener::listenOn(const QString& address, int port, int* error) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(uint16_t(port));
    const QString host = address.isEmpty() ? QStringLiteral("0.0.0.0") : address;
    *error = EINVAL;
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, host.toLatin1().constData(), &where.sin_addr) != 1)
        return -1;
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        *error = errno;
        return -1;
    }
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(descriptor, kBacklog) != 0) {
        *error = errno;
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

bool LinkListener::canOpen(const QString& address, int port) {
    int error = 0;
    const int descriptor = listenOn(address, port, &error);
    if (descriptor < 0) return false;
    // A listening socket that never accepted leaves nothing behind: the port is free at once.
    ::close(descriptor);
    return true;
}

bool LinkListener::adopt(int descriptor) {
    std::lock_guard lock(mutex_);
    if (descriptor < 0) return false;
    if (stopping_.load() || descriptor_ >= 0) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    return true;
}

bool LinkListener::listening() const {
    std::lock_guard lock(mutex_);
    return descriptor_ >= 0 && !stopping_.load();
}

void LinkListener::run(LinkConnectionLimiter& limiter, const Serve& serve) {
    int listening = -1;
    {
        std::lock_guard lock(mutex_);
        listening = descriptor_;
    }
    if (listening < 0) return;
    // Nothing a connection brings may end the loop: an error costs that connection only.
    while (!stopping_.load()) {
        try {
            acceptAll(listening, limiter, serve);
        } catch (...) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::lock_guard lock(mutex_);
    ::close(descriptor_);
    descriptor_ = -1;
}

void LinkListener::acceptAll(int listening, LinkConnectionLimiter& limiter, const Serve& serve) {
    while (!stopping_.load()) {
        joinEnded();
        pollfd waiting{listening, POLLIN, 0};
        if (::poll(&waiting, 1, 200) <= 0) continue;
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        const int connection = ::accept4(listening, reinterpret_cast<sockaddr*>(&from), &fromSize, SOCK_CLOEXEC);
        if (connection < 0) {
            // Out of descriptors or memory: the limiter ends idle connections meanwhile.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        if (from.ss_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
        } else if (from.ss_family == AF_INET6) {
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
        }
        const QString peer = LinkPeer::normalised(QString::fromLatin1(text));
        // Admitted under the lock stop() takes: a connection admitted while the server stops
        // would escape the ending of all connections that follows.
        std::unique_lock lock(mutex_);
        if (stopping_.load() || !limiter.admit(connection, peer)) {
            lock.unlock();
            ::close(connection);
            continue;
        }
        startConnection(connection, peer, limiter, serve);
    }
}

void LinkListener::startConnection(int connection, const QString& peer, LinkConnectionLimiter& limiter,
                                   const Serve& serve) {
    std::lock_guard lock(threadsMutex_);
    const auto entry = threads_.emplace(threads_.end());
    try {
        // The entry is marked under the lock, and only joined after: it outlives its thread.
        entry->thread = std::thread([this, entry, serve, connection, peer] {
            serve(connection, peer);
            std::lock_guard ended(threadsMutex_);
            entry->ended = true;
            threadEnded_.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had: this connection is dropped, the server goes on.
        threads_.erase(entry);
        limiter.release(connection);
        ::close(connection);
    }
}

void LinkListener::joinEnded() {
    std::list<ConnectionThread> ended;
    {
        std::lock_guard lock(threadsMutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            const auto next = std::next(it);
            if (it->ended) ended.splice(ended.end(), threads_, it);
            it = next;
        }
    }
    for (ConnectionThread& thread : ended) thread.thread.join();
}

bool LinkListener::waitForConnections(Clock::time_point deadline) {
    {
        std::unique_lock lock(threadsMutex_);
        const auto allEnded = [this] {
            return std::all_of(threads_.begin(), threads_.end(),
                               [](const auto& thread) { return thread.ended; });
        };
        if (deadline == Clock::time_point::max()) {
            threadEnded_.wait(lock, allEnded);
        } else if (!threadEnded_.wait_until(lock, deadline, allEnded)) {
            return false;
        }
    }
    joinEnded();
    return true;
}

void LinkListener::stop() {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
}
