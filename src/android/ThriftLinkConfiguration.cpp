#include "android/ThriftLinkConfiguration.h"


using apache::thrift::TConfiguration;
using namespace apache::thrift::protocol;
using apache::thrift::transport::TTransport;

std::shared_ptr<TConfiguration> ThriftLinkConfiguration::shared() {
    static const auto configuration = withMessageLimit(kMaxMessageSize);
    return configuration;
}

std::shared_ptr<TConfiguration> ThriftLinkConfiguration::withMessageLimit(int maxMessageSize) {
    // Copied first: the library declares these constants without defining them, so they must
    // not be bound to the references of make_shared.
    const int maxFrameSize = TConfiguration::DEFAULT_MAX_FRAME_SIZE;
    const int recursionLimit = TConfiguration::DEFAULT_RECURSION_DEPTH;
    return std::make_shared<TConfiguration>(maxMessageSize, maxFrameSize, recursionLimit);
}

namespace {

template <class Protocol>
class LinkProtocolFactory : public TProtocolFactory {
public:
    std::shared_ptr<TProtocol> getProtocol(std::shared_ptr<TTransport> transport) override {
        return std::make_shared<Protocol>(std::move(transport), ThriftLinkConfiguration::kPhoneLimits);
    }
};

}  // namespace

std::shared_ptr<TProtocol> ThriftLinkConfiguration::binaryProtocol(std::shared_ptr<TTransport> transport) {
    // Lenient read (messages without a version word are accepted), strict write: Thrift's own
    // defaults, which the phone app speaks.
    return std::make_shared<LinkBinaryProtocol>(std::move(transport), kPhoneLimits);
}

std::shared_ptr<TProtocol> ThriftLinkConfiguration::compactProtocol(std::shared_ptr<TTransport> transport) {
    return std::make_shared<LinkCompactProtocol>(std::move(transport), kPhoneLimits);
}

std::shared_ptr<TProtocolFactory> ThriftLinkConfiguration::binaryProtocolFactory() {
    return std::make_shared<LinkProtocolFactory<LinkBinaryProtocol>>();
}

std::shared_ptr<TProtocolFactory> ThriftLinkConfiguration::compactProtocolFactory() {
    return std::make_shared<LinkProtocolFactory<LinkCompactProtocol>>();
}
