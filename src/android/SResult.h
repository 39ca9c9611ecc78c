/*
 * A command's result code and text, with its Thrift field ids and wire types listed in fields().
 */
#pragma once

#include "android/ThriftBackupEnums.h"
#include "android/ThriftWire.h"

#include <string>

// The reply of every two-way service method except GetBackupConfig.
struct SResult {
    // A default-built result holds asterrorbreak until a handler sets it.
    EResultType ResultType = EResultType::asterrorbreak;
    std::string ResultString;

    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(field<Enum<EResultType>>(1, "ResultType", &SResult::ResultType),
                               field<String>(2, "ResultString", &SResult::ResultString));
    }
    THRIFT_WIRE_STRUCT(SResult)
};
