/*
 * Declares each ThriftBackup message as a plain struct with a static fields() tuple that pairs a
 * Thrift field id and name with a member pointer and a ThriftWire type tag. The client in
 * ThriftBackupClient.cpp builds the _args structs by aggregate initialization and reads the
 * _result structs, so each struct's member order has to follow the matching ThriftBackupIf
 * parameter list. TableRow keys cells by i32, and TableRows nests one TableRow per i32 key for
 * SendTableRows.
 */
#pragma once

// The argument struct of every method of the service ThriftBackup ("_args", all fields
// required) and the reply struct of every two-way method ("_result", one optional field
// success, id 0). Offline is oneway and has no reply struct.

#include "android/SBackupConfigResult.h"
#include "android/SResult.h"
#include "android/STableCell.h"

#include <map>
#include <optional>
#include <string>

using TableRow = std::map<int32_t, STableCell>;
using TableRows = std::map<int32_t, TableRow>;

// Info is a string map, so each key appears at most once; the handler reads Version and
// CLIENTVERSION from it.
struct ThriftBackup_SendADeviceInfo_args {
    std::map<std::string, std::string> Info;
    bool ignoreNotifyUpdate = false;

    // On the wire Thrift identifies a field by its id, so changing 1 or 2 breaks agreement with
    // the peer's structs; the name string is not what matches them.
    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(
            field<Map<String, String>>(1, "Info", &ThriftBackup_SendADeviceInfo_args::Info),
            field<Bool>(2, "ignoreNotifyUpdate", &ThriftBackup_SendADeviceInfo_args::ignoreNotifyUpdate));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendADeviceInfo_args)
};

// success holds the reply's SResult; the client throws MISSING_RESULT when it is still empty after
// reading.
struct ThriftBackup_SendADeviceInfo_result {
    std::optional<SResult> success;

    static auto fields() {
        // Id 0 is Thrift's id for a method's return value inside its reply struct.
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_SendADeviceInfo_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendADeviceInfo_result)
};

struct ThriftBackup_GetBackupConfig_args {
    // No arguments: the tuple is empty and the client builds the struct from {}.
    static auto fields() { return std::tuple<>(); }
    THRIFT_WIRE_STRUCT(ThriftBackup_GetBackupConfig_args)
};

struct ThriftBackup_GetBackupConfig_result {
    // Holds a whole SBackupConfigResult instead of an SResult; receive returns that value as the
    // method's result.
    std::optional<SBackupConfigResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SBackupConfigResult>>(
            0, "success", &ThriftBackup_GetBackupConfig_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_GetBackupConfig_result)
};

// Only an _args struct: the client sends it with T_ONEWAY and reads no reply, and the handler
// ignores ProcessID.
struct ThriftBackup_Offline_args {
    int32_t ProcessID = 0;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(field<I32>(1, "ProcessID", &ThriftBackup_Offline_args::ProcessID));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_Offline_args)
};

// MessageSource picks the handler's path: 1 behaves like BackupStart, 2 or 3 go on with key and
// DatabaseFileName, and anything else gets an asterrorbreak reply.
struct ThriftBackup_BackupStartWhatsapp_args {
    int32_t RowCount = 0;
    int32_t MessageSource = 0;
    std::string key;
    std::string DatabaseFileName;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(
            field<I32>(1, "RowCount", &ThriftBackup_BackupStartWhatsapp_args::RowCount),
            field<I32>(2, "MessageSource", &ThriftBackup_BackupStartWhatsapp_args::MessageSource),
            field<String>(3, "key", &ThriftBackup_BackupStartWhatsapp_args::key),
            field<String>(4, "DatabaseFileName", &ThriftBackup_BackupStartWhatsapp_args::DatabaseFileName));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_BackupStartWhatsapp_args)
};

struct ThriftBackup_BackupStartWhatsapp_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_BackupStartWhatsapp_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_BackupStartWhatsapp_result)
};

// RowCount goes to the controller's backupStartResult unchanged; BackupStartWhatsapp with
// MessageSource 1 reaches the same call.
struct ThriftBackup_BackupStart_args {
    int32_t RowCount = 0;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(field<I32>(1, "RowCount", &ThriftBackup_BackupStart_args::RowCount));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_BackupStart_args)
};

struct ThriftBackup_BackupStart_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_BackupStart_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_BackupStart_result)
};

struct ThriftBackup_SendTableStart_args {
    // Defaults to ett_m_sms because it is 1, the lowest valid ETableType; a zero-initialized enum
    // would fall outside the range 1 to 21 that isValidTableType accepts.
    ETableType TableType = ETableType::ett_m_sms;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(
            field<Enum<ETableType>>(1, "TableType", &ThriftBackup_SendTableStart_args::TableType));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendTableStart_args)
};

struct ThriftBackup_SendTableStart_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_SendTableStart_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendTableStart_result)
};

struct ThriftBackup_SendTableStart2_args {
    ETableType TableType = ETableType::ett_m_sms;
    // checktabletype is passed to the controller unchanged.
    bool checktabletype = false;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(
            field<Enum<ETableType>>(1, "TableType", &ThriftBackup_SendTableStart2_args::TableType),
            field<Bool>(2, "checktabletype", &ThriftBackup_SendTableStart2_args::checktabletype));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendTableStart2_args)
};

struct ThriftBackup_SendTableStart2_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_SendTableStart2_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendTableStart2_result)
};

