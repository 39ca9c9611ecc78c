#pragma once

#include "android/ThriftBackupIf.h"

#include <thrift/TProcessor.h>

#include <memory>

// The server side of ThriftBackup: reads one message, dispatches it by exact method name to the
// service, and writes the REPLY (or EXCEPTION) with the request's sequence id.
//
// Decode errors (a missing argument, an enumeration out of range, a message over the size limit)
// and handler errors other than TApplicationException are not answered: they propagate to the
// server that called process(). The processor keeps no state between messages, so one processor
// may serve several threads at once.
class ThriftBackupProcessor : public apache::thrift::TProcessor {
public:
    explicit ThriftBackupProcessor(std::shared_ptr<ThriftBackupIf> service);

    // Handles exactly one message; returns true (the connection may go on) or throws.
    bool process(std::shared_ptr<apache::thrift::protocol::TProtocol> in,
                 std::shared_ptr<apache::thrift::protocol::TProtocol> out, void* connectionContext) override;

    const std::shared_ptr<ThriftBackupIf>& service() const { return service_; }

private:
    std::shared_ptr<ThriftBackupIf> service_;
};
