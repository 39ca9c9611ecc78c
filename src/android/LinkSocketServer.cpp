#include "android/LinkSocketServer.h"

#include "android/LinkPeerProcessor.h"
#include "android/ThriftLinkConfiguration.h"

#include <thrift/server/TThreadedServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>

#include <chrono>
#include <cstdio>

using namespace apache::thrift;

namespace {

// The accepted sockets and their buffers carry the link's message limit, not the runtime's
// default of 100 MB, so whole files fit in one message.
class LinkServerSocket : public transport::TServerSocket {
public:
    using TServerSocket::TServerSocket;

protected:
    std::shared_ptr<transport::TSocket> createSocket(THRIFT_SOCKET client) override {
        if (interruptableChildren_) {
            return std::make_shared<transport::TSocket>(client, pChildInterruptSockReader_,
                                                        ThriftLinkConfiguration::shared());
        }
        return std::make_shared<transport::TSocket>(client, ThriftLinkConfiguration::shared());
    }
};

class LinkBufferedTransportFactory : public transport::TTransportFactory {
public:
    std::shared_ptr<transport::TTransport> getTransport(
        std::shared_ptr<transport::TTransport> trans) override {
        return std::make_shared<transport::TBufferedTransport>(std::move(trans),
                                                               ThriftLinkConfiguration::shared());
    }
};

// Reports the moment the socket listens: the runtime calls preServe right after a successful bind.
class ListeningMark : public server::TServerEventHandler {
public:
    explicit ListeningMark(std::atomic<LinkServerState>& state) : state_(state) {}
    void preServe() override { state_.store(LinkServerState::Listening); }

private:
    std::atomic<LinkServerState>& state_;
};

}  // namespace

LinkSocketServer::LinkSocketServer(const QString& address, int port, std::shared_ptr<TProcessor> processor,
                                   std::shared_ptr<protocol::TProtocolFactory> protocolFactory) {
    auto socket = std::make_shared<LinkServerSocket>(address.toStdString(), port);
    server_ = std::make_shared<server::TThreadedServer>(
        std::make_shared<LinkPeerProcessor>(std::move(processor)), socket,
        std::make_shared<LinkBufferedTransportFactory>(), std::move(protocolFactory));
    server_->setServerEventHandler(std::make_shared<ListeningMark>(state_));
}

LinkSocketServer::~LinkSocketServer() { stop(); }

void LinkSocketServer::start() {
    thread_ = std::thread([this] {
        try {
            server_->serve();
            state_.store(LinkServerState::Stopped);
        } catch (const std::exception& error) {
            // A taken port: this one server stays absent, the others run on.
            std::printf("Error: %s\n", error.what());
            std::fflush(stdout);
            state_.store(LinkServerState::Failed);
        }
        finished_.store(true);
    });
}

void LinkSocketServer::stop() {
    if (!thread_.joinable()) return;
    // A stop that comes before the socket listens is lost by the runtime: repeat it until the
    // serving thread has ended.
    while (!finished_.load()) {
        server_->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread_.join();
}
