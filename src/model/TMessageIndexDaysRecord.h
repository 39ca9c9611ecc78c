#pragma once

#include "model/RecordField.h"

#include <QString>

#include <memory>

class TMessageIndexDaysRecord;
using TMessageIndexDaysRecordPtr = std::shared_ptr<TMessageIndexDaysRecord>;

// One calendar day of a conversation that holds messages.
class TMessageIndexDaysRecord {
    // The day as shown: "MMM d, yyyy" in the current locale. Display only; the
    // conversation files days by their date.
    RECORD_FIELD(QString, Key)
    // The day's local midnight, seconds since 1970.
    RECORD_FIELD(double, Date, 0)
    // The time of the day's earliest message.
    RECORD_FIELD(double, DateTime, 0)
    RECORD_FIELD(QString, StartMessageRecordKey)
    RECORD_FIELD(qint64, SelectVersion, 1)
    RECORD_FIELD(bool, ExistMMS, false)
    RECORD_FIELD(quint64, MessageCount, 0)
    RECORD_FIELD(bool, Enabled, true)
};
