#pragma once

#include <thrift/TProcessor.h>

#include <memory>

// Runs a socket server's processor with the connection's remote address as LinkPeer::current().
class LinkPeerProcessor : public apache::thrift::TProcessor {
public:
    explicit LinkPeerProcessor(std::shared_ptr<apache::thrift::TProcessor> inner);

    bool process(std::shared_ptr<apache::thrift::protocol::TProtocol> in,
                 std::shared_ptr<apache::thrift::protocol::TProtocol> out, void* connectionContext) override;

private:
    std::shared_ptr<apache::thrift::TProcessor> inner_;
};
