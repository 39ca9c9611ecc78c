#pragma once

#include "model/TMessageIndexRecord.h"
#include "model/TMessageRecord.h"

#include <QString>

// What the file writers take from their surroundings: the conversations of the save panel's
// step 3, the source and database type chosen for saving, the settings they read, the name
// look-ups and the loader note. The application's controller answers it, and so do the save
// tool and the tests. The table, the settings and the loader are reached on the main thread
// (through Dispatch::mainSync); the record and name look-ups and readConversationMessages run
// on the writer's worker, while the user-interface lock keeps every other task away.
class saveWriterHost {
public:
    virtual ~saveWriterHost() = default;

    // The step-3 conversation table (its column "4"): its rows and the record of a row (none
    // for a row without one).
    virtual int step3ContactCount() const = 0;
    virtual TMessageIndexRecordPtr step3ContactAtRow(int row) const = 0;

    virtual quint64 CurrentMessageSourceCopy() const = 0;
    virtual quint64 CurrentDBTypeMainCopy() const = 0;
    // The message records of a source and database type: key to record. Held by the reader;
    // nobody changes them while the save runs (the user-interface lock is on).
    virtual const TMessageRecordDictionary* GetMessageRecordList(quint64 source,
                                                                 quint64 dbTypeMain) const = 0;
    // The names of a message as its source's reader gives them.
    virtual QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                    quint64 lengthLimit) const = 0;
    // The settings value "NSNumber_SHOWINFO_SENDER" (0 off, 1 and 2 the two styles).
    virtual quint64 senderInfoSetting() const = 0;

    // Reads the messages of a conversation not read yet (iOS Messages reads them conversation
    // by conversation), reporting in the given progress section. Worker thread.
    virtual void readConversationMessages(const TMessageIndexRecordPtr& conversation, quint64 section,
                                          quint64 sectionPercent) = 0;

    // The loader's note while a file is written ("Saving: <file name>").
    virtual void showLoaderNote(const QString& note) = 0;
};
