/*
 * Supplies the name and range functions that enumTraits returns for ETableType and EResultType.
 */
#include "android/ThriftBackupEnums.h"

#include <array>

namespace {
constexpr std::array<const char*, 21> kTableTypeNames = {
    "ett_m_sms",         "ett_m_pdu",         "ett_m_threads",  "ett_m_part",
    "ett_c_contacts",    "ett_c_rawcontacts", "ett_c_data",     "ett_c_canonicaladdresses",
    "ett_c_groups",      "ett_m_pending",     "ett_c_settings", "ett_m_draft",
    "ett_p_siminfo",     "ett_m_threadssms",  "ett_m_imft",     "ett_m_imftfile",
    "ett_m_imthumbnail", "ett_m_imchats",     "ett_m_threads2", "ett_m_imthreads",
    "ett_test",
};
constexpr std::array<const char*, 5> kResultTypeNames = {
    "asterrorbreak", "asterrorcontinue", "astsuccess", "astupdate", "astforceupdate",
};
}  // namespace

bool isValidTableType(int32_t raw) { return raw >= 1 && raw <= 21; }

const char* tableTypeName(ETableType value) {
    const auto raw = static_cast<int32_t>(value);
    // Values start at 1, so the index is raw - 1: ett_test (21) reads kTableTypeNames[20].
    // Anything outside 1 to 21 gets "<invalid>" and never indexes the array.
    return isValidTableType(raw) ? kTableTypeNames[raw - 1] : "<invalid>";
}

bool isValidResultType(int32_t raw) { return raw >= -1 && raw <= 3; }

const char* resultTypeName(EResultType value) {
    const auto raw = static_cast<int32_t>(value);
    // The first value is -1, so the index is raw + 1: -1 gives index 0, asterrorbreak, and 3 gives
    // index 4, astforceupdate.
    return isValidResultType(raw) ? kResultTypeNames[raw + 1] : "<invalid>";
}
