// The link's four listening sockets are opened together: all four of one offset or none, and a
// port taken after the draw moves the link to another free offset.
#include "android/LinkPortReservation.h"

#include <gtest/gtest.h>

#include <QList>
#include <QSet>

#include <functional>
#include <map>
#include <optional>

namespace {

constexpr int kBase = 41000;

// Sockets that are only numbers: the test sees which are open, which offsets were tried (the
// four ports of an offset are opened together) and refuses the ports it is told are taken.
struct CountedSockets {
    std::function<bool(int relativePort)> taken;
    std::map<int, int> open;  // descriptor -> port
    QList<int> tried;         // the offsets, in the order they were tried
    int opened = 0;
    int wrongCloses = 0;
    int next = 100;

    LinkPortReservation::Sockets sockets() {
        return {[this](const QString&, int port) {
                    if (opened++ % LinkPortReservation::kPorts == 0) tried << port - kBase;
                    if (taken(port - kBase)) return -1;
                    open[next] = port;
                    return next++;
                },
                [this](int descriptor) {
                    if (open.erase(descriptor) != 1) ++wrongCloses;
                }};
    }
    QList<int> openPorts() const {
        QList<int> ports;
        for (const auto& [descriptor, port] : open) ports << port;
        return ports;
    }
};

// Ports base + 4k + 1: every offset has exactly one of them among its four.
bool fourKPlusOne(int relativePort) { return relativePort % 4 == 1; }

QList<int> portsOf(int offset) {
    return {kBase + offset, kBase + offset + 1, kBase + offset + 2, kBase + offset + 3};
}

}  // namespace

TEST(LinkPortReservation, HoldsFourPortsOfOneOffsetOrNone) {
    const auto allFree = [](int) { return true; };
    const auto nothingFree = [](int) { return false; };
    // Only offsets 40, 80 and 120 have four free ports.
    const auto threeFree = [](int port) {
        const int relative = port - kBase;
        return (relative >= 40 && relative < 44) || (relative >= 80 && relative < 84) ||
               (relative >= 120 && relative < 124);
    };
    const auto only = [](QSet<int> taken) { return [taken](int port) { return taken.contains(port); }; };
    const auto fixed = [](QList<int> ports) { return [ports](int) { return ports; }; };
    const auto none = fixed({});
    // The one port base + 4k + 1 among the offset's four.
    const auto itsFourKPlusOne = [](int offset) { return QList<int>{offset + (5 - offset % 4) % 4}; };
    constexpr int kTries = LinkPortReservation::kMaxTries;
    const struct {
        const char* name;
        std::optional<int> fixedOffset;
        std::function<bool(int)> isFree;
        std::function<bool(int)> taken;
        bool held;
        QSet<int> tries;                // how many offsets may be tried
        QSet<int> triedAmong;           // empty: any
        std::optional<int> heldOffset;  // none: any but the first
        // The ports named as not opened, relative to the base, for the offset tried last.
        std::function<QList<int>(int offset)> unopened;
    } cases[] = {
        // The look for another offset sees the port taken, as the system's does.
        {"a port of the drawn offset taken after the draw", {}, [](int port) { return port != kBase + 42; },
         only({42}), true, {2}, {}, {}, none},
        {"two drawn offsets taken", {}, threeFree, only({41, 83}), true, {2, 3}, {40, 80, 120}, 120, none},
        {"a port of every offset taken", {}, allFree, fourKPlusOne, false, {kTries}, {}, {}, itsFourKPlusOne},
        {"no other free offset to move to", {}, nothingFree, only({42}), false, {1}, {40}, {}, fixed({42})},
        {"a fixed offset is tried alone", 40, allFree, only({40, 42}), false, {1}, {40}, {}, fixed({40, 42})},
        {"a fixed offset whose ports are free", 40, allFree, only({}), true, {1}, {40}, 40, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkPorts ports;
        ports.tcpBase = kBase;
        ports.portOffset = c.fixedOffset;
        CountedSockets counted;
        counted.taken = c.taken;
        int asked = 0;
        const auto isFree = [&](int port) {
            ++asked;
            return c.isFree(port);
        };
        int takenDescriptor = -1;
        {
            LinkPortReservation reservation(counted.sockets());
            EXPECT_EQ(reservation.reserve(ports, 40, isFree), c.held);
            EXPECT_EQ(reservation.held(), c.held);
            ASSERT_FALSE(counted.tried.isEmpty());
            EXPECT_TRUE(c.tries.contains(int(counted.tried.size()))) << counted.tried.size();
            EXPECT_EQ(counted.tried.first(), 40);
            EXPECT_EQ(QSet<int>(counted.tried.cbegin(), counted.tried.cend()).size(), counted.tried.size())
                << "an offset tried twice";
            for (const int offset : counted.tried)
                EXPECT_TRUE(c.triedAmong.isEmpty() || c.triedAmong.contains(offset)) << offset;
            EXPECT_EQ(reservation.offset(), counted.tried.last());
            // A fixed offset needs no look at the others.
            if (c.fixedOffset) {
                EXPECT_EQ(asked, 0);
            }
            QList<int> unopened;
            for (const int port : c.unopened(reservation.offset())) unopened << kBase + port;
            EXPECT_EQ(reservation.unopened(), unopened);
            if (c.held) {
                if (c.heldOffset) {
                    EXPECT_EQ(reservation.offset(), *c.heldOffset);
                } else {
                    EXPECT_NE(reservation.offset(), 40);
                }
                // Exactly the four sockets of the offset held are open: those of the offsets
                // that failed were closed.
                EXPECT_EQ(counted.openPorts(), portsOf(reservation.offset()));
                // Each server's socket is handed over once, its own port's.
                for (int index = 0; index < LinkPortReservation::kPorts; ++index) {
                    const int descriptor = reservation.take(index);
                    ASSERT_EQ(counted.open.count(descriptor), 1u) << index;
                    EXPECT_EQ(counted.open[descriptor], kBase + reservation.offset() + index);
                    EXPECT_EQ(reservation.take(index), -1);
                    // The first stays with its server; the others' servers have ended.
                    if (index == 0) {
                        takenDescriptor = descriptor;
                    } else {
                        counted.open.erase(descriptor);
                    }
                }
            } else {
                // Nothing is held: every socket opened on the way was closed again.
                EXPECT_TRUE(counted.open.empty()) << counted.open.size() << " left open";
                EXPECT_EQ(reservation.take(0), -1);
            }
        }
        // The reservation's end closes only what no server took.
        EXPECT_EQ(counted.open.size(), c.held ? 1u : 0u);
        if (c.held) {
            EXPECT_EQ(counted.open.count(takenDescriptor), 1u);
        }
        EXPECT_EQ(counted.wrongCloses, 0);
    }
}

TEST(LinkPortReservation, ReleaseClosesTheSocketsNoServerTookAndHandsNoMoreOut) {
    LinkPorts ports;
    ports.tcpBase = kBase;
    CountedSockets counted;
    counted.taken = [](int) { return false; };
    LinkPortReservation reservation(counted.sockets());
    ASSERT_TRUE(reservation.reserve(ports, 7, [](int) { return true; }));
    const int first = reservation.take(0);
    reservation.release();
    EXPECT_FALSE(reservation.held());
    EXPECT_EQ(counted.openPorts(), QList<int>{kBase + 7});
    EXPECT_EQ(counted.open.count(first), 1u);
    EXPECT_EQ(reservation.take(1), -1);
    EXPECT_EQ(counted.wrongCloses, 0);
}
