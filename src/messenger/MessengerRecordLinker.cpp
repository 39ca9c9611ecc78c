/*
 * Collects record and conversation pairs in two stages, pending until commit and committed after,
 * so that drop forgets only the newest uncommitted pairs. finish groups the committed pairs by
 * conversation, in the order each conversation first appears. For each group it picks either the
 * one-pass sort-and-chain or linking each record through LinkMessageRecord. It then files every
 * record into the reader's normal list and empties the committed store. Nothing reaches the reader
 * before finish, and pairs still pending at that point stay pending.
 */
#include "messenger/MessengerRecordLinker.h"

#include "model/MessageManager.h"

#include <QHash>
#include <QSet>

#include <algorithm>

void MessengerRecordLinker::add(TMessageRecordPtr record, TMessageIndexRecordPtr conversation) {
    pending_.push_back(Op{std::move(record), std::move(conversation)});
}

void MessengerRecordLinker::commit() {
    // With nothing committed yet, a swap moves the whole pending vector in at no copying cost and
    // leaves pending_ empty.
    if (committed_.empty()) {
        committed_.swap(pending_);
        return;
    }
    // Otherwise the pending pairs are moved onto the end, which keeps the order of adding across
    // commits.
    committed_.insert(committed_.end(), std::make_move_iterator(pending_.begin()),
                      std::make_move_iterator(pending_.end()));
    pending_.clear();
}

void MessengerRecordLinker::drop() { pending_.clear(); }

void MessengerRecordLinker::finish(MessageManager& reader) {
    TMessageRecordDictionary& records = reader.GetMessageRecordList(DBTypeMainCode::Normal);
    // One reservation for all committed records spares repeated rehashing while they are filed.
    records.reserve(records.size() + qsizetype(committed_.size()));

    // The conversations in the order they first appear, each with its records in order.
    QHash<const TMessageIndexRecord*, qsizetype> groupOf;
    // Each group holds pointers into committed_, so committed_ must not change until the groups
    // are done; every group gets at least one op, so ops.front() below always exists.
    std::vector<std::vector<const Op*>> groups;
    for (const Op& op : committed_) {
        auto it = groupOf.constFind(op.conversation.get());
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(op.conversation.get(), qsizetype(groups.size()));
            groups.emplace_back();
        }
        groups[size_t(*it)].push_back(&op);
    }

    for (const std::vector<const Op*>& ops : groups) {
        const TMessageIndexRecord& conversation = *ops.front()->conversation;
        // The quick road needs a conversation with no chain yet and records that are each keyed,
        // unlinked, not already filed, of the normal type and unique within the group; the first
        // record failing any test ends the check.
        bool quick = conversation.FirstMessageRecordKey().isEmpty();
        QSet<QString> keys;
        keys.reserve(qsizetype(ops.size()));
        for (const Op* op : ops) {
            const TMessageRecord& record = *op->record;
            if (!quick) break;
            quick = !record.Key().isEmpty() && record.PreMessageRecordKey().isEmpty() &&
                    record.NextMessageRecordKey().isEmpty() && !records.contains(record.Key()) &&
                    record.DBTypeMain() == DBTypeMainCode::Normal;
            if (quick) {
                const qsizetype before = keys.size();
                // A key seen before leaves the set's size unchanged, so a duplicate key within the
                // group sends it down the plain road.
                keys.insert(record.Key());
                quick = keys.size() != before;
            }
        }
        if (quick)
            quickLinking(records, ops);
        else
            plainLinking(records, ops);
    }
    // shrink_to_fit gives back the vector's memory as well as its elements; pending_ is left as it
    // was.
    committed_.clear();
    committed_.shrink_to_fit();
}

void MessengerRecordLinker::plainLinking(TMessageRecordDictionary& records,
                                         const std::vector<const Op*>& ops) {
    // Each record is linked against the records filed before it and then filed itself, so the next
    // record in the group can find it.
    for (const Op* op : ops) {
        op->conversation->LinkMessageRecord(records, op->record, true);
        op->record->setAddedToList(true);
        records.insert(op->record->Key(), op->record);
    }
}

void MessengerRecordLinker::quickLinking(TMessageRecordDictionary& records,
                                         const std::vector<const Op*>& ops) {
    TMessageIndexRecord& conversation = *ops.front()->conversation;
    // Days and counts in the order the records came, as linking files them: with no last
    // record to find, LinkMessageRecord only files the record under its day and counts it.
    static const TMessageRecordDictionary none;
    // Clearing the last key before each call keeps LinkMessageRecord from looking for a last
    // record in the empty dictionary.
    for (const Op* op : ops) {
        conversation.setLastMessageRecordKey(QString());
        conversation.LinkMessageRecord(none, op->record, true);
    }

    // The last displayable record moves only when a record joins at the chain's end, which
    // is when it is not earlier than every record before it; the first record starts it.
    QString lastDisplayKey = ops.front()->record->Key();
    double latest = ops.front()->record->UnixTime();
    // For example, times 5, 3, 7 in arrival order: the first record's key starts it, 3 is earlier
    // than 5 and is passed over, and 7 raises latest to 7 and takes the key if its type is in the
    // mask.
    for (size_t i = 1; i < ops.size(); ++i) {
        const TMessageRecord& record = *ops[i]->record;
        if (record.UnixTime() >= latest) {
            latest = record.UnixTime();
            if (record.MessageType() & MessageTypeCode::LastDisplayableMask) lastDisplayKey = record.Key();
        }
    }

    std::vector<TMessageRecord*> chain;
    chain.reserve(ops.size());
    for (const Op* op : ops) chain.push_back(op->record.get());
    // stable_sort keeps records with equal times in arrival order; arrivals at 30, 10, 20 give the
    // chain 10, 20, 30, with empty previous and next keys at the two ends.
    std::stable_sort(chain.begin(), chain.end(), [](const TMessageRecord* a, const TMessageRecord* b) {
        return a->UnixTime() < b->UnixTime();
    });
    for (size_t k = 0; k < chain.size(); ++k) {
        chain[k]->setPreMessageRecordKey(k > 0 ? chain[k - 1]->Key() : QString());
        chain[k]->setNextMessageRecordKey(k + 1 < chain.size() ? chain[k + 1]->Key() : QString());
    }
    conversation.setFirstMessageRecordKey(chain.front()->Key());
    conversation.setLastMessageRecordKey(chain.back()->Key());
    conversation.setLastMessageRecordDisplayKey(lastDisplayKey);
    // Records are filed only after all keys are set, so each filed record already carries its
    // final links.
    for (const Op* op : ops) {
        op->record->setAddedToList(true);
        records.insert(op->record->Key(), op->record);
    }
}
