#pragma once

#include "android/LinkPortOffset.h"
#include "android/LinkPorts.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>

// The listening sockets of the link's four TCP servers, opened together before any server starts
// and handed to the servers, so that the offset the discovery datagrams announce is one whose
// four ports this program holds: all four or none, never three with the fourth left to whoever
// takes it first. When a port of an offset cannot be opened (another program took it after the
// offset was drawn), the sockets opened for that offset are closed and another offset is drawn
// among the free ones not tried yet, up to kMaxTries offsets in all. A fixed offset
// (PAVRONDEL_PORT_OFFSET) is tried alone.
//
// Not thread-safe: its owner serialises the calls (AndroidThriftController's server lock).
class LinkPortReservation {
public:
    static constexpr int kPorts = 4;
    // A port taken between the look at the free offsets and the opening is rare; several in a
    // row mean the range is crowded, and the window then says that phones cannot connect.
    static constexpr int kMaxTries = 5;

    // How listening sockets are opened and closed: the system's, or a test's that fails chosen
    // ports. open gives a listening descriptor or -1.
    struct Sockets {
        std::function<int(const QString& address, int port)> open;
        std::function<void(int descriptor)> close;
    };
    // Bound and listened on as LinkListener::listenOn does; a port that cannot be opened is
    // named on standard output.
    static Sockets systemSockets();

    explicit LinkPortReservation(Sockets sockets = systemSockets());
    // Closes the sockets no server took.
    ~LinkPortReservation();
    LinkPortReservation(const LinkPortReservation&) = delete;
    LinkPortReservation& operator=(const LinkPortReservation&) = delete;

    // Gives up what was held, then opens the four ports of `first` (the fixed offset when the
    // ports have one) on the link's address, and of further offsets as above (isFree says which
    // are free now). True when four are held.
    bool reserve(const LinkPorts& ports, quint8 first, const LinkPortOffset::PortFree& isFree);
    // Whether the last reserve() holds four ports (release() ends that).
    bool held() const { return held_; }
    // The offset held, or the one tried last when none is.
    quint8 offset() const { return offset_; }
    // The ports of offset() that could not be opened; empty when four are held.
    const QList<int>& unopened() const { return unopened_; }
    // Hands over the socket of port base + offset() + index, which the caller owns from now on;
    // -1 when none is held or it was handed over already.
    int take(int index);
    // Closes the sockets no server took; nothing is held after.
    void release();

private:
    // Opens the four ports of offset_; on any failure closes those opened. Every port is tried,
    // so that all that could not be opened are known.
    bool openAll(const LinkPorts& ports);
    void closeAll();

    Sockets sockets_;
    std::array<int, kPorts> descriptors_{-1, -1, -1, -1};
    bool held_ = false;
    quint8 offset_ = 0;
    QList<int> unopened_;
};
