/*
 * Raises the INVALID_DATA protocol errors that the field-table readers throw, each message naming
 * the missing field, the bad enumeration value or the map mismatch.
 */
#include "android/ThriftWire.h"

namespace ThriftWire {

void throwMissingField(const char* name) {
    throw TProtocolException(TProtocolException::INVALID_DATA,
                             std::string("Missing required value for field: ") + name);
}

// For example, a value of 7 read for EResultType gives "Invalid enum value (7) for EResultType".
void throwInvalidEnum(int32_t value, const char* enumName) {
    throw TProtocolException(TProtocolException::INVALID_DATA,
                             "Invalid enum value (" + std::to_string(value) + ") for " + enumName);
}

void throwMapTypes() {
    throw TProtocolException(TProtocolException::INVALID_DATA, "Map element types do not match");
}

}  // namespace ThriftWire
