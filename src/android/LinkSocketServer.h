#pragma once

#include "android/LinkServerState.h"

#include <thrift/TProcessor.h>
#include <thrift/protocol/TProtocol.h>

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace apache::thrift::server {
class TThreadedServer;
}

// One of the link's plain socket servers: unframed Thrift messages directly on each TCP
// connection, one thread per connection, the connection's messages one after the other. A
// message that cannot be decoded closes its connection without an answer (the runtime logs it).
class LinkSocketServer {
public:
    LinkSocketServer(const QString& address, int port, std::shared_ptr<apache::thrift::TProcessor> processor,
                     std::shared_ptr<apache::thrift::protocol::TProtocolFactory> protocolFactory);
    ~LinkSocketServer();

    // Starts serving on a thread of its own and returns at once. A port that cannot be bound
    // makes the state Failed and nothing else.
    void start();
    // Stops accepting, ends the open connections and waits for the serving thread.
    void stop();

    LinkServerState state() const { return state_.load(); }

private:
    std::shared_ptr<apache::thrift::server::TThreadedServer> server_;
    std::atomic<LinkServerState> state_{LinkServerState::NotStarted};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
