#pragma once

#include "model/RecordField.h"

#include <QString>

#include <memory>

class TChatRecord;
using TChatRecordPtr = std::shared_ptr<TChatRecord>;

// One row of the Messages database's chat table (whole-database reading).
class TChatRecord {
public:
    RECORD_FIELD(QString, DisplayName)  // the name given to a group
    RECORD_FIELD(QString, GroupID)
    RECORD_FIELD(QString, HandleIDs)            // the chat's handle ROWIDs joined with ","
    RECORD_FIELD(QString, LastAddressedHandle)  // the owner's address last used here, cleaned
    RECORD_FIELD(QString, ChatIdentifier)       // cleaned
};
