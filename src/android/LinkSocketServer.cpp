#include "android/LinkSocketServer.h"

#include "android/LinkBoundedProtocol.h"
#include "android/LinkPeer.h"
#include "android/ThriftLinkConfiguration.h"

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>


using namespace apache::thrift;

LinkSocketServer::LinkSocketServer(int listening, std::shared_ptr<TProcessor> processor,
                                   std::shared_ptr<protocol::TProtocolFactory> protocolFactory,
                                   LinkConnectionLimiter::TrustCheck trusted,
                                   LinkConnectionLimiter::TrustCheck phoneAddress, LinkPeerMemory* memory)
    : processor_(std::move(processor)),
      protocolFactory_(std::move(protocolFactory)),
      memory_(memory),
      limiter_({kMaxConnections, kStrangerLifetime}, std::move(trusted), std::move(phoneAddress)) {
    listener_.adopt(listening);
}

LinkSocketServer::~LinkSocketServer() { stop(); }

void LinkSocketServer::start() {
    if (thread_.joinable()) return;
    if (!listener_.listening()) {
        state_.store(LinkServerState::Failed);
        return;
    }
    state_.store(LinkServerState::Listening);
    thread_ = std::thread([this] {
        listener_.run(limiter_, [this](int descriptor, const QString& peer) { serveConnection(descriptor, peer); });
        state_.store(LinkServerState::Stopped);
    });
}

void LinkSocketServer::serveConnection(int descriptor, const QString& peer) {
    auto socket = std::make_shared<transport::TSocket>(descriptor, ThriftLinkConfiguration::shared());
    socket->setRecvTimeout(int(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleTimeout).count()));
    // Reads of 64 KiB: the runtime's 512 bytes cost a system call per half kilobyte of a file.
    auto buffered =
        std::make_shared<transport::TBufferedTransport>(socket, 64 * 1024, ThriftLinkConfiguration::shared());
    auto input = protocolFactory_->getProtocol(buffered);
    auto output = protocolFactory_->getProtocol(buffered);
    {
        LinkPeer::Scope scope(peer, descriptor);
        if (auto* budget = dynamic_cast<LinkMessageBudget*>(input.get()))
            budget->attachPeerMemory(memory_, LinkPeer::current());
        try {
            // A closed connection, a message that cannot be decoded or a refused call ends it.
            while (!listener_.stopping() && buffered->peek()) {
                if (!processor_->process(input, output, nullptr)) break;
            }
        } catch (...) {
        }
    }
    // The connection's end is known to its phone's session (the scope's end) before it stops
    // counting as open: whoever sees the open connections at none sees the session's too.
    // The limiter forgets the descriptor before it is closed, so it never shuts down another
    // connection that gets the same number.
    limiter_.release(descriptor);
    try {
        socket->close();
    } catch (...) {
    }
}

void LinkSocketServer::stop() {
    beginStop();
    waitStopped(LinkListener::Clock::time_point::max());
}

void LinkSocketServer::beginStop() {
    listener_.stop();
    // Shutting the sockets down wakes the reads of their threads; a call being handled ends
    // first (the link's operations see the link ending).
    limiter_.endAll();
}

bool LinkSocketServer::waitStopped(LinkListener::Clock::time_point deadline) {
    // The accept loop looks at its stop flag at least five times a second.
    if (thread_.joinable()) thread_.join();
    if (!listener_.waitForConnections(deadline)) return false;
    limiter_.stopWatching();
    return true;
}
