/*
 * Keeps the save choice as version stamps. Each day and message record carries a SelectVersion,
 * and its conversation holds the minimum that counts as chosen. The row helpers report that choice
 * to the lists and restamp what they collect. listedDays, dayEnd and messagesOfDays turn a
 * conversation's day entries into the messages lying within each local day.
 */
#include "output/SaveSelectionStamps.h"

#include <QDateTime>

bool SaveSelectionStamps::dayChosen(const TMessageIndexRecord& conversation,
                                    const TMessageIndexDaysRecord& day) {
    // A disabled day is never chosen, whatever its stamp. With minimum 3, stamps 3 and 4 count and
    // stamp 2 does not.
    return day.Enabled() && day.SelectVersion() >= conversation.SelectVersionMin_Days();
}

bool SaveSelectionStamps::messageChosen(const TMessageIndexRecord& conversation,
                                        const TMessageRecord& message) {
    return message.SelectVersion() >= conversation.SelectVersionMin_Message();
}

void SaveSelectionStamps::resetForStep3(TMessageIndexRecord& conversation, qint64 outputType) {
    conversation.setSelectVersionMin_Days(1);
    conversation.setSelectVersionMin_Message(1);
    conversation.setSelectMessageCount(
        conversation.GetMessageCounts(outputType == 3 ? kAttachmentMask : kEveryMessageMask));
}

void SaveSelectionStamps::stampDays(TMessageIndexRecord& conversation,
                                    const std::vector<TMessageIndexDaysRecord*>& selected, bool raiseFirst) {
    // Raising first makes this selection replace the earlier one. With minimum 2 the call moves it
    // to 3, so records still stamped 2 drop out. Null entries are skipped.
    if (raiseFirst) conversation.setSelectVersionMin_Days(conversation.SelectVersionMin_Days() + 1);
    for (TMessageIndexDaysRecord* day : selected)
        if (day) day->setSelectVersion(conversation.SelectVersionMin_Days());
}

void SaveSelectionStamps::stampMessages(TMessageIndexRecord& conversation,
                                        const std::vector<TMessageRecord*>& selected, bool raiseFirst) {
    if (raiseFirst) conversation.setSelectVersionMin_Message(conversation.SelectVersionMin_Message() + 1);
    for (TMessageRecord* message : selected)
        if (message) message->setSelectVersion(conversation.SelectVersionMin_Message());
}

std::vector<int> SaveSelectionStamps::chosenDayRows(const TMessageIndexRecord& conversation,
                                                    const std::vector<TMessageIndexDaysRecordPtr>& days,
                                                    int rowCount) {
    std::vector<int> rows;
    for (int i = 0; i < int(days.size()) && int(rows.size()) < rowCount; ++i) {
        TMessageIndexDaysRecord* day = days[size_t(i)].get();
        if (!day || !dayChosen(conversation, *day)) continue;
        // A collected day is set to exactly the minimum: a day stamped 5 under minimum 3 becomes 3
        // and stays chosen, so a later raise to 4 drops it with the rest. Rows are indices into
        // days; a rowCount of zero or less gives none.
        day->setSelectVersion(conversation.SelectVersionMin_Days());
        rows.push_back(i);
    }
    return rows;
}

std::vector<int> SaveSelectionStamps::chosenMessageRows(const TMessageIndexRecord& conversation,
                                                        const std::vector<TMessageRecordPtr>& messages,
                                                        int rowCount, bool force) {
    std::vector<int> rows;
    for (int i = 0; i < int(messages.size()) && int(rows.size()) < rowCount; ++i) {
        TMessageRecord* message = messages[size_t(i)].get();
        // With force set, every non-null message up to rowCount is collected and stamped, so it
        // counts as chosen from then on.
        if (!message || !(force || messageChosen(conversation, *message))) continue;
        message->setSelectVersion(conversation.SelectVersionMin_Message());
        rows.push_back(i);
    }
    return rows;
}

void SaveSelectionStamps::dropMessageChoice(TMessageIndexRecord& conversation) {
    // Going from minimum 1 to 2, every message still stamped 1 stops counting until it is stamped
    // 2.
    conversation.setSelectVersionMin_Message(conversation.SelectVersionMin_Message() + 1);
}

std::vector<TMessageIndexDaysRecordPtr> SaveSelectionStamps::listedDays(TMessageIndexRecord& conversation,
                                                                        bool attachmentsOnly) {
    std::vector<TMessageIndexDaysRecordPtr> days;
    for (const TMessageIndexRecord::DaysArrayEntry& entry : conversation.GetDaysArray()) {
        if (!entry.record) continue;
        if (attachmentsOnly && !entry.record->ExistMMS()) continue;
        days.push_back(entry.record);
    }
    return days;
}

double SaveSelectionStamps::dayEnd(double dayStart, const QTimeZone& zone) {
    // The end depends only on the date dayStart falls on in zone. For dayStart 0 in UTC, the end
    // is 86400.
    const QDate day = QDateTime::fromSecsSinceEpoch(qint64(dayStart), zone).date();
    return double(day.addDays(1).startOfDay(zone).toSecsSinceEpoch());
}

std::vector<TMessageRecordPtr> SaveSelectionStamps::messagesOfDays(
    const std::vector<TMessageIndexDaysRecordPtr>& days, const TMessageRecordDictionary& records,
    bool attachmentsOnly, const QTimeZone& zone) {
    std::vector<TMessageRecordPtr> messages;
    for (const TMessageIndexDaysRecordPtr& day : days) {
        if (!day) continue;
        // A fixed 86400 s would cut a 25-hour day short and reach into the next day after a
        // 23-hour one. The next midnight itself belongs to the next day, as the reader filed
        // it: taking it here too would list, count and save a midnight message under both.
        // The chain may also be broken, so it is walked at most once around.
        const double end = dayEnd(day->Date(), zone);
        TMessageRecordPtr message = records.value(day->StartMessageRecordKey());
        for (qsizetype steps = records.size(); message && steps-- > 0;) {
            // The attachment filter only decides what is listed; messages without attachments are
            // still walked. With 5 records, one day yields at most 5 messages even if its chain
            // loops.
            if (!attachmentsOnly || message->hasAttachment()) messages.push_back(message);
            const QString next = message->NextMessageRecordKey();
            if (next.isEmpty()) break;
            message = records.value(next);
            // A following message is tested against the end before it is listed, but the day's
            // first message is listed untested. A next key naming no record ends the day.
            if (message && message->UnixTime() >= end) break;
        }
    }
    return messages;
}
