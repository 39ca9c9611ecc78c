#pragma once

#include <QByteArray>

class SMSMessageManager;

// A canonical text of everything an iOS Messages read produced: every record with all its
// fields and extra entries, every conversation with its participants, chain ends, counts and
// days, the attachments, the owner's numbers and the reader's lookup tables, all in sorted
// order. Two builds of the reader made the same output when their texts are byte-identical.
class IosReaderDump {
public:
    static QByteArray text(SMSMessageManager& reader);
};
