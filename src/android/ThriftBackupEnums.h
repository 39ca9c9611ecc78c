#pragma once

#include <cstdint>

// The Android table that a batch of rows comes from. Travels as i32; valid values are 1 to 21.
enum class ETableType : int32_t {
    ett_m_sms = 1,
    ett_m_pdu = 2,
    ett_m_threads = 3,
    ett_m_part = 4,
    ett_c_contacts = 5,
    ett_c_rawcontacts = 6,
    ett_c_data = 7,
    ett_c_canonicaladdresses = 8,
    ett_c_groups = 9,
    ett_m_pending = 10,
    ett_c_settings = 11,
    ett_m_draft = 12,
    ett_p_siminfo = 13,
    ett_m_threadssms = 14,
    ett_m_imft = 15,
    ett_m_imftfile = 16,
    ett_m_imthumbnail = 17,
    ett_m_imchats = 18,
    ett_m_threads2 = 19,
    ett_m_imthreads = 20,
    ett_test = 21,
};

// The outcome of a call. Travels as i32; valid values are -1 to 3 (the first one is -1).
enum class EResultType : int32_t {
    asterrorbreak = -1,
    asterrorcontinue = 0,
    astsuccess = 1,
    astupdate = 2,
    astforceupdate = 3,
};

// What the wire templates need to know of an enumeration: its name, its range and its value names.
template <class E>
struct EnumTraits {
    const char* name;
    bool (*valid)(int32_t raw);
    const char* (*valueName)(E value);
};

bool isValidTableType(int32_t raw);
const char* tableTypeName(ETableType value);
bool isValidResultType(int32_t raw);
const char* resultTypeName(EResultType value);

constexpr EnumTraits<ETableType> enumTraits(ETableType) {
    return {"ETableType", isValidTableType, tableTypeName};
}
constexpr EnumTraits<EResultType> enumTraits(EResultType) {
    return {"EResultType", isValidResultType, resultTypeName};
}
