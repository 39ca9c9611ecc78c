#pragma once

#include "android/LinkConnectionLimiter.h"
#include "android/LinkListener.h"
#include "android/LinkPeerMemory.h"
#include "android/LinkServerState.h"

#include <thrift/TProcessor.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class LinkHttpEngine;

// The link's HTTP server: one route, POST "/" + path, each request body one complete Thrift
// message of the server's protocol. The reply is status 200 with Content-Type
// "application/x-thrift" and exactly the bytes the processor wrote (none for a one-way call);
// a message that cannot be decoded, or any other failure, is status 400 without a body. No state
// is kept per connection.
//
// Slow and idle clients are timed out and connections are bounded (LinkConnectionLimiter), so
// that they cannot hold the workers the phone needs: each connection has a thread of its own.
// With a peer memory, the request bodies of all connections of one peer are bounded together
// while they are read and handled (LinkPeerMemory).
class THttpServer {
public:
    enum class Protocol { Binary, Compact };

    // The largest request body taken from the phone: the largest Thrift message of the link.
    static constexpr std::size_t kMaxBodySize = 128u * 1024u * 1024u;
    // What a host that is not the phone may send on one connection: a few handshakes.
    static constexpr std::size_t kStrangerBytes = 256 * 1024;
    static constexpr int kMaxConnections = 64;
    static constexpr std::chrono::seconds kStrangerLifetime{30};
    // Silence within a request (headers or body) that ends the connection.
    static constexpr std::chrono::seconds kReadTimeout{30};
    // Silence between two requests of one connection that ends it.
    static constexpr std::chrono::seconds kKeepAliveTimeout{5};
    static constexpr int kKeepAliveMaxRequests = 100;

    // `listening` is the server's listening socket, opened by the link with the other three
    // (LinkPortReservation); the server owns it. Without one (-1) the server never listens.
    THttpServer(int listening, const QString& path, std::shared_ptr<apache::thrift::TProcessor> processor,
                Protocol protocol, LinkConnectionLimiter::TrustCheck trusted = {},
                LinkConnectionLimiter::TrustCheck phoneAddress = {}, LinkPeerMemory* memory = nullptr);
    ~THttpServer();

    // Serves on the calling thread: blocks while the server runs. Returns false when the server
    // could not start (no listening socket, or stopped before), true after stop(), with the
    // connections ended but their threads perhaps still finishing (waitStopped).
    bool serve();
    // Ends serve() and every open connection and returns at once; may be called from any thread,
    // also before serve() has begun.
    void stop();
    // After stop(): waits for the connections' threads until `deadline` at most; false when one
    // still runs then. The destructor waits for them without a bound.
    bool waitStopped(LinkListener::Clock::time_point deadline);

    LinkServerState state() const { return state_.load(); }
    int openConnections() const { return limiter_.openCount(); }

    // One request body through the processor: the status and the reply body. The address is
    // the caller's, made LinkPeer::current() for the call.
    struct Answer {
        int status = 400;
        std::string body;
    };
    Answer handle(const std::string& requestBody, const QString& remoteAddress) const;

private:
    void serveConnection(int descriptor, const QString& peer);

    std::unique_ptr<LinkHttpEngine> engine_;
    std::shared_ptr<apache::thrift::TProcessor> processor_;
    LinkPeerMemory* memory_;
    Protocol protocol_;
    LinkConnectionLimiter limiter_;
    LinkListener listener_;
    std::atomic<LinkServerState> state_{LinkServerState::NotStarted};
};
