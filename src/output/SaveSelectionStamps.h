#pragma once

#include "model/TMessageIndexRecord.h"

#include <QTimeZone>

#include <vector>

// The save panel's choice of days and messages, kept in the records themselves: a day or
// message counts as chosen when its SelectVersion is at least its conversation's minimum
// (SelectVersionMin_Days, SelectVersionMin_Message). Raising a minimum by one drops every
// earlier choice at once; stamping writes the minimum into a record. The panel's lists, the
// writers and the conversation builders all read the choice through here. Widget-free; main
// thread (the records belong to it while the panel runs).
class SaveSelectionStamps {
public:
    // Attachment kinds of the count of an attachment copy (image, audio, video, contact, file).
    static constexpr quint64 kAttachmentMask = 188;
    // Every message kind.
    static constexpr quint64 kEveryMessageMask = 1022;

    static bool dayChosen(const TMessageIndexRecord& conversation, const TMessageIndexDaysRecord& day);
    static bool messageChosen(const TMessageIndexRecord& conversation, const TMessageRecord& message);

    // Entering step 3: both minimums back to 1 (every record is created with stamp 1, so
    // everything counts as chosen again) and the chosen count set to the conversation's
    // messages of the output type (attachments only for output type 3).
    static void resetForStep3(TMessageIndexRecord& conversation, qint64 outputType);

    // A selection made in a list: optionally raise the minimum first (drops the earlier
    // choice), then stamp each selected record with it.
    static void stampDays(TMessageIndexRecord& conversation,
                          const std::vector<TMessageIndexDaysRecord*>& selected, bool raiseFirst);
    static void stampMessages(TMessageIndexRecord& conversation, const std::vector<TMessageRecord*>& selected,
                              bool raiseFirst);

    // The rows a list shows as selected: walks the listed records from the first and stops once
    // rowCount rows are collected. A day is collected when enabled and chosen; a message when
    // chosen or when `force` is set. Every collected record is stamped with the minimum.
    static std::vector<int> chosenDayRows(const TMessageIndexRecord& conversation,
                                          const std::vector<TMessageIndexDaysRecordPtr>& days, int rowCount);
    static std::vector<int> chosenMessageRows(const TMessageIndexRecord& conversation,
                                              const std::vector<TMessageRecordPtr>& messages, int rowCount,
                                              bool force);

    // A new day choice: no message of the conversation stays chosen until the messages of the
    // chosen days are stamped again (a day click, and "Select All"/"Deselect All" on the days).
    static void dropMessageChoice(TMessageIndexRecord& conversation);

    // The days a conversation lists: all, or for attachment copies only those with attachments.
    static std::vector<TMessageIndexDaysRecordPtr> listedDays(TMessageIndexRecord& conversation,
                                                              bool attachmentsOnly);

    // The messages of the given days in order: from each day's first message along the chain
    // up to the next local midnight, which belongs to the next day (a day is [its midnight,
    // the next midnight)), attachments only when asked. A day whose first message is missing
    // gives none.
    static std::vector<TMessageRecordPtr> messagesOfDays(const std::vector<TMessageIndexDaysRecordPtr>& days,
                                                         const TMessageRecordDictionary& records,
                                                         bool attachmentsOnly,
                                                         const QTimeZone& zone = QTimeZone::systemTimeZone());

    // The end of the day starting at `dayStart` (its local midnight): the next local midnight,
    // the first second of the next day, which is 23 or 25 hours later on the days the clocks
    // change.
    static double dayEnd(double dayStart, const QTimeZone& zone = QTimeZone::systemTimeZone());
};
