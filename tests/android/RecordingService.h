/*
 * Implements the backup service's calls as recorders. Each call appends its name to `calls`,
 * stores its argument struct in `lastArgs` in place of the previous one, runs `onCall`, and
 * returns `fixedReply` or a success result carrying the method's name. A test reads the stored
 * arguments back with last<Args>(), naming the struct of the call it expects last. GetBackupConfig
 * and Offline drop record's result, returning `config` or nothing.
 */
#pragma once

#include "android/ThriftBackupIf.h"

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A service that records each call with its argument struct and answers astsuccess with the
// method's name as text (or fixedReply), so that a test sees which operation ran with what.
class RecordingService : public ThriftBackupIf {
public:
    // Names in call order, repeats kept.
    std::vector<std::string> calls;
    // Holds only the latest call's arguments.
    std::any lastArgs;
    // When set, every SResult-returning call gives this instead of the default success.
    std::optional<SResult> fixedReply;
    // Returned as is by GetBackupConfig; fixedReply does not touch it.
    SBackupConfigResult config{{EResultType::astsuccess, ""}, false, 2, 2};
    // Runs inside every call; a test may throw from it.
    std::function<void(const std::string&)> onCall;

    template <class Args>
    const Args& last() const {
        // Throws std::bad_any_cast when Args is not the struct of the last call, or when no call
        // has been made.
        return std::any_cast<const Args&>(lastArgs);
    }

    SResult SendADeviceInfo(const std::map<std::string, std::string>& Info,
                            bool ignoreNotifyUpdate) override {
        return record("SendADeviceInfo", ThriftBackup_SendADeviceInfo_args{Info, ignoreNotifyUpdate});
    }
    SBackupConfigResult GetBackupConfig() override {
        // Record still runs, so the call is listed and onCall may throw; its SResult is dropped.
        record("GetBackupConfig", ThriftBackup_GetBackupConfig_args{});
        return config;
    }
    void Offline(int32_t ProcessID) override { record("Offline", ThriftBackup_Offline_args{ProcessID}); }
    SResult BackupStartWhatsapp(int32_t RowCount, int32_t MessageSource, const std::string& key,
                                const std::string& DatabaseFileName) override {
        return record("BackupStartWhatsapp",
                      ThriftBackup_BackupStartWhatsapp_args{RowCount, MessageSource, key, DatabaseFileName});
    }
    SResult BackupStart(int32_t RowCount) override {
        return record("BackupStart", ThriftBackup_BackupStart_args{RowCount});
    }
    SResult SendTableStart(ETableType TableType) override {
        return record("SendTableStart", ThriftBackup_SendTableStart_args{TableType});
    }
    SResult SendTableStart2(ETableType TableType, bool checktabletype) override {
        return record("SendTableStart2", ThriftBackup_SendTableStart2_args{TableType, checktabletype});
    }
    SResult SendTableRow(const TableRow& Row) override {
        return record("SendTableRow", ThriftBackup_SendTableRow_args{Row});
    }
    SResult SendTableRows(const TableRows& Rows) override {
        return record("SendTableRows", ThriftBackup_SendTableRows_args{Rows});
    }
    SResult SendFile(const std::string& uri, const std::string& data) override {
        return record("SendFile", ThriftBackup_SendFile_args{uri, data});
    }
    SResult SendFileChunk(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                          const std::string& data) override {
        return record("SendFileChunk", ThriftBackup_SendFileChunk_args{uri, chunkindex, chunkcount, data});
    }
    SResult SendFileChunk2(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                           const std::string& data) override {
        return record("SendFileChunk2", ThriftBackup_SendFileChunk2_args{uri, chunkindex, chunkcount, data});
    }
    SResult SendLog(const std::string& log) override {
        return record("SendLog", ThriftBackup_SendLog_args{log});
    }
    SResult BackupFinish(bool allRowsSent) override {
        return record("BackupFinish", ThriftBackup_BackupFinish_args{allRowsSent});
    }
    SResult BackupFinishWhatsapp(bool allRowsSent, const std::string& retryKey) override {
        return record("BackupFinishWhatsapp", ThriftBackup_BackupFinishWhatsapp_args{allRowsSent, retryKey});
    }

private:
    template <class Args>
    SResult record(const char* name, Args args) {
        // The name and arguments are stored before onCall runs, so a call whose onCall throws is
        // still recorded.
        calls.emplace_back(name);
        lastArgs = std::move(args);
        if (onCall) {
            onCall(name);
        }
        // By default the text is the method's name: BackupStart returns {astsuccess,
        // "BackupStart"}.
        return fixedReply ? *fixedReply : SResult{EResultType::astsuccess, name};
    }
};
