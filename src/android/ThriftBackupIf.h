#pragma once

#include "android/ThriftBackupMessages.h"

#include <map>
#include <string>

// The service ThriftBackup as an interface: one operation per method, the arguments in field-id
// order. The handler implements it for the processor; the client offers it to a caller.
// Implementations are called on the link's server threads, possibly several at once.
class ThriftBackupIf {
public:
    virtual ~ThriftBackupIf() = default;

    virtual SResult SendADeviceInfo(const std::map<std::string, std::string>& Info,
                                    bool ignoreNotifyUpdate) = 0;
    virtual SBackupConfigResult GetBackupConfig() = 0;
    virtual void Offline(int32_t ProcessID) = 0;
    virtual SResult BackupStartWhatsapp(int32_t RowCount, int32_t MessageSource, const std::string& key,
                                        const std::string& DatabaseFileName) = 0;
    virtual SResult BackupStart(int32_t RowCount) = 0;
    virtual SResult SendTableStart(ETableType TableType) = 0;
    virtual SResult SendTableStart2(ETableType TableType, bool checktabletype) = 0;
    virtual SResult SendTableRow(const TableRow& Row) = 0;
    virtual SResult SendTableRows(const TableRows& Rows) = 0;
    virtual SResult SendFile(const std::string& uri, const std::string& data) = 0;
    virtual SResult SendFileChunk(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                                  const std::string& data) = 0;
    virtual SResult SendFileChunk2(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                                   const std::string& data) = 0;
    virtual SResult SendLog(const std::string& log) = 0;
    virtual SResult BackupFinish(bool allRowsSent) = 0;
    virtual SResult BackupFinishWhatsapp(bool allRowsSent, const std::string& retryKey) = 0;
};
