/*
 * One table cell as it travels over the wire: three integers and a column name place and type it,
 * and five optional members may carry its value. fields() pairs each member with its Thrift field
 * id, name and wire type.
 */
#pragma once

#include "android/ThriftWire.h"

#include <optional>
#include <string>

// One cell of a table row sent by the phone: four required fields place, name and type it, the
// optional data fields carry its value. Note DataInt is the only 64-bit integer of the service.
struct STableCell {
    // The integers default to 0 and ColName to empty, so a default-built cell still has every one
    // of these set.
    int32_t ColIndex = 0;
    int32_t RowIndex = 0;
    int32_t ColType = 0;
    std::string ColName;
    // Each data member is a std::optional, so a value that was not sent stays distinct from a sent
    // zero, false or empty string.
    std::optional<bool> DataBool;
    std::optional<int64_t> DataInt;
    std::optional<double> DataDouble;
    std::optional<std::string> DataString;
    std::optional<std::string> DataBlob;

    STableCell() = default;
    // This constructor sets only the cell's place, type and name; every data member stays empty.
    STableCell(int32_t colIndex, int32_t rowIndex, int32_t colType, std::string colName)
        : ColIndex(colIndex), RowIndex(rowIndex), ColType(colType), ColName(std::move(colName)) {}
    STableCell(int32_t colIndex, int32_t rowIndex, int32_t colType, std::string colName,
               std::optional<bool> dataBool, std::optional<int64_t> dataInt, std::optional<double> dataDouble,
               std::optional<std::string> dataString, std::optional<std::string> dataBlob)
        : ColIndex(colIndex),
          RowIndex(rowIndex),
          ColType(colType),
          ColName(std::move(colName)),
          DataBool(dataBool),
          DataInt(dataInt),
          DataDouble(dataDouble),
          DataString(std::move(dataString)),
          DataBlob(std::move(dataBlob)) {}

    // Field ids run 1 to 9 in member order. DataBlob is declared Binary and DataString String,
    // although both are held as std::string.
    static auto fields() {
        using namespace ThriftWire;
        return std::make_tuple(
            field<I32>(1, "ColIndex", &STableCell::ColIndex),
            field<I32>(2, "RowIndex", &STableCell::RowIndex), field<I32>(3, "ColType", &STableCell::ColType),
            field<String>(4, "ColName", &STableCell::ColName),
            field<Bool>(5, "DataBool", &STableCell::DataBool), field<I64>(6, "DataInt", &STableCell::DataInt),
            field<Double>(7, "DataDouble", &STableCell::DataDouble),
            field<String>(8, "DataString", &STableCell::DataString),
            field<Binary>(9, "DataBlob", &STableCell::DataBlob));
    }
    THRIFT_WIRE_STRUCT(STableCell)
};
