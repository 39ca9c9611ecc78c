#pragma once

#include "model/RecordField.h"

#include <QString>

#include <memory>

class TABMultiValueRecord;
using TABMultiValueRecordPtr = std::shared_ptr<TABMultiValueRecord>;

// One address of a person as the address book holds it, or one made up for an address that
// matched nobody.
class TABMultiValueRecord {
public:
    enum : quint64 {
        FromAddressBook = 1,  // read from the address book
        Unmatched = 2,        // made for an address that matched no contact; matched by suffix
        NoAddress = 3,        // made for a handle without an address; never a candidate
    };

    RECORD_FIELD(QString, record_id)  // the person's key in ABPersonDictionary
    RECORD_FIELD(quint64, SourceType, FromAddressBook)
    RECORD_FIELD(QString, value)  // the address, cleaned (the handle id for NoAddress)
};
