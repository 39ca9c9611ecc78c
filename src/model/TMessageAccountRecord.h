#pragma once

#include "model/RecordField.h"
#include "model/TMessagePersonRecord.h"

#include <QString>
#include <QStringList>

#include <memory>

class TMessageAccountRecord;
using TMessageAccountRecordPtr = std::shared_ptr<TMessageAccountRecord>;

// Name flags of the participant and conversation name operations.
namespace NameFormat {
enum : quint64 {
    AddressesInBrackets = 1,  // the name, then its addresses in round brackets
    LineBreakSeparator = 2,   // the separator between names ends in a line break
    AddressesOnly = 4,        // the addresses instead of the name
    SkipRepeatedAddresses = 8,
    SkipAppAdded = 16,        // a participant the owner's app added gives an empty name
};
}

// One participant of a conversation: its addresses and the person behind them.
class TMessageAccountRecord {
public:
    TMessageAccountRecordPtr copy() const;

    void addAddress(const QString& address);
    // All addresses joined without a separator for index -1 (all ones), else the one
    // address at the index; empty past the end.
    QString getAddresses(quint64 index) const;
    static constexpr quint64 kAllAddresses = ~quint64(0);

    // The display name under the flags (see NameFormat). The limit is accepted for the
    // callers' sake; the conversation's name operations do the cutting.
    QString getContactName(quint64 format, quint64 lengthLimit) const;

    RECORD_FIELD(QString, Key)
    RECORD_FIELD(QStringList, Addresses)
    RECORD_FIELD(TMessagePersonRecordPtr, ABPersonRecord)
    RECORD_FIELD(bool, AppAdd, false)
    RECORD_FIELD(QString, HandleID)
    RECORD_FIELD(bool, IsAdmin, false)
};
