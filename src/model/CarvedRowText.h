#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// A carved-row text (see SqliteRowJson.h) read back by a reader's DealWithSqliteJson: the row
// id and where it was found, and each column's storage-class name and value. The readers decide
// from these, column by column, whether the row is one of theirs.
struct CarvedRowText {
    struct Cell {
        bool present = false;  // false: the element is no object with one member
        QString type;          // "NULL", "INT8" .. "INT64", "FLOAT", "ZERO", "ONE", "BLOB", "STRING"
        QVariant value;        // a number; the decoded UTF-8 text for "STRING"; else the empty text
    };

    QString rowID;
    quint64 dbTypeDetail = 0;  // DBTypeDetailCode::FreeBlock or ::Unallocated
    std::vector<Cell> cells;   // cells[i - 1] is element i of the array, column i of the row
    qint64 elementCount = 0;   // elements of the array, the head included

    // Nothing for text that is no JSON array of at least two elements whose first element is a
    // non-empty array led by an object with a numeric "ROWID".
    static std::optional<CarvedRowText> parse(const QString& json);
};
