#include "android/THttpServer.h"

#include "android/LinkConnection.h"
#include "android/LinkPeer.h"
#include "android/ThriftLinkConfiguration.h"

#include <httplib.h>
#include <thrift/transport/TBufferTransports.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

using apache::thrift::transport::TMemoryBuffer;

namespace {

const char* const kContentType = "application/x-thrift";

bool waitFor(int descriptor, short events, std::chrono::milliseconds timeout) {
    return LinkConnection::waitForEvents(descriptor, events, timeout) != 0;
}

void addressOf(const sockaddr_storage& where, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (where.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(where);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (where.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(where);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// One accepted connection as the HTTP library reads and writes it: every read waits at most
// kReadTimeout, and a host that is not trusted may send at most kStrangerBytes in all. The bytes
// of a request take room in the peer's memory account until it has been answered (endRequest).
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int descriptor, QString peer, const LinkConnectionLimiter& limiter,
                     LinkPeerMemory* memory)
        : descriptor_(descriptor), peer_(std::move(peer)), limiter_(limiter) {
        memory_.attach(memory, peer_);
    }

    void endRequest() { memory_.release(); }

    bool is_readable() const override {
        return start_ < end_ || waitFor(descriptor_, POLLIN, THttpServer::kReadTimeout);
    }
    bool is_writable() const override { return waitFor(descriptor_, POLLOUT, THttpServer::kReadTimeout); }

    ssize_t read(char* ptr, size_t size) override {
        if (start_ == end_) {
            // The library reads the head a byte at a time: fill a buffer, hand out from it.
            std::size_t room = sizeof buffer_;
            if (!limiter_.isTrusted(peer_)) {
                if (received_ >= THttpServer::kStrangerBytes) return -1;
                room = std::min(room, THttpServer::kStrangerBytes - received_);
            }
            if (!waitFor(descriptor_, POLLIN, THttpServer::kReadTimeout)) return -1;
            ssize_t got = 0;
            do {
                got = ::recv(descriptor_, buffer_, room, 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) return got;
            // The peer's other requests hold too much: this one waits, or ends.
            if (!memory_.take(got)) return -1;
            received_ += std::size_t(got);
            start_ = 0;
            end_ = std::size_t(got);
        }
        const std::size_t n = std::min(size, end_ - start_);
        std::copy_n(buffer_ + start_, n, ptr);
        start_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t sent = 0;
        do {
            sent = ::send(descriptor_, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage where{};
        socklen_t size = sizeof where;
        port = 0;
        if (::getpeername(descriptor_, reinterpret_cast<sockaddr*>(&where), &size) == 0) addressOf(where, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage where{};
        socklen_t size = sizeof where;
        port = 0;
        if (::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&where), &size) == 0) addressOf(where, ip, port);
    }
    socket_t socket() const override { return descriptor_; }

    bool hasBuffered() const { return start_ < end_; }

private:
    int descriptor_;
    QString peer_;
    const LinkConnectionLimiter& limiter_;
    LinkPeerMemoryHold memory_;
    std::size_t received_ = 0;
    char buffer_[4096];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace

// The HTTP library's request handling, driven by the link's own accept loop and streams.
class LinkHttpEngine : public httplib::Server {
public:
    bool processRequest(httplib::Stream& stream, bool lastRequest, bool& connectionClosed) {
        return process_request(stream, lastRequest, connectionClosed, nullptr);
    }
};

THttpServer::THttpServer(int listening, const QString& path,
                         std::shared_ptr<apache::thrift::TProcessor> processor, Protocol protocol,
                         LinkConnectionLimiter::TrustCheck trusted,
                         LinkConnectionLimiter::TrustCheck phoneAddress, LinkPeerMemory* memory)
    : engine_(std::make_unique<LinkHttpEngine>()),
      processor_(std::move(processor)),
      memory_(memory),
      protocol_(protocol),
      limiter_({kMaxConnections, kStrangerLifetime}, std::move(trusted), std::move(phoneAddress)) {
    listener_.adopt(listening);
    engine_->set_payload_max_length(kMaxBodySize);
    engine_->set_keep_alive_max_count(std::size_t(kKeepAliveMaxRequests));
    engine_->set_keep_alive_timeout(kKeepAliveTimeout.count());
    engine_->Post("/" + path.toStdString(),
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

THttpServer::~THttpServer() {
    stop();
    waitStopped(LinkListener::Clock::time_point::max());
}

THttpServer::Answer THttpServer::handle(const std::string& requestBody, const QString& remoteAddress) const {
    LinkPeer::Scope peer(remoteAddress);
    try {
        // The body is only read, and outlives the call: observe it rather than copy it.
        auto input =
            std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(requestBody.data())),
                                            static_cast<uint32_t>(requestBody.size()), TMemoryBuffer::OBSERVE,
                                            ThriftLinkConfiguration::shared());
        // The whole message is here: no string may claim more than arrived.
        input->updateKnownMessageSize(long(requestBody.size()));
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

void THttpServer::serveConnection(int descriptor, const QString& peer) {
    {
        // The requests of one connection are calls of one connection (LinkPeer::connection()).
        LinkPeer::Scope scope(peer, descriptor);
        ConnectionStream stream(descriptor, LinkPeer::current(), limiter_, memory_);
        for (int count = 0; count < kKeepAliveMaxRequests && !listener_.stopping(); ++count) {
            if (count > 0 && !stream.hasBuffered() && !waitFor(descriptor, POLLIN, kKeepAliveTimeout)) break;
            bool closed = false;
            bool processed = false;
            try {
                processed = engine_->processRequest(stream, count + 1 == kKeepAliveMaxRequests, closed);
            } catch (...) {
            }
            stream.endRequest();
            if (!processed || closed) break;
        }
    }
    // Ended for its phone's session first, then forgotten by the limiter before the descriptor
    // is closed (see LinkSocketServer).
    limiter_.release(descriptor);
    ::shutdown(descriptor, SHUT_RDWR);
    ::close(descriptor);
}

bool THttpServer::serve() {
    if (!listener_.listening()) {
        state_.store(LinkServerState::Failed);
        return false;
    }
    state_.store(LinkServerState::Listening);
    listener_.run(limiter_, [this](int descriptor, const QString& peer) { serveConnection(descriptor, peer); });
    // The thread that served returns at once: whoever stopped the server waits for the
    // connections' threads, within a bound of its own.
    limiter_.endAll();
    state_.store(LinkServerState::Stopped);
    return true;
}

void THttpServer::stop() {
    listener_.stop();
    limiter_.endAll();
}

bool THttpServer::waitStopped(LinkListener::Clock::time_point deadline) {
    if (!listener_.waitForConnections(deadline)) return false;
    limiter_.stopWatching();
    return true;
}
