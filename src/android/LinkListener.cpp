#include "android/LinkListener.h"

#include "android/LinkPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace {

// Connections the system completes while the accept loop is busy: a burst of them must not make
// the phone's connection wait for a resent handshake.
constexpr int kBacklog = 512;

}  // namespace

LinkListener::~LinkListener() {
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

bool LinkListener::open(const QString& address, int port) {
    std::lock_guard lock(mutex_);
    if (stopping_.load() || descriptor_ >= 0) return false;
    int error = 0;
    const int descriptor = listenOn(address, port, &error);
    if (descriptor < 0) {
        std::printf("Error: port %d: %s\n", port, std::strerror(error));
        std::fflush(stdout);
        return false;
    }
    descriptor_ = descriptor;
    return true;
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
        if (stopping_.load() || !limiter.admit(connection, peer)) {
            ::close(connection);
            continue;
        }
        try {
            std::thread([serve, connection, peer] { serve(connection, peer); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: this connection is dropped, the server goes on.
            limiter.release(connection);
            ::close(connection);
        }
    }
}

void LinkListener::stop() {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
}
