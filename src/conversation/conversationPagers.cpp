/*
 * Pages one conversation's messages into the builder. displayOrSaveMessage picks a per-source
 * entry by source number; each entry wraps its builder call in a Build lambda, and walk does the
 * shared work. walk finds the conversation's index, starts from the index's first message key when
 * the Walk is empty, and then loops calling build, which lays out one message and hands back the
 * next. periodOf gives the [start, end) window that both walk and the builder use to stop at a
 * year or month boundary. All continuation state lives in the caller's Walk.
 */
#include "conversation/conversationPagers.h"

#include "conversation/messagePanelBuilderProtocol.h"
#include "model/ProgressRouter.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

namespace {
// The progress bar id under which every laid-out message is reported.
constexpr quint64 kMainLoader = 1;

quint64 seconds(const QDateTime& time) {
    // Whole seconds, truncated towards zero; a time before 1970 has no unsigned value.
    const qint64 value = time.toSecsSinceEpoch();
    // Example: a time of -1 gives 0, and a period whose start is 0 makes walk skip its period
    // check.
    return value > 0 ? quint64(value) : 0;
}
}  // namespace

conversationPagers::conversationPagers(IndexListLookup indexes, RecordListLookup records,
                                       messagePanelBuilderProtocol* builder)
    : indexes_(std::move(indexes)), records_(std::move(records)), builder_(builder) {}

bool conversationPagers::displayOrSaveMessage(quint64 source, const QString& indexKey, quint64 MessageDBTypeMain,
                                              quint64 panelPaintTarget, quint64 sectionIndex, Walk& walk,
                                              qint64 splitMode) {
    // Sources 5 and 6 ignore MessageDBTypeMain, and any unlisted source answers false without
    // touching the builder.
    switch (source) {
        case 0:
            return displayOrSaveMessage_iOS_SMS(indexKey, MessageDBTypeMain, panelPaintTarget, sectionIndex, walk,
                                                splitMode);
        case 1:
        case 2:
            return displayOrSaveMessage_iOS_WhatsappWABusiness(source, indexKey, MessageDBTypeMain, panelPaintTarget,
                                                               sectionIndex, walk, splitMode);
        case 3:
            return displayOrSaveMessage_Messenger(indexKey, MessageDBTypeMain, panelPaintTarget, sectionIndex, walk,
                                                  splitMode);
        case 4:
            return displayOrSaveMessage_Android_SMS(indexKey, MessageDBTypeMain, panelPaintTarget, sectionIndex,
                                                    walk, splitMode);
        case 5:
        case 6:
            return displayOrSaveMessage_Android_WhatsappWABusiness(source, indexKey, panelPaintTarget, sectionIndex,
                                                                   walk, splitMode);
        default:
            return false;
    }
}

conversationPagers::Period conversationPagers::periodOf(double unixTime, qint64 splitMode, quint64 keepStart) {
    // Example: mode 0 with keepStart 500 gives {500, 0}; the end of 0 turns off walk's period
    // check, and walk.minUnixTime keeps its value.
    if (splitMode != 1 && splitMode != 2) return {keepStart, 0};
    // The fractional part is truncated, and the date is taken in the system time zone.
    const QDate date = QDateTime::fromSecsSinceEpoch(qint64(unixTime), QTimeZone::systemTimeZone()).date();
    QDate first;
    QDate next;
    if (splitMode == 1) {
        first = QDate(date.year(), 1, 1);
        next = QDate(date.year() + 1, 1, 1);
    } else {
        first = QDate(date.year(), date.month(), 1);
        // Example: 2021-12-15 gives 2021-12-01 to 2022-01-01 in mode 2, and 2021-01-01 to
        // 2022-01-01 in mode 1, each at local start of day.
        next = first.addMonths(1);
    }
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return {seconds(first.startOfDay(zone)), seconds(next.startOfDay(zone))};
}

