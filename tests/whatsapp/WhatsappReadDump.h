#pragma once

#include <QString>

class WhatsappMessageManager;

namespace WhatsappTestSupport {

// A canonical text of everything a read of the Android store left in the reader: records
// with every field and entry, conversations with members, counts and days, and the lookup
// tables. Two builds of the reader compare their reads by it.
QString readDump(const WhatsappMessageManager& reader);

}  // namespace WhatsappTestSupport
