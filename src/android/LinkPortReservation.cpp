/*
 * Opens the four listening sockets of one offset at a time through the injected Sockets and keeps
 * them only when all four open. reserve moves on to offsets from LinkPortOffset::another until
 * kMaxTries have been tried. take hands each descriptor over once, and a slot holds -1 whenever no
 * socket is held there.
 */
#include "android/LinkPortReservation.h"

#include "android/LinkListener.h"

#include <QSet>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

LinkPortReservation::Sockets LinkPortReservation::systemSockets() {
    // On failure the port and the errno text are printed, and -1 is returned so openAll counts the
    // port as unopened.
    return {[](const QString& address, int port) {
                int error = 0;
                const int descriptor = LinkListener::listenOn(address, port, &error);
                if (descriptor < 0) {
                    std::printf("Error: port %d: %s\n", port, std::strerror(error));
                    std::fflush(stdout);
                }
                return descriptor;
            },
            [](int descriptor) { ::close(descriptor); }};
}

LinkPortReservation::LinkPortReservation(Sockets sockets) : sockets_(std::move(sockets)) {}

LinkPortReservation::~LinkPortReservation() { release(); }

bool LinkPortReservation::reserve(const LinkPorts& ports, quint8 first,
                                  const LinkPortOffset::PortFree& isFree) {
    // Closes whatever an earlier reserve still held, so every slot starts at -1.
    release();
    QSet<quint8> tried;
    std::optional<quint8> next = ports.portOffset ? quint8(*ports.portOffset) : first;
    while (next) {
        // offset_ is set before opening, so after a failure offset() and unopened() describe the
        // last try.
        offset_ = *next;
        tried << offset_;
        if (openAll(ports)) {
            held_ = true;
            return true;
        }
        // The test's or the user's own offset: another would not be where they look.
        if (ports.portOffset || tried.size() >= kMaxTries) break;
        // tried holds every offset opened so far, so none is drawn twice; when none is left, next
        // is empty and the loop ends.
        next = LinkPortOffset::another(ports.tcpBase, isFree, tried);
    }
    return false;
}

bool LinkPortReservation::openAll(const LinkPorts& ports) {
    unopened_.clear();
    for (int index = 0; index < kPorts; ++index) {
        const int port = ports.tcpBase + offset_ + index;
        descriptors_[size_t(index)] = sockets_.open(ports.listenAddress, port);
        if (descriptors_[size_t(index)] < 0) unopened_ << port;
    }
    if (unopened_.isEmpty()) return true;
    closeAll();
    return false;
}

int LinkPortReservation::take(int index) {
    // Before a successful reserve, or after release, nothing is handed out.
    if (!held_ || index < 0 || index >= kPorts) return -1;
    // The slot is left at -1, so closeAll and the destructor skip a socket a server took.
    return std::exchange(descriptors_[size_t(index)], -1);
}

void LinkPortReservation::release() {
    closeAll();
    held_ = false;
}

void LinkPortReservation::closeAll() {
    // Every slot is reset to -1, so a second call closes nothing.
    for (int& descriptor : descriptors_) {
        if (descriptor >= 0) sockets_.close(std::exchange(descriptor, -1));
    }
}
