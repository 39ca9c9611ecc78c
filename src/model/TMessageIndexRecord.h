#pragma once

#include "model/MessageCodes.h"
#include "model/RecordField.h"
#include "model/TMessageAccountRecord.h"
#include "model/TMessageIndexDaysRecord.h"
#include "model/TMessageRecord.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TMessageIndexRecord;
using TMessageIndexRecordPtr = std::shared_ptr<TMessageIndexRecord>;

// One conversation of a source. Owns its participants, links the messages it is given
// into a chain in time order, groups them into days and counts them per type. Built by a
// reader on its worker; read by the views after the reading task has finished.
class TMessageIndexRecord {
public:
    struct DaysArrayEntry {
        qint64 date;  // the day's local midnight
        TMessageIndexDaysRecordPtr record;
    };

    // The participants in the order they were first added.
    class AccountDictionary {
    public:
        void insert(const TMessageAccountRecordPtr& account);
        TMessageAccountRecordPtr value(const QString& key) const;
        const std::vector<TMessageAccountRecordPtr>& values() const { return accounts_; }
        qsizetype size() const { return static_cast<qsizetype>(accounts_.size()); }
        bool isEmpty() const { return accounts_.empty(); }

    private:
        std::vector<TMessageAccountRecordPtr> accounts_;
    };

    // Days by their date; each record's Key is only its display text.
    using DaysDictionary = QMap<QDate, TMessageIndexDaysRecordPtr>;

    TMessageIndexRecordPtr copy() const;

    // Files the participant under its key, replacing one with the same key; a participant
    // without a key is ignored.
    void AddAccountRecord(const TMessageAccountRecordPtr& account);
    const AccountDictionary& MessageAccountRecordDictionary() const { return accounts_; }

    // With `clear`, drops every day and the day-list cache first. A day whose Date is 0 is
    // never filed; a day of the same date replaces the one filed before.
    void AddorSetDaysRecord(const TMessageIndexDaysRecordPtr& day, bool clear);
    const DaysDictionary& daysDictionary() const { return days_; }
    void setDaysDictionary(const DaysDictionary& days) { days_ = days; }

    void IncMessageCount(quint64 messageType);
    // Takes one from that type's count (never below 0): a reader that files a record under
    // another type than linking counted it takes the first count back.
    void DecMessageCount(quint64 messageType);
    // The sum of the counts of every type that shares a bit with the mask.
    quint64 GetMessageCounts(quint64 typeMask) const;

    // Links `record` into the chain of this conversation, files it under its day and
    // counts it. `dictionary` holds the conversation's records linked so far. A record
    // that is already in the chain is left as it is, so the chain can never loop.
    void LinkMessageRecord(const TMessageRecordDictionary& dictionary, const TMessageRecordPtr& record,
                           bool timeOrderCheck);

    // The days ascending by date; cached until the days are cleared.
    const std::vector<DaysArrayEntry>& GetDaysArray();

    QString GetContactName(const QString& accountKey, quint64 format, quint64 lengthLimit) const;
    QString GetContactNames(quint64 format, quint64 lengthLimit) const;
    QString GetDisplayName(quint64 format) const;
    QString GetDisplayName() const;
    // The text under the title in the conversation list. Main thread.
    QString GetDisplayText() const;
    // The conversation's time in whole seconds. Any thread: fetches the records through
    // the main thread when it has no summary of its own.
    quint64 GetUnixTime() const;

    // The day of a time in the local zone, and its display text.
    static QDate dayOf(double unixTime);
    static QString dayText(const QDate& day);
    // Cuts `text` to `limit` UTF-16 units (never between the halves of a surrogate pair)
    // and adds `suffix` when it was longer.
    static QString cutText(const QString& text, qsizetype limit, const QString& suffix);

    RECORD_FIELD(QString, Key)
    RECORD_FIELD(quint64, MessageSource, 0)
    RECORD_FIELD(QString, FirstMessageRecordKey)
    RECORD_FIELD(QString, LastMessageRecordKey)
    RECORD_FIELD(QString, LastMessageRecordDisplayKey)
    RECORD_FIELD(qint64, IndexType, 1)
    RECORD_FIELD(QString, DisplayName)
    RECORD_FIELD(qint64, FDataInteger1, -1)
    RECORD_FIELD(qint64, FDataInteger2, -1)
    RECORD_FIELD(qint64, SelectVersionMin_Message, 1)
    RECORD_FIELD(qint64, SelectVersionMin_Days, 1)
    RECORD_FIELD(quint64, SelectMessageCount, 0)
    RECORD_FIELD(QString, IconFileName)
    RECORD_FIELD(QString, IconResourceKey)
    RECORD_FIELD(double, CellYPos, 0)
    RECORD_FIELD(qint64, CellRowID1, 0)
    RECORD_FIELD(qint64, CellRowID2, 0)
    RECORD_FIELD(quint64, DBTypeMain, 0)
    RECORD_FIELD(quint64, ReadMessageStatus, 0)
    RECORD_FIELD(QString, DataString2)
    RECORD_FIELD(QString, DataString3)
    RECORD_FIELD(QString, MSG)
    RECORD_FIELD(quint64, UnixTime, 0)
    RECORD_FIELD(qint64, MMSCountInTable, 0)

private:
    bool isInChain(const TMessageRecord& record) const;
    void insertAfter(const TMessageRecordDictionary& dictionary, TMessageRecord& after, TMessageRecord& record);
    void insertAtFront(const TMessageRecordDictionary& dictionary, TMessageRecord& record);
    // Files the record under its day; the day it is counted under, or null.
    TMessageIndexDaysRecord* fileDay(const TMessageRecord& record);

    AccountDictionary accounts_;
    DaysDictionary days_;
    std::vector<DaysArrayEntry> daysArray_;
    QHash<quint64, quint64> messageCounts_;
};
