#pragma once

#include "android/ThriftBackupIf.h"

#include <thrift/protocol/TProtocol.h>

#include <memory>

// The caller's side of ThriftBackup: each operation writes a CALL (Offline: ONEWAY) with sequence
// id 0, flushes, and reads the reply. The program serves the service and never calls it; the
// client stands in for the phone in tests.
//
// Errors: the peer's TApplicationException for an EXCEPTION reply, TApplicationException
// MISSING_RESULT for a reply without success, protocol and transport errors unchanged.
class ThriftBackupClient : public ThriftBackupIf {
public:
    using ProtocolPtr = std::shared_ptr<apache::thrift::protocol::TProtocol>;

    explicit ThriftBackupClient(ProtocolPtr protocol);
    ThriftBackupClient(ProtocolPtr input, ProtocolPtr output);

    SResult SendADeviceInfo(const std::map<std::string, std::string>& Info, bool ignoreNotifyUpdate) override;
    SBackupConfigResult GetBackupConfig() override;
    void Offline(int32_t ProcessID) override;
    SResult BackupStartWhatsapp(int32_t RowCount, int32_t MessageSource, const std::string& key,
                                const std::string& DatabaseFileName) override;
    SResult BackupStart(int32_t RowCount) override;
    SResult SendTableStart(ETableType TableType) override;
    SResult SendTableStart2(ETableType TableType, bool checktabletype) override;
    SResult SendTableRow(const TableRow& Row) override;
    SResult SendTableRows(const TableRows& Rows) override;
    SResult SendFile(const std::string& uri, const std::string& data) override;
    SResult SendFileChunk(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                          const std::string& data) override;
    SResult SendFileChunk2(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                           const std::string& data) override;
    SResult SendLog(const std::string& log) override;
    SResult BackupFinish(bool allRowsSent) override;
    SResult BackupFinishWhatsapp(bool allRowsSent, const std::string& retryKey) override;

private:
    template <class Args>
    void send(const char* name, apache::thrift::protocol::TMessageType type, const Args& args);
    template <class Result>
    auto receive(const char* name) -> typename decltype(Result::success)::value_type;
    template <class Args, class Result>
    auto call(const char* name, const Args& args) {
        send(name, apache::thrift::protocol::T_CALL, args);
        return receive<Result>(name);
    }
    // The one sending routine of the two chunk methods, which differ only in name and struct.
    template <class Args, class Result>
    SResult sendFileChunk(const char* name, const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                          const std::string& data);

    ProtocolPtr input_;
    ProtocolPtr output_;
};
