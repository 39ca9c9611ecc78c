#pragma once

#include "model/TMessageIndexRecord.h"
#include "model/TMessageRecord.h"

#include <QHash>

#include <vector>

class MessageManager;

// Files the records of one reading step into the record table and links them into their
// conversations, with exactly the outcome of calling, record after record, the
// conversation's LinkMessageRecord and then the reader's AddMessageRecord.
//
// Linking one record at a time walks the conversation's chain back from its end, looking
// every record up by key, to find the place of a record older than the last one: the MMS
// parts, read after every SMS, walked most of their conversations that way. Here the chain
// of each conversation is kept as an array while the step's records are placed (the same
// rule: after the last record, from the end, that is not later), the conversation still
// files each record under its day and counts it in the original order, and the chain keys
// are written once at the end.
//
// The quick way needs what every read of a fresh reader has: the step's keys new and
// distinct, the conversations' chains well formed, the records live. When any of that does
// not hold, finish() does the plain record-after-record work instead.
class AndroidMessageManagerLinker {
public:
    explicit AndroidMessageManagerLinker(MessageManager& reader) : reader_(reader) {}
    AndroidMessageManagerLinker(const AndroidMessageManagerLinker&) = delete;
    AndroidMessageManagerLinker& operator=(const AndroidMessageManagerLinker&) = delete;

    struct Link {
        double time;
        TMessageRecord* record;
    };
    // Chains of conversations from first to last record, as a linker left them.
    using Chains = QHash<const TMessageIndexRecord*, std::vector<Link>>;

    void reserve(size_t count) { ops_.reserve(count); }
    // The chains this linker leaves, handed to `kept` at finish() (when it linked the quick way).
    void keepChains(Chains* kept) { keep_ = kept; }
    // The chains the linker of the step just before left, nothing having touched the chains
    // or the record table since: they stand for the walk of those conversations' chains.
    void useChains(Chains* chains) { use_ = chains; }
    // Queues a record whose key is set. The conversation must stay in the reader's tables
    // until finish().
    void add(TMessageRecordPtr record, TMessageIndexRecord* conversation, bool timeOrderCheck);
    // Files and links every queued record; nothing else may touch the conversations' chains
    // or the record table between the first add() and this call.
    void finish();

private:
    struct Op {
        TMessageRecordPtr record;
        TMessageIndexRecord* conversation;
        bool timeOrderCheck;
    };
    bool quickLinking();
    void plainLinking();
    // The conversation's chain from its first record to its last, or false when it is not
    // a plain chain of records filed under their keys.
    bool readChain(const TMessageIndexRecord& conversation, const TMessageRecordDictionary& records,
                   std::vector<Link>& chain) const;

    MessageManager& reader_;
    std::vector<Op> ops_;
    Chains* keep_ = nullptr;
    Chains* use_ = nullptr;
};
