#include "android/THttpServer.h"

#include "android/LinkPeer.h"
#include "android/ThriftLinkConfiguration.h"

#include <httplib.h>
#include <thrift/transport/TBufferTransports.h>

#include <chrono>
#include <mutex>
#include <thread>

using apache::thrift::transport::TMemoryBuffer;

namespace {
const char* const kContentType = "application/x-thrift";
}

THttpServer::THttpServer(const std::optional<QString>& address, const QString& path, int port,
                         std::shared_ptr<apache::thrift::TProcessor> processor, Protocol protocol)
    : server_(std::make_unique<httplib::Server>()),
      processor_(std::move(processor)),
      protocol_(protocol),
      address_(address ? address->toStdString() : std::string("0.0.0.0")),
      port_(port) {
    server_->set_payload_max_length(kMaxBodySize);
    server_->Post("/" + path.toStdString(),
                  [this](const httplib::Request& request, httplib::Response& response) {
                      const Answer answer = handle(request.body, QString::fromStdString(request.remote_addr));
                      response.status = answer.status;
                      if (answer.status == 200) {
                          response.set_content(answer.body, kContentType);
                      } else {
                          response.set_header("Content-Type", kContentType);
                      }
                  });
}

THttpServer::~THttpServer() { stop(); }

THttpServer::Answer THttpServer::handle(const std::string& requestBody, const QString& remoteAddress) const {
    LinkPeer::Scope peer(remoteAddress);
    try {
        // The body is only read, and outlives the call: observe it rather than copy up to 1 GiB.
        auto input =
            std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(requestBody.data())),
                                            static_cast<uint32_t>(requestBody.size()), TMemoryBuffer::OBSERVE,
                                            ThriftLinkConfiguration::shared());
        auto output = std::make_shared<TMemoryBuffer>(ThriftLinkConfiguration::shared());
        const bool binary = protocol_ == Protocol::Binary;
        auto in = binary ? ThriftLinkConfiguration::binaryProtocol(input)
                         : ThriftLinkConfiguration::compactProtocol(input);
        auto out = binary ? ThriftLinkConfiguration::binaryProtocol(output)
                          : ThriftLinkConfiguration::compactProtocol(output);
        processor_->process(in, out, nullptr);
        output->flush();
        return Answer{200, output->getBufferAsString()};
    } catch (...) {
        // Nothing of a half-handled message is sent back.
        return Answer{400, std::string()};
    }
}

bool THttpServer::serve() {
    {
        std::lock_guard lock(startMutex_);
        if (stopping_.load() || !server_->bind_to_port(address_, port_)) {
            state_.store(LinkServerState::Failed);
            return false;
        }
        state_.store(LinkServerState::Listening);
    }
    const bool ended = server_->listen_after_bind();
    state_.store(LinkServerState::Stopped);
    return ended || stopping_.load();
}

void THttpServer::stop() {
    {
        // After this either serve() has not bound yet and will not, or the state is Listening.
        std::lock_guard lock(startMutex_);
        stopping_.store(true);
    }
    // The library ignores a stop that comes between binding and running: repeat it while the
    // server is bound but not yet ended.
    for (int attempt = 0; attempt < 400 && state_.load() == LinkServerState::Listening; ++attempt) {
        server_->stop();
        if (state_.load() != LinkServerState::Listening) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
