#pragma once

#include "model/TMessageIndexRecord.h"
#include "model/TMessageRecord.h"

#include <vector>

class MessageManager;

// Holds the records a Messenger read builds until the rows behind them are committed, then
// files them into the reader's normal list and links them into their conversations in one
// go, with exactly the chains, days and counts that linking them one at a time in time
// order (TMessageIndexRecord::LinkMessageRecord, then filing under the key) gives.
//
// One at a time, a record older than the chain's last walks back along the chain to its
// place; a download lists messages newest first, so every record walks the whole chain.
// Placed that way each record lands after the last one that is not later than it, so a
// chain built from nothing is the records in a stable sort by time: sorted once here.
// A conversation that already has a chain, or a key already filed, takes the plain road.
class MessengerRecordLinker {
public:
    void add(TMessageRecordPtr record, TMessageIndexRecordPtr conversation);
    // The records added since the last commit or drop are kept for linking.
    void commit();
    // The records added since the last commit are forgotten.
    void drop();
    // Files and links every committed record into the reader's normal list.
    void finish(MessageManager& reader);
    bool empty() const { return pending_.empty() && committed_.empty(); }

private:
    struct Op {
        TMessageRecordPtr record;
        TMessageIndexRecordPtr conversation;
    };
    static void plainLinking(TMessageRecordDictionary& records, const std::vector<const Op*>& ops);
    static void quickLinking(TMessageRecordDictionary& records, const std::vector<const Op*>& ops);

    std::vector<Op> pending_;
    std::vector<Op> committed_;
};
