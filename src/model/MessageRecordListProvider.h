#pragma once

#include "model/TMessageRecord.h"

// Gives the record dictionary of the reader of a source for a database type. The main
// window controller serves it; the conversation record asks for it when it has no summary
// of its own. Called on the main thread.
class MessageRecordListProvider {
public:
    virtual ~MessageRecordListProvider() = default;
    // Null when the source has no reader or nothing is loaded.
    virtual const TMessageRecordDictionary* GetMessageRecordList(quint64 messageSource, quint64 dbTypeMain) = 0;

    // The process-wide provider; null until one is installed.
    static MessageRecordListProvider* current();
    static void setCurrent(MessageRecordListProvider* provider);
};
