#pragma once

#include "android/LinkBoundedProtocol.h"

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

#include <memory>

// The size limits of the phone link's Thrift protocols, set in one place for every server and
// for the tests.
//
// A message may carry up to kMaxMessageSize bytes of strings and binaries: a batch of rows, a
// file chunk, or a whole attachment sent with SendFile (chat videos of up to about 100 MB). The
// link's protocols grow a string only as its bytes arrive (LinkBoundedProtocol), so a claimed
// length costs nothing until it is sent. A message is also bounded by kMaxContainerSize map,
// list and set entries in all (each entry becomes a record of a few hundred bytes in memory),
// which keeps the largest batch of rows to about 300 MB besides its strings. A host that is not the connected phone may only
// introduce itself, within kStrangerLimits. A message beyond a limit fails while it is read,
// with no reply.
class ThriftLinkConfiguration {
public:
    static constexpr int kMaxMessageSize = 128 * 1024 * 1024;
    // Tens of thousands of rows of dozens of columns, far above a batch the phone sends.
    static constexpr int32_t kMaxContainerSize = 1024 * 1024;
    // A handshake is a dozen short entries.
    static constexpr LinkMessageBudget::Limits kStrangerLimits{64 * 1024, 256};
    static constexpr LinkMessageBudget::Limits kPhoneLimits{kMaxMessageSize, kMaxContainerSize};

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
