#pragma once

#include "model/MessageManager.h"
#include "model/ReaderControllerInterface.h"

#include <QStringList>

// The contact search: the conversations a reader has loaded whose name, participant
// addresses or participant person names contain one of the words. Names are compared
// without case, addresses with it; an empty word is contained in nothing. A conversation
// whose messages are all read and none of types 2 to 512 is never examined. Widget-free;
// runs on the search worker while the window holds its lock.
class ContactSearch {
public:
    // Empties the result table, then adds {"messageindexrecordkey", "unixtime"} for every
    // hit under "0", "1", ... in the order of the conversations' keys (the same list each
    // time). NO when there are no conversations to search (the table stays empty).
    static bool SearchContact(const QStringList& words, const TMessageIndexRecordDictionary* conversations,
                              TSearchResultDictionary& results);
    // Whether the conversation would be examined, and whether it is a hit.
    static bool isExamined(const TMessageIndexRecord& conversation);
    static bool isHit(const TMessageIndexRecord& conversation, const QStringList& words);
};
