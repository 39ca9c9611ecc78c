#pragma once

#include "model/RecordField.h"

#include <QString>

#include <memory>

class THandleRecord;
using THandleRecordPtr = std::shared_ptr<THandleRecord>;

// One row of the Messages database's handle table.
class THandleRecord {
public:
    RECORD_FIELD(QString, Key)    // the handle's ROWID
    RECORD_FIELD(QString, value)  // its address (phone number or e-mail address), cleaned
    RECORD_FIELD(QString, country)
    RECORD_FIELD(QString, service)
    // 0 a live row; 2 carved from a free block; 3 carved from unallocated space.
    RECORD_FIELD(quint64, DBTypeDetail, 0)
};
