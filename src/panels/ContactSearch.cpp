/*
 * Searches a reader's loaded conversations for words in the conversation name, the participant
 * addresses or the participant person fields, and writes the hits into a result table.
 * SearchContact walks the keys in sorted order, passes each conversation through isExamined and
 * isHit, and numbers the hits densely from "0".
 */
#include "panels/ContactSearch.h"

#include <algorithm>

namespace {

// Every message type from text (2) to event (512).
constexpr quint64 kMessageTypes2To512 = 1022;

// The isEmpty test keeps an empty word from matching anything.
bool containsWord(const QString& text, const QString& word, Qt::CaseSensitivity cs) {
    return !word.isEmpty() && text.contains(word, cs);
}

bool participantMatches(const TMessageAccountRecord& participant, const QString& word) {
    for (const QString& address : participant.Addresses())
        if (containsWord(address, word, Qt::CaseSensitive)) return true;
    const TMessagePersonRecordPtr& person = participant.ABPersonRecord();
    // Without a person record, only the addresses can match.
    if (!person) return false;
    for (const QString& field : {person->FirstName(), person->LastName(), person->FullName(),
                                 person->NickName(), person->Organization(), person->Department()})
        if (containsWord(field, word, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

bool ContactSearch::isExamined(const TMessageIndexRecord& conversation) {
    // Either condition is enough: a conversation is examined when its read status is 1 or it has
    // any message of the masked types.
    return conversation.ReadMessageStatus() == 1 || conversation.GetMessageCounts(kMessageTypes2To512) != 0;
}

bool ContactSearch::isHit(const TMessageIndexRecord& conversation, const QStringList& words) {
    for (const QString& word : words)
        if (containsWord(conversation.DisplayName(), word, Qt::CaseInsensitive)) return true;
    for (const TMessageAccountRecordPtr& participant :
         conversation.MessageAccountRecordDictionary().values()) {
        if (!participant) continue;
        for (const QString& word : words)
            if (participantMatches(*participant, word)) return true;
    }
    return false;
}

bool ContactSearch::SearchContact(const QStringList& words,
                                  const TMessageIndexRecordDictionary* conversations,
                                  TSearchResultDictionary& results) {
    results.clear();
    if (!conversations) return false;
    QStringList keys = conversations->keys();
    // QStringList sorts by text, so the keys "10" and "2" are visited as "10" then "2"; the order
    // is the same on every run.
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        const TMessageIndexRecordPtr conversation = conversations->value(key);
        if (!conversation || !isExamined(*conversation) || !isHit(*conversation, words)) continue;
        QVariantHash hit;
        hit.insert(QStringLiteral("messageindexrecordkey"), conversation->Key());
        hit.insert(QStringLiteral("unixtime"), double(conversation->GetUnixTime()));
        // The result key is the count before insertion, so two hits become "0" and "1" whatever
        // their conversation keys are.
        results.insert(QString::number(results.size()), hit);
    }
    return true;
}
