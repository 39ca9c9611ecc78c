#pragma once

#include "android/LinkConnectionLimiter.h"
#include "android/LinkListener.h"
#include "android/LinkPeerMemory.h"
#include "android/LinkServerState.h"

#include <thrift/TProcessor.h>
#include <thrift/protocol/TProtocol.h>

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// One of the link's plain socket servers: unframed Thrift messages directly on each TCP
// connection, one thread per connection, the connection's messages one after the other, with
// the connection's remote address as LinkPeer::current(). A message that cannot be decoded, or a
// refused call, closes its connection. With a peer memory, what all connections of one peer hold
// while their messages are read and handled is bounded together (LinkPeerMemory).
//
// The server never ends by itself once it listens: a failed accept (no descriptor left, an
// aborted connection) is waited out and accepting goes on. Connections are bounded by a
// LinkConnectionLimiter, and a connection that sends nothing for kIdleTimeout is closed.
class LinkSocketServer {
public:
    // Connections open at once: the phone needs one or two; far below the usual 1,024
    // descriptors even for all four servers together.
    static constexpr int kMaxConnections = 64;
    // A host that is not the phone may only introduce itself.
    static constexpr std::chrono::seconds kStrangerLifetime{30};
    // The phone may pause between calls while it prepares data, but not for ever.
    static constexpr std::chrono::minutes kIdleTimeout{10};

    // `listening` is the server's listening socket, opened by the link with the other three
    // (LinkPortReservation); the server owns it. Without one (-1) the server never listens.
    LinkSocketServer(int listening, std::shared_ptr<apache::thrift::TProcessor> processor,
                     std::shared_ptr<apache::thrift::protocol::TProtocolFactory> protocolFactory,
                     LinkConnectionLimiter::TrustCheck trusted = {},
                     LinkConnectionLimiter::TrustCheck phoneAddress = {}, LinkPeerMemory* memory = nullptr);
    ~LinkSocketServer();

    // Starts serving on a thread of its own and returns at once. Without a listening socket (or
    // once stopped) the state becomes Failed and nothing else: the server opens no port itself.
    void start();
    // Stops accepting, ends the open connections and waits for their threads.
    void stop();
    // The same in two halves, so that several servers end together: beginStop() returns at
    // once; waitStopped() waits for the threads, until `deadline` at most, and is false when a
    // connection's thread still runs then.
    void beginStop();
    bool waitStopped(LinkListener::Clock::time_point deadline);

    LinkServerState state() const { return state_.load(); }
    int openConnections() const { return limiter_.openCount(); }

private:
    void serveConnection(int descriptor, const QString& peer);

    std::shared_ptr<apache::thrift::TProcessor> processor_;
    std::shared_ptr<apache::thrift::protocol::TProtocolFactory> protocolFactory_;
    LinkPeerMemory* memory_;
    LinkConnectionLimiter limiter_;
    std::atomic<LinkServerState> state_{LinkServerState::NotStarted};
    LinkListener listener_;
    std::thread thread_;
};
