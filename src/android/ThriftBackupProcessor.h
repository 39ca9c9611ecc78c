#pragma once

#include "android/ThriftBackupIf.h"

#include <thrift/TProcessor.h>

#include <functional>
#include <memory>
#include <string>

// The server side of ThriftBackup: reads one message, dispatches it by exact method name to the
// service, and writes the REPLY (or EXCEPTION) with the request's sequence id.
//
// Decode errors (a missing argument, an enumeration out of range, a message over the size limit)
// and handler errors other than TApplicationException are not answered: they propagate to the
// server that called process(). The processor keeps no state between messages, so one processor
// may serve several threads at once.
//
// A gate, when given, decides from the method name alone, before the arguments are read,
// whether a message is read in full, read within the small limits of a stranger
// (ThriftLinkConfiguration::kStrangerLimits), or refused: a refused call of a method that
// answers SResult is answered asterrorbreak "Error: No Connected Device", any other with an
// exception; its arguments stay unread, so process() then returns false and a socket server
// ends the connection.
class ThriftBackupProcessor : public apache::thrift::TProcessor {
public:
    enum class Admission { Full, Small, Refused };
    using Gate = std::function<Admission(const std::string& method)>;

    explicit ThriftBackupProcessor(std::shared_ptr<ThriftBackupIf> service, Gate gate = {});

    // Handles exactly one message; returns true (the connection may go on), false after a
    // refused call, or throws.
    bool process(std::shared_ptr<apache::thrift::protocol::TProtocol> in,
                 std::shared_ptr<apache::thrift::protocol::TProtocol> out, void* connectionContext) override;

    const std::shared_ptr<ThriftBackupIf>& service() const { return service_; }

private:
    std::shared_ptr<ThriftBackupIf> service_;
    Gate gate_;
};
