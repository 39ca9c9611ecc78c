#include "android/LinkConnection.h"

#include "android/LinkPhoneSession.h"

#include <poll.h>
#include <cerrno>

LinkConnection::LinkConnection(QString peer, int descriptor)
    : peer_(std::move(peer)), descriptor_(descriptor) {}

LinkConnection::~LinkConnection() {
    if (session_) session_->leave();
}

void LinkConnection::join(std::shared_ptr<LinkPhoneSession> session) {
    if (session == session_) return;
    if (session_) session_->leave();
    session_ = std::move(session);
    if (session_) session_->join();
}

short LinkConnection::waitForEvents(int descriptor, short events, std::chrono::milliseconds limit) {
    pollfd watched{descriptor, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, int(limit.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? watched.revents : 0;
}

bool LinkConnection::waitForHangUp(std::chrono::milliseconds limit) const {
    if (descriptor_ < 0) return false;
    // Only the end of the stream is asked for: a message sent ahead stays for its turn. Errors and
    // a connection shut down on this side are reported whatever is asked.
    return (waitForEvents(descriptor_, POLLRDHUP, limit) & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