struct ThriftBackup_SendTableRow_args {
    // The handler ignores the i32 keys and forwards only the STableCell values.
    TableRow Row;

    static auto fields() {
        using namespace ThriftWire;
        // Map<I32, Struct<STableCell>> mirrors TableRow: an i32 key per cell and a nested struct
        // as each value.
        return std::make_tuple(
            field<Map<I32, Struct<STableCell>>>(1, "Row", &ThriftBackup_SendTableRow_args::Row));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendTableRow_args)
};

struct ThriftBackup_SendTableRow_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_SendTableRow_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendTableRow_result)
};

struct ThriftBackup_SendTableRows_args {
    TableRows Rows;

    static auto fields() {
        using namespace ThriftWire;
        // Two levels of map: the outer i32 key per row and the inner one per cell, so Rows[0][3]
        // is the cell under key 3 of the row under key 0.
        return std::make_tuple(
            field<Map<I32, Map<I32, Struct<STableCell>>>>(1, "Rows", &ThriftBackup_SendTableRows_args::Rows));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendTableRows_args)
};

struct ThriftBackup_SendTableRows_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_SendTableRows_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendTableRows_result)
};

struct ThriftBackup_SendFile_args {
    std::string uri;
    std::string data;

    static auto fields() {
        using namespace ThriftWire;
        // uri is a String field and data a Binary one, though both are held in std::string;
        // std::string keeps zero bytes, and the handler passes data on with its size.
        return std::make_tuple(field<String>(1, "uri", &ThriftBackup_SendFile_args::uri),
                               field<Binary>(2, "data", &ThriftBackup_SendFile_args::data));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendFile_args)
};

struct ThriftBackup_SendFile_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_SendFile_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendFile_result)
};

// Same members in the same order as SendFileChunk2_args, which the shared client template
// sendFileChunk relies on.
struct ThriftBackup_SendFileChunk_args {
    std::string uri;
    // chunkindex and chunkcount are both int32_t, so the compiler cannot catch them swapped in an
    // initializer; the handler forwards both to the controller unchanged.
    int32_t chunkindex = 0;
    int32_t chunkcount = 0;
    std::string data;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(field<String>(1, "uri", &ThriftBackup_SendFileChunk_args::uri),
                               field<I32>(2, "chunkindex", &ThriftBackup_SendFileChunk_args::chunkindex),
                               field<I32>(3, "chunkcount", &ThriftBackup_SendFileChunk_args::chunkcount),
                               field<Binary>(4, "data", &ThriftBackup_SendFileChunk_args::data));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendFileChunk_args)
};

struct ThriftBackup_SendFileChunk_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_SendFileChunk_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendFileChunk_result)
};

// Same layout as SendFileChunk_args; only the struct and method name differ, and the handler
// routes this one to SendFileChunk2Result.
struct ThriftBackup_SendFileChunk2_args {
    std::string uri;
    int32_t chunkindex = 0;
    int32_t chunkcount = 0;
    std::string data;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(field<String>(1, "uri", &ThriftBackup_SendFileChunk2_args::uri),
                               field<I32>(2, "chunkindex", &ThriftBackup_SendFileChunk2_args::chunkindex),
                               field<I32>(3, "chunkcount", &ThriftBackup_SendFileChunk2_args::chunkcount),
                               field<Binary>(4, "data", &ThriftBackup_SendFileChunk2_args::data));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendFileChunk2_args)
};

struct ThriftBackup_SendFileChunk2_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_SendFileChunk2_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendFileChunk2_result)
};

// The handler discards log and answers astsuccess without calling the controller.
struct ThriftBackup_SendLog_args {
    std::string log;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(field<String>(1, "log", &ThriftBackup_SendLog_args::log));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendLog_args)
};

// Still a two-way reply: the client waits for it even though the handler's answer never varies.
struct ThriftBackup_SendLog_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_SendLog_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_SendLog_result)
};

// allRowsSent goes to the controller's BackupFinishResult unchanged.
struct ThriftBackup_BackupFinish_args {
    bool allRowsSent = false;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(field<Bool>(1, "allRowsSent", &ThriftBackup_BackupFinish_args::allRowsSent));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_BackupFinish_args)
};

struct ThriftBackup_BackupFinish_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_BackupFinish_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_BackupFinish_result)
};

// retryKey follows allRowsSent as field 2; the handler converts it to QString for
// backupFinishWhatsappResult.
struct ThriftBackup_BackupFinishWhatsapp_args {
    bool allRowsSent = false;
    std::string retryKey;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(
            field<Bool>(1, "allRowsSent", &ThriftBackup_BackupFinishWhatsapp_args::allRowsSent),
            field<String>(2, "retryKey", &ThriftBackup_BackupFinishWhatsapp_args::retryKey));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_BackupFinishWhatsapp_args)
};

// As with every reply struct here, an empty success after reading makes the client throw
// MISSING_RESULT.
struct ThriftBackup_BackupFinishWhatsapp_result {
    std::optional<SResult> success;

    static auto fields() {
        return std::make_tuple(ThriftWire::field<ThriftWire::Struct<SResult>>(
            0, "success", &ThriftBackup_BackupFinishWhatsapp_result::success));
    }
    THRIFT_WIRE_STRUCT(ThriftBackup_BackupFinishWhatsapp_result)
};
