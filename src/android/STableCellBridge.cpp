/*
 * Builds a bridge cell and reads its optional numbers, falling back to the caller's default when
 * one is absent.
 */
#include "android/STableCellBridge.h"

#include <cstdio>

STableCellBridge::STableCellBridge(qint32 colIndex, qint32 rowIndex, qint32 colType, const QString& colName)
    : colIndex_(colIndex), rowIndex_(rowIndex), colType_(colType), colName_(colName) {}

bool STableCellBridge::getDataBoolWithDefaultResult(bool defaultResult) const {
    // The printed line goes to standard output on every call and shows both whether a value was
    // set and the value that is returned.
    std::printf("getDataBoolWithDefaultResult %s %s\n", dataBool_ ? "present" : "absent",
                dataBool_.value_or(defaultResult) ? "true" : "false");
    return dataBool_.value_or(defaultResult);
}

// An absent integer and a stored one equal to the default give the same result here.
qint64 STableCellBridge::getDataIntWithDefaultResult(qint64 defaultResult) const {
    return dataInt_.value_or(defaultResult);
}

double STableCellBridge::getDataDoubleWithDefaultResult(double defaultResult) const {
    return dataDouble_.value_or(defaultResult);
}
