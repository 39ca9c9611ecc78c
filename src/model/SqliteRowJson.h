#pragma once

#include "model/SqliteRecordCarver.h"

#include <string>

// The carved-row text of one row, as the readers' DealWithSqliteJson takes it: a JSON array
// whose element 0 is [{"ROWID": id, "TYPE": "FREESPACE" | "UNALLOCATE"}] and whose element i
// holds column i-1 as one member named after its kind ("NULL", "INT8" .. "INT64", "FLOAT",
// "ZERO", "ONE", "BLOB", "STRING"). Integers are written exactly (64-bit), texts in base64,
// blob contents not at all.
std::string carvedRowJson(const CarvedRow& row);
