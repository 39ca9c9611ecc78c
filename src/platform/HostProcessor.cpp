#include "platform/HostProcessor.h"

#include <array>

namespace {

struct Entry {
    const char* architecture;
    HostProcessorInfo info;
};

// Qt's architecture names and the processor codes the service expects for them:
// type 7 is the 32-bit x86 family and 12 the 32-bit ARM family; the 64-bit families add the
// 64-bit flag 0x01000000 (16777223 and 16777228). Subtype 3 is "any x86" and 0 "any ARM".
constexpr std::array<Entry, 4> kTable{{
    {"x86_64", {0x01000007, 3}},
    {"i386", {7, 3}},
    {"arm64", {0x0100000c, 0}},
    {"arm", {12, 0}},
}};

}  // namespace

HostProcessorInfo hostProcessorInfo(const QString& architecture) {
    for (const Entry& entry : kTable)
        if (architecture == QLatin1String(entry.architecture)) return entry.info;
    return {};
}
