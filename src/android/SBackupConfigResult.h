#pragma once

#include "android/SResult.h"

// The reply of GetBackupConfig: the transfer settings the phone asks for before a transfer.
struct SBackupConfigResult {
    SResult CommandResult;
    bool ignoreMMS = false;
    int32_t protocolversion = 0;
    int32_t servertype = 0;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(
            field<Struct<SResult>>(1, "CommandResult", &SBackupConfigResult::CommandResult),
            field<Bool>(2, "ignoreMMS", &SBackupConfigResult::ignoreMMS),
            field<I32>(3, "protocolversion", &SBackupConfigResult::protocolversion),
            field<I32>(4, "servertype", &SBackupConfigResult::servertype));
    }
    THRIFT_WIRE_STRUCT(SBackupConfigResult)
};
