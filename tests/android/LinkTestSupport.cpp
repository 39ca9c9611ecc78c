/*
 * Helpers for the link tests: conversion between hex text and bytes, one request run through a
 * processor in memory, and a transport that hands each flushed client request to a server function
 * in the same thread.
 */
#include "LinkTestSupport.h"

#include <thrift/transport/TTransportException.h>

#include <cstdio>
#include <cstring>

namespace LinkTest {

// Digits are taken in pairs. For example, "08 00 01" gives bytes 0x08, 0x00, 0x01, and a trailing
// odd digit is dropped. A non-hex pair makes std::stoi throw.
std::string hex(const std::string& text) {
    std::string out;
    std::string digits;
    for (char c : text) {
        if (c == ' ') {
            continue;
        }
        digits += c;
        if (digits.size() == 2) {
            out += static_cast<char>(std::stoi(digits, nullptr, 16));
            digits.clear();
        }
    }
    return out;
}

// part holds two digits, a space and the terminator. Output keeps a trailing space: "\x08\x01"
// becomes "08 01 ".
std::string toHex(const std::string& bytes) {
    std::string out;
    char part[4];
    for (unsigned char c : bytes) {
        std::snprintf(part, sizeof part, "%02X ", c);
        out += part;
    }
    return out;
}

Outcome processOnce(ThriftBackupProcessor& processor, const std::string& request, Wire wire,
                    std::shared_ptr<apache::thrift::TConfiguration> configuration) {
    auto in = bufferOf(request, std::move(configuration));
    auto out = std::make_shared<TMemoryBuffer>();
    Outcome outcome;
    // A thrown error is recorded rather than rethrown, so written and rest are still filled in.
    try {
        processor.process(protocolOn(wire, in), protocolOn(wire, out), nullptr);
    } catch (const std::exception& error) {
        outcome.failed = true;
        outcome.error = error.what();
    }
    outcome.written = out->getBufferAsString();
    // TMemoryBuffer returns only its unread bytes, so rest is whatever the processor did not
    // consume.
    outcome.rest = in->getBufferAsString();
    return outcome;
}

uint32_t LoopbackTransport::read(uint8_t* buf, uint32_t len) {
    const std::size_t available = reply_.size() - position_;
    if (available == 0) {
        throw apache::thrift::transport::TTransportException(
            apache::thrift::transport::TTransportException::END_OF_FILE, "No reply");
    }
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(len, available));
    std::memcpy(buf, reply_.data() + position_, n);
    position_ += n;
    return n;
}

// Keeps unread bytes of earlier replies. With reply_ "ABCD" and position_ 3, only "D" stays ahead
// of the new reply.
void LoopbackTransport::flush() {
    requests.push_back(request_);
    const std::string reply = server_(request_);
    request_.clear();
    replies.push_back(reply);
    reply_.erase(0, position_);
    position_ = 0;
    reply_ += reply;
}

}  // namespace LinkTest
