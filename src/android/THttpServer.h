#pragma once

#include "android/LinkServerState.h"

#include <thrift/TProcessor.h>

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

// The link's HTTP server: one route, POST "/" + path, each request body one complete Thrift
// message of the server's protocol. The reply is status 200 with Content-Type
// "application/x-thrift" and exactly the bytes the processor wrote (none for a one-way call);
// a message that cannot be decoded, or any other failure, is status 400 without a body. No state
// is kept per connection.
class THttpServer {
public:
    enum class Protocol { Binary, Compact };

    // The largest request body taken, the same as the largest Thrift message of the link.
    static constexpr std::size_t kMaxBodySize = 1024u * 1024u * 1024u;

    // Without an address the server listens on every IPv4 address.
    THttpServer(const std::optional<QString>& address, const QString& path, int port,
                std::shared_ptr<apache::thrift::TProcessor> processor, Protocol protocol);
    ~THttpServer();

    // Serves on the calling thread: blocks while the server runs. Returns false when the server
    // could not start (a taken port), true after stop().
    bool serve();
    // Ends serve(); may be called from any thread, also before serve() has bound its port.
    void stop();

    LinkServerState state() const { return state_.load(); }

    // One request body through the processor: the status and the reply body. The address is
    // the caller's, made LinkPeer::current() for the call.
    struct Answer {
        int status = 400;
        std::string body;
    };
    Answer handle(const std::string& requestBody, const QString& remoteAddress) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::shared_ptr<apache::thrift::TProcessor> processor_;
    Protocol protocol_;
    std::string address_;
    int port_;
    std::atomic<LinkServerState> state_{LinkServerState::NotStarted};
    std::atomic<bool> stopping_{false};
    std::mutex startMutex_;
};
