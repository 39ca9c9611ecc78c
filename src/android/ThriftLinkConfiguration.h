#pragma once

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

#include <memory>

// The size limits of the phone link's Thrift protocols, set in one place for every server and
// for the tests.
//
// SendFile carries a whole file in one message, so a message may be up to 1 GiB (Thrift's own
// default of 100 MB would refuse larger photos and videos). A message beyond the limit fails
// while it is read, with a transport error and no reply. Containers are bounded by their entry
// count as well, so that a forged count is refused before any entry is read.
class ThriftLinkConfiguration {
public:
    static constexpr int kMaxMessageSize = 1024 * 1024 * 1024;
    // Far above any batch of rows the phone sends, and well below what a 1 GiB message could
    // claim.
    static constexpr int32_t kMaxContainerSize = 16 * 1024 * 1024;

    // The configuration shared by the link's transports (message limit kMaxMessageSize).
    static std::shared_ptr<apache::thrift::TConfiguration> shared();
    // A configuration with another message limit, for tests of the limit.
    static std::shared_ptr<apache::thrift::TConfiguration> withMessageLimit(int maxMessageSize);

    // Protocols over a transport, with the string and container limits of the link.
    static std::shared_ptr<apache::thrift::protocol::TProtocol> binaryProtocol(
        std::shared_ptr<apache::thrift::transport::TTransport> transport);
    static std::shared_ptr<apache::thrift::protocol::TProtocol> compactProtocol(
        std::shared_ptr<apache::thrift::transport::TTransport> transport);
    // The same, as factories for the socket servers.
    static std::shared_ptr<apache::thrift::protocol::TProtocolFactory> binaryProtocolFactory();
    static std::shared_ptr<apache::thrift::protocol::TProtocolFactory> compactProtocolFactory();
};
