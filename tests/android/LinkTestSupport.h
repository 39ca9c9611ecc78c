#pragma once

#include "android/ThriftBackupProcessor.h"
#include "android/ThriftLinkConfiguration.h"

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TVirtualTransport.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LinkTest {

using apache::thrift::protocol::TProtocol;
using apache::thrift::transport::TMemoryBuffer;

enum class Wire { Binary, Compact };

inline std::shared_ptr<TProtocol> protocolOn(Wire wire,
                                             std::shared_ptr<apache::thrift::transport::TTransport> t) {
    return wire == Wire::Binary ? ThriftLinkConfiguration::binaryProtocol(std::move(t))
                                : ThriftLinkConfiguration::compactProtocol(std::move(t));
}

inline std::shared_ptr<TMemoryBuffer> bufferOf(
    const std::string& bytes,
    std::shared_ptr<apache::thrift::TConfiguration> configuration = ThriftLinkConfiguration::shared()) {
    auto buffer = std::make_shared<TMemoryBuffer>(configuration);
    buffer->write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

// The bytes that a writer produces on a fresh protocol.
inline std::string encode(Wire wire, const std::function<void(TProtocol&)>& writer) {
    auto buffer = std::make_shared<TMemoryBuffer>();
    auto protocol = protocolOn(wire, buffer);
    writer(*protocol);
    return buffer->getBufferAsString();
}

template <class T>
std::string encodeStruct(const T& value, Wire wire = Wire::Binary) {
    return encode(wire, [&](TProtocol& p) { value.write(&p); });
}

template <class T>
T decodeStruct(const std::string& bytes, Wire wire = Wire::Binary) {
    auto protocol = protocolOn(wire, bufferOf(bytes));
    T value;
    value.read(protocol.get());
    return value;
}

// "08 00 01" -> bytes; spaces are ignored.
std::string hex(const std::string& text);
// Bytes -> "08 00 01", for readable failures.
std::string toHex(const std::string& bytes);

// One message through a processor: what it wrote, what it left unread, and its error if any.
struct Outcome {
    std::string written;
    std::string rest;
    bool failed = false;
    std::string error;
};
Outcome processOnce(
    ThriftBackupProcessor& processor, const std::string& request, Wire wire = Wire::Binary,
    std::shared_ptr<apache::thrift::TConfiguration> configuration = ThriftLinkConfiguration::shared());

// A transport that hands each flushed request to a server function and reads back its reply,
// so that a client can talk to a processor in the same thread.
class LoopbackTransport : public apache::thrift::transport::TVirtualTransport<LoopbackTransport> {
public:
    explicit LoopbackTransport(std::function<std::string(const std::string&)> server)
        : server_(std::move(server)) {}

    bool isOpen() const override { return true; }
    uint32_t read(uint8_t* buf, uint32_t len);
    void write(const uint8_t* buf, uint32_t len) { request_.append(reinterpret_cast<const char*>(buf), len); }
    void flush() override;

    // Every request the client has flushed, and the replies it got.
    std::vector<std::string> requests;
    std::vector<std::string> replies;

private:
    std::function<std::string(const std::string&)> server_;
    std::string request_;
    std::string reply_;
    std::size_t position_ = 0;
};

}  // namespace LinkTest
