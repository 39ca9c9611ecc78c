#include "android/LinkBoundedProtocol.h"

#include <thrift/protocol/TProtocolException.h>

#include <algorithm>

using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TTransport;

namespace {

// The step a string grows by while its bytes arrive: large enough to read a file chunk in a
// few steps, small enough that a claimed length costs nothing before its bytes come.
constexpr int32_t kReadStep = 1024 * 1024;
// Message names are method names of a few dozen characters.
constexpr int32_t kMaxNameSize = 256;

}  // namespace

void LinkMessageBudget::takeItems(uint32_t count) {
    if (int64_t(count) > left_.containerItems) throw TProtocolException(TProtocolException::SIZE_LIMIT);
    left_.containerItems -= count;
    if (!memory_.take(int64_t(count) * kItemBytes)) throw TProtocolException(TProtocolException::SIZE_LIMIT);
}

void LinkMessageBudget::readBytes(TTransport& transport, std::string& str, int32_t size) {
    if (size < 0) throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    if (int64_t(size) > left_.stringBytes) throw TProtocolException(TProtocolException::SIZE_LIMIT);
    // A transport that knows its message's size (an HTTP body) refuses a claim beyond it.
    transport.checkReadBytesAvailable(size);
    left_.stringBytes -= size;
    // The peer's other messages hold too much: wait for them rather than add to them. The whole
    // string is booked at once, so that two messages never wait for each other half read.
    if (!memory_.take(size)) throw TProtocolException(TProtocolException::SIZE_LIMIT);
    str.clear();
    // Reserved once the peer's account has room: the pages are only touched as bytes arrive (a
    // claim alone costs no memory), and the string never moves while it grows, which would
    // hold two copies at once and leave each thread's allocator holding the steps.
    str.reserve(std::size_t(size));
    int32_t got = 0;
    while (got < size) {
        const int32_t step = std::min(size - got, kReadStep);
        str.resize(std::size_t(got) + std::size_t(step));
        transport.readAll(reinterpret_cast<uint8_t*>(str.data()) + got, uint32_t(step));
        got += step;
    }
}

// ---- binary

LinkBinaryProtocol::LinkBinaryProtocol(std::shared_ptr<TTransport> transport, const Limits& limits)
    : Base(std::move(transport), kMaxNameSize, 0, false, true) {
    setDefaultLimits(limits);
}

uint32_t LinkBinaryProtocol::readMessageBegin_virt(std::string& name, TMessageType& type, int32_t& seqid) {
    startMessage();
    return Base::readMessageBegin(name, type, seqid);
}

uint32_t LinkBinaryProtocol::readString_virt(std::string& str) { return readBinary_virt(str); }

uint32_t LinkBinaryProtocol::readBinary_virt(std::string& str) {
    int32_t size = 0;
    const uint32_t n = Base::readI32(size);
    readBytes(*this->trans_, str, size);
    return n + uint32_t(size);
}

uint32_t LinkBinaryProtocol::readMapBegin_virt(TType& keyType, TType& valType, uint32_t& size) {
    const uint32_t n = Base::readMapBegin(keyType, valType, size);
    takeItems(size);
    return n;
}

uint32_t LinkBinaryProtocol::readListBegin_virt(TType& elemType, uint32_t& size) {
    const uint32_t n = Base::readListBegin(elemType, size);
    takeItems(size);
    return n;
}

uint32_t LinkBinaryProtocol::readSetBegin_virt(TType& elemType, uint32_t& size) {
    const uint32_t n = Base::readSetBegin(elemType, size);
    takeItems(size);
    return n;
}

// ---- compact

LinkCompactProtocol::LinkCompactProtocol(std::shared_ptr<TTransport> transport, const Limits& limits)
    : Base(std::move(transport), kMaxNameSize, 0) {
    setDefaultLimits(limits);
}

uint32_t LinkCompactProtocol::readMessageBegin_virt(std::string& name, TMessageType& type, int32_t& seqid) {
    startMessage();
    return Base::readMessageBegin(name, type, seqid);
}

uint32_t LinkCompactProtocol::readString_virt(std::string& str) { return readBinary_virt(str); }

uint32_t LinkCompactProtocol::readBinary_virt(std::string& str) {
    int32_t size = 0;
    const uint32_t n = readVarint32(size);
    readBytes(*this->trans_, str, size);
    return n + uint32_t(size);
}

uint32_t LinkCompactProtocol::readMapBegin_virt(TType& keyType, TType& valType, uint32_t& size) {
    const uint32_t n = Base::readMapBegin(keyType, valType, size);
    takeItems(size);
    return n;
}

uint32_t LinkCompactProtocol::readListBegin_virt(TType& elemType, uint32_t& size) {
    const uint32_t n = Base::readListBegin(elemType, size);
    takeItems(size);
    return n;
}

uint32_t LinkCompactProtocol::readSetBegin_virt(TType& elemType, uint32_t& size) {
    const uint32_t n = Base::readSetBegin(elemType, size);
    takeItems(size);
    return n;
}
