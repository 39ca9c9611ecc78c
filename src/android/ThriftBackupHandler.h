#pragma once

#include "android/ThriftBackupIf.h"

#include <QString>

class androidControllerInterface;

// The service as the program implements it: converts each call's arguments into the link
// controller's types, calls the matching controller operation on the calling server thread and
// wraps its code and text into an SResult. It keeps no state of its own and never throws a
// service error, so every failure the phone sees comes from decoding or from the controller's
// result codes. The controller must outlive the handler.
class ThriftBackupHandler : public ThriftBackupIf {
public:
    explicit ThriftBackupHandler(androidControllerInterface& controller);

    SResult BackupStartWhatsapp(int32_t RowCount, int32_t MessageSource, const std::string& key,
                                const std::string& DatabaseFileName) override;
    SResult SendFileChunk2(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                           const std::string& data) override;
    SResult BackupFinishWhatsapp(bool allRowsSent, const std::string& retryKey) override;

    // The controller's code mapped to EResultType (0 to 3 as they are, anything else
    // asterrorbreak) with its text unchanged.
    static SResult makeResult(qint32 resultType, const QString& text);

    SResult SendADeviceInfo(const std::map<std::string, std::string>& Info, bool ignoreNotifyUpdate) override;
    SBackupConfigResult GetBackupConfig() override;
    void Offline(int32_t ProcessID) override;
    SResult BackupStart(int32_t RowCount) override;
    SResult SendTableStart(ETableType TableType) override;
    SResult SendTableStart2(ETableType TableType, bool checktabletype) override;
    SResult SendTableRow(const TableRow& Row) override;
    SResult SendTableRows(const TableRows& Rows) override;
    SResult SendFile(const std::string& uri, const std::string& data) override;
    SResult SendFileChunk(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                          const std::string& data) override;
    SResult SendLog(const std::string& log) override;
    SResult BackupFinish(bool allRowsSent) override;

private:
    androidControllerInterface& controller_;
};
