#pragma once

#include "android/LinkPeerMemory.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TCompactProtocol.h>

#include <cstdint>
#include <memory>

// What one message read by the link may make the program hold, counted while it is read.
//
// The runtime reserves a string's whole claimed length before its bytes arrive, so a four-byte
// length word could make it reserve a gigabyte. The link's protocols read strings and binaries
// in steps instead, growing the buffer only as bytes arrive, and count every message's string
// bytes and container entries against a budget that the processor may tighten for a host that
// is not the phone (LinkBoundedProtocol::restrictMessage). With a peer memory attached, the
// string bytes of a message also take room in its peer's account as they arrive, given back when
// the message has been handled (endMessage) or the next one begins.
class LinkMessageBudget {
public:
    struct Limits {
        int64_t stringBytes;     // all strings and binaries of one message together
        int64_t containerItems;  // all map, list and set entries of one message together
    };

    virtual ~LinkMessageBudget() = default;

    // The budget of the message being read, until the next message begins.
    void restrictMessage(const Limits& limits) { left_ = limits; }
    // The budget every message starts with.
    void setDefaultLimits(const Limits& limits) {
        defaults_ = limits;
        left_ = limits;
    }
    // What one map, list or set entry becomes in memory once read (a row's cell, its map node),
    // counted in the peer's account.
    static constexpr int64_t kItemBytes = 256;
    void attachPeerMemory(LinkPeerMemory* memory, const QString& peer) { memory_.attach(memory, peer); }
    void endMessage() { memory_.release(); }

protected:
    void startMessage() {
        left_ = defaults_;
        memory_.release();
    }
    void takeItems(uint32_t count);
    // Reads `size` bytes into str in steps, after taking them from the budget.
    void readBytes(apache::thrift::transport::TTransport& transport, std::string& str, int32_t size);

private:
    Limits defaults_{0, 0};
    Limits left_{0, 0};
    LinkPeerMemoryHold memory_;
};

// The binary protocol of the link with the budget above. Message names are read by the runtime
// with its own small string limit.
class LinkBinaryProtocol : public apache::thrift::protocol::TBinaryProtocolT<apache::thrift::transport::TTransport>,
                           public LinkMessageBudget {
public:
    using Base = apache::thrift::protocol::TBinaryProtocolT<apache::thrift::transport::TTransport>;
    LinkBinaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport, const Limits& limits);

    uint32_t readMessageBegin_virt(std::string& name, apache::thrift::protocol::TMessageType& type,
                                   int32_t& seqid) override;
    uint32_t readString_virt(std::string& str) override;
    uint32_t readBinary_virt(std::string& str) override;
    uint32_t readMapBegin_virt(apache::thrift::protocol::TType& keyType, apache::thrift::protocol::TType& valType,
                               uint32_t& size) override;
    uint32_t readListBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;
    uint32_t readSetBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;
};

// The compact protocol of the link with the same budget.
class LinkCompactProtocol : public apache::thrift::protocol::TCompactProtocolT<apache::thrift::transport::TTransport>,
                            public LinkMessageBudget {
public:
    using Base = apache::thrift::protocol::TCompactProtocolT<apache::thrift::transport::TTransport>;
    LinkCompactProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport, const Limits& limits);

    uint32_t readMessageBegin_virt(std::string& name, apache::thrift::protocol::TMessageType& type,
                                   int32_t& seqid) override;
    uint32_t readString_virt(std::string& str) override;
    uint32_t readBinary_virt(std::string& str) override;
    uint32_t readMapBegin_virt(apache::thrift::protocol::TType& keyType, apache::thrift::protocol::TType& valType,
                               uint32_t& size) override;
    uint32_t readListBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;
    uint32_t readSetBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;
};
