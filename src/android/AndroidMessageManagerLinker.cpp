#include "android/AndroidMessageManagerLinker.h"

#include "model/MessageManager.h"

#include <QHash>

#include <algorithm>

void AndroidMessageManagerLinker::add(TMessageRecordPtr record, TMessageIndexRecord* conversation,
                                      bool timeOrderCheck) {
    ops_.push_back(Op{std::move(record), conversation, timeOrderCheck});
}

void AndroidMessageManagerLinker::finish() {
    if (!ops_.empty() && !quickLinking()) plainLinking();
    ops_.clear();
    ops_.shrink_to_fit();
}

void AndroidMessageManagerLinker::plainLinking() {
    for (const Op& op : ops_) {
        op.conversation->LinkMessageRecord(reader_.GetMessageRecordList(op.record->DBTypeMain()), op.record,
                                           op.timeOrderCheck);
        reader_.AddMessageRecord(op.record);
    }
}

namespace {
// Chain keys are copies of the records' own keys, so they mostly share their text: equal
// data spares reading the characters of both.
bool sameText(const QString& a, const QString& b) {
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}
}  // namespace

bool AndroidMessageManagerLinker::readChain(const TMessageIndexRecord& conversation,
                                            const TMessageRecordDictionary& records,
                                            std::vector<Link>& chain) const {
    chain.clear();
    const QString& first = conversation.FirstMessageRecordKey();
    if (first.isEmpty()) return true;  // the first record linked starts the chain afresh
    // From the last record back to the first, every record filed under its key, each naming
    // its neighbours, and no longer than the table: then the walk of the linking sees a
    // plain list.
    QString key = conversation.LastMessageRecordKey();
    QString after;  // the key of the record read before, which follows this one
    const qsizetype limit = records.size();
    for (;;) {
        const auto it = records.constFind(key);
        if (it == records.constEnd() || !*it) return false;
        TMessageRecord& record = **it;
        if (!sameText(record.Key(), key) || !sameText(record.NextMessageRecordKey(), after)) return false;
        if (qsizetype(chain.size()) >= limit) return false;
        chain.push_back(Link{record.UnixTime(), &record});
        const QString& before = record.PreMessageRecordKey();
        if (before.isEmpty()) {
            if (!sameText(key, first)) return false;
            break;
        }
        after = key;
        key = before;
    }
    std::reverse(chain.begin(), chain.end());
    return true;
}

bool AndroidMessageManagerLinker::quickLinking() {
    TMessageRecordDictionary& records = reader_.GetMessageRecordList(DBTypeMainCode::Normal);
    // The day filing below relies on no record being filed under the empty key.
    if (records.contains(QString())) return false;

    // The conversations in the order they first appear, each with its records in order.
    QHash<TMessageIndexRecord*, qsizetype> groupOf;
    std::vector<TMessageIndexRecord*> conversations;
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < ops_.size(); ++i) {
        const Op& op = ops_[i];
        const TMessageRecord& record = *op.record;
        if (record.DBTypeMain() != DBTypeMainCode::Normal || record.Key().isEmpty() ||
            !record.PreMessageRecordKey().isEmpty() || !record.NextMessageRecordKey().isEmpty())
            return false;
        auto it = groupOf.constFind(op.conversation);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(op.conversation, qsizetype(groups.size()));
            conversations.push_back(op.conversation);
            groups.emplace_back();
        }
        groups[size_t(*it)].push_back(i);
    }

    // The chains as they stand, read before any new record is filed.
    std::vector<std::vector<Link>> chains(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const TMessageIndexRecord& conversation = *conversations[g];
        if (use_) {
            const auto kept = use_->find(&conversation);
            if (kept != use_->end()) {
                std::vector<Link>& chain = *kept;
                if (!chain.empty() && sameText(chain.front().record->Key(), conversation.FirstMessageRecordKey()) &&
                    sameText(chain.back().record->Key(), conversation.LastMessageRecordKey())) {
                    chains[g] = std::move(chain);
                    continue;
                }
            }
        }
        if (!readChain(conversation, records, chains[g])) return false;
    }

    // Every key new and distinct.
    for (const Op& op : ops_)
        if (records.contains(op.record->Key())) return false;
    const qsizetype before = records.size();
    for (const Op& op : ops_) reader_.AddMessageRecord(op.record);
    if (records.size() != before + qsizetype(ops_.size())) {
        for (const Op& op : ops_) records.remove(op.record->Key());
        return false;
    }

    std::vector<QString> lastDisplayKeys(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) lastDisplayKeys[g] = conversations[g]->LastMessageRecordDisplayKey();

    // The days and counts first, every record in the order it came: the conversation files
    // it under its day and counts it as it would after linking it, since it finds no last
    // record to link it to. Neighbouring records mostly share a day, which the conversation's
    // day lookup keeps at hand.
    for (const Op& op : ops_) {
        op.conversation->setLastMessageRecordKey(QString());
        op.conversation->LinkMessageRecord(records, op.record, op.timeOrderCheck);
    }

    for (size_t g = 0; g < groups.size(); ++g) {
        TMessageIndexRecord& conversation = *conversations[g];
        std::vector<Link>& chain = chains[g];
        QString& lastDisplayKey = lastDisplayKeys[g];
        for (const size_t i : groups[g]) {
            const Op& op = ops_[i];
            TMessageRecord& record = *op.record;
            const Link link{record.UnixTime(), &record};
            if (chain.empty()) {
                chain.push_back(link);
                lastDisplayKey = record.Key();
            } else if (!op.timeOrderCheck || link.time >= chain.back().time) {
                chain.push_back(link);
                if (record.MessageType() & MessageTypeCode::LastDisplayableMask) lastDisplayKey = record.Key();
            } else {
                // After the last record, from the end, that is not later; else at the front.
                size_t at = chain.size() - 1;
                while (at > 0 && !(link.time >= chain[at - 1].time)) --at;
                chain.insert(chain.begin() + std::ptrdiff_t(at), link);
            }
        }
        for (size_t k = 0; k < chain.size(); ++k) {
            TMessageRecord& record = *chain[k].record;
            const QString& previous = k > 0 ? chain[k - 1].record->Key() : QString();
            const QString& next = k + 1 < chain.size() ? chain[k + 1].record->Key() : QString();
            if (!sameText(record.PreMessageRecordKey(), previous)) record.setPreMessageRecordKey(previous);
            if (!sameText(record.NextMessageRecordKey(), next)) record.setNextMessageRecordKey(next);
        }
        conversation.setFirstMessageRecordKey(chain.front().record->Key());
        conversation.setLastMessageRecordKey(chain.back().record->Key());
        conversation.setLastMessageRecordDisplayKey(lastDisplayKey);
    }
    if (keep_) {
        keep_->clear();
        for (size_t g = 0; g < groups.size(); ++g) keep_->insert(conversations[g], std::move(chains[g]));
    }
    return true;
}