bool conversationPagers::walk(quint64 source, quint64 dbTypeMain, const QString& indexKey, quint64 panelPaintTarget,
                              quint64 sectionIndex, Walk& walk, qint64 splitMode, const Build& build) {
    // Set before any early return, so a failed lookup never tells the caller that a message is
    // still pending.
    walk.CurrentMessageRecordGenerated = true;
    TMessageIndexRecordDictionary* indexes = indexes_ ? indexes_(source, dbTypeMain) : nullptr;
    if (!indexes || !builder_) return false;
    const TMessageIndexRecordPtr index = indexes->value(indexKey);
    if (!index) return false;
    TMessageRecordDictionary* records = records_ ? records_(source, dbTypeMain) : nullptr;
    // Cleared on every call, so each period (each saved file) starts with no panels.
    builder_->clear();

    // Only an empty Walk starts from the index's first key and resets the guard. Later calls
    // continue from the message that ended the previous period, with the guard still holding every
    // earlier period's messages.
    if (!walk.CurrentMessageRecord && records && !index->FirstMessageRecordKey().isEmpty()) {
        walk.CurrentMessageRecord = records->value(index->FirstMessageRecordKey());
        walk.guard.reset(indexKey);
    }
    if (!walk.CurrentMessageRecord) return false;

    // The period is that of the call's first message, so a message that ended the last period
    // opens one of its own.
    const Period period = periodOf(walk.CurrentMessageRecord->UnixTime(), splitMode, walk.minUnixTime);
    walk.minUnixTime = period.start;

    QString dateStringPreMessage;  // every call (every file) starts a fresh day
    bool result = false;
    for (;;) {
        // Checked before building, so a message laid out in this or any earlier period ends the
        // walk with false.
        if (walk.guard.comesBack(walk.CurrentMessageRecord->Key())) {
            result = false;
            break;
        }
        TMessageRecordPtr next;
        // The date text persists across the loop within one call; only the WhatsApp builders use
        // it.
        const bool hasNext = build(*index, walk.PreMessageRecord, walk.CurrentMessageRecord, next,
                                   dateStringPreMessage, period.start, period.end);
        walk.CurrentMessageRecordGenerated = true;
        if (period.start != 0 && period.end != 0) {
            const double time = walk.CurrentMessageRecord->UnixTime();
            // Example, monthly period March 2021: a message dated April 2 or February 20 stops the
            // call uncounted and unmarked. It stays CurrentMessageRecord, so the next call builds
            // its own period around it.
            if (time >= double(period.end) || time < double(period.start)) {
                // Beyond the period on either side: the next call starts there.
                walk.CurrentMessageRecordGenerated = false;
                result = hasNext;
                break;
            }
        }
        ++walk.bubbleCounter;
        walk.guard.mark(walk.CurrentMessageRecord->Key());
        ProgressRouter::sharedInstance().setProgressInc(sectionIndex, 1.0, kMainLoader);
        // The builder reports no next message: the conversation is finished, so the answer is
        // false.
        if (!hasNext) {
            result = false;
            break;
        }
        if (!next) {
            result = false;
            break;
        }
        // Advancing here lets the builder compare each message with the one before it on the next
        // turn.
        walk.PreMessageRecord = walk.CurrentMessageRecord;
        walk.CurrentMessageRecord = next;
    }
    // Only a non-zero paint target, a printout or saved files, triggers reloadData.
    if (panelPaintTarget != 0) builder_->reloadData();
    return result;
}

bool conversationPagers::displayOrSaveMessage_iOS_SMS(const QString& indexKey, quint64 MessageDBTypeMain,
                                                      quint64 panelPaintTarget, quint64 sectionIndex, Walk& w,
                                                      qint64 splitMode) {
    // The SMS and Messenger builders take no date text, so the lambda drops it.
    return walk(0, MessageDBTypeMain, indexKey, panelPaintTarget, sectionIndex, w, splitMode,
                [&](const TMessageIndexRecord& index, const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                    TMessageRecordPtr& next, QString&, quint64 min, quint64 max) {
                    return builder_->GenerateMessagePaneliOSSMS(index, pre, cur, next, panelPaintTarget, min, max);
                });
}

bool conversationPagers::displayOrSaveMessage_Android_SMS(const QString& indexKey, quint64 MessageDBTypeMain,
                                                          quint64 panelPaintTarget, quint64 sectionIndex, Walk& w,
                                                          qint64 splitMode) {
    return walk(4, MessageDBTypeMain, indexKey, panelPaintTarget, sectionIndex, w, splitMode,
                [&](const TMessageIndexRecord& index, const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                    TMessageRecordPtr& next, QString&, quint64 min, quint64 max) {
                    return builder_->GenerateMessagePanelAndroidSMS(index, pre, cur, next, panelPaintTarget, min,
                                                                    max);
                });
}

bool conversationPagers::displayOrSaveMessage_Messenger(const QString& indexKey, quint64 MessageDBTypeMain,
                                                        quint64 panelPaintTarget, quint64 sectionIndex, Walk& w,
                                                        qint64 splitMode) {
    return walk(3, MessageDBTypeMain, indexKey, panelPaintTarget, sectionIndex, w, splitMode,
                [&](const TMessageIndexRecord& index, const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                    TMessageRecordPtr& next, QString&, quint64 min, quint64 max) {
                    return builder_->GenerateMessagePanelMessenger(index, pre, cur, next, panelPaintTarget, min, max);
                });
}

bool conversationPagers::displayOrSaveMessage_iOS_WhatsappWABusiness(quint64 source, const QString& indexKey,
                                                                     quint64 MessageDBTypeMain,
                                                                     quint64 panelPaintTarget, quint64 sectionIndex,
                                                                     Walk& w, qint64 splitMode) {
    return walk(source, MessageDBTypeMain, indexKey, panelPaintTarget, sectionIndex, w, splitMode,
                [&](const TMessageIndexRecord& index, const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                    TMessageRecordPtr& next, QString& date, quint64 min, quint64 max) {
                    return builder_->GenerateMessagePaneliOSWhatsAppWABusiness(source, index, pre, cur, next,
                                                                               panelPaintTarget, date, min, max);
                });
}

bool conversationPagers::displayOrSaveMessage_Android_WhatsappWABusiness(quint64 source, const QString& indexKey,
                                                                         quint64 panelPaintTarget,
                                                                         quint64 sectionIndex, Walk& w,
                                                                         qint64 splitMode) {
    // Database type 0 is fixed for Android WhatsApp.
    return walk(source, 0, indexKey, panelPaintTarget, sectionIndex, w, splitMode,
                [&](const TMessageIndexRecord& index, const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                    TMessageRecordPtr& next, QString& date, quint64 min, quint64 max) {
                    return builder_->GenerateMessagePanelAndroidWhatsAppWABusiness(source, index, pre, cur, next,
                                                                                   panelPaintTarget, date, min, max);
                });
}
