/*
 * Wraps another Thrift processor so that each call runs inside a LinkPeer::Scope named by the
 * remote address of the socket the input protocol reads from.
 */
#include "android/LinkPeerProcessor.h"

#include "android/LinkPeer.h"

#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

using namespace apache::thrift;

namespace {

QString peerOf(const std::shared_ptr<transport::TTransport>& transport) {
    std::shared_ptr<transport::TTransport> underlying = transport;
    // Only a buffered transport is looked through, one level, to reach the socket beneath it.
    if (auto buffered = std::dynamic_pointer_cast<transport::TBufferedTransport>(transport)) {
        underlying = buffered->getUnderlyingTransport();
    }
    if (auto socket = std::dynamic_pointer_cast<transport::TSocket>(underlying)) {
        return QString::fromStdString(socket->getPeerAddress());
    }
    // Any other transport yields an empty address, so the call runs with an empty peer.
    return QString();
}

}  // namespace

LinkPeerProcessor::LinkPeerProcessor(std::shared_ptr<TProcessor> inner) : inner_(std::move(inner)) {}

bool LinkPeerProcessor::process(std::shared_ptr<protocol::TProtocol> in,
                                std::shared_ptr<protocol::TProtocol> out, void* connectionContext) {
    // The scope lives until the inner processor returns, so the whole call sees this peer.
    LinkPeer::Scope peer(peerOf(in->getTransport()));
    return inner_->process(std::move(in), std::move(out), connectionContext);
}
