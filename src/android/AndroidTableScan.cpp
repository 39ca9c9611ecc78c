/*
 * Reads rows of one prepared SQLite statement by column name, caching each row's cells and
 * converting them to Qt text or integers. The constructor prepares the statement, and bind calls
 * must come before next(). On its first row, next() resolves the wanted names to result positions
 * and checks the key and required columns. Each later row clears the cell cache, reads the key,
 * and skips empty-key rows unless told to give them. selectSql() separately builds a narrower
 * SELECT by probing the table's column names.
 */
#include "android/AndroidTableScan.h"

#include "model/MessageManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>

// With a null database or a failed prepare the statement stays null, so prepared() is false and
// next() returns false at once; finalizing a null statement is a no-op in SQLite. Every position
// starts at -1, meaning not found.
AndroidTableScan::AndroidTableScan(sqlite3* database, const char* sql, std::vector<const char*> columns,
                                   int keyIndex, const char* requiredColumn)
    : names_(std::move(columns)),
      positions_(names_.size(), -1),
      requiredColumn_(requiredColumn),
      keyIndex_(keyIndex) {
    if (!database) return;
    if (sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

std::string AndroidTableScan::selectSql(sqlite3* database, const char* table,
                                        const std::vector<const char*>& columns, const char* rest,
                                        const char* requiredColumn) {
    const std::string from = std::string(" FROM \"") + table + "\" " + rest;
    sqlite3_stmt* probe = nullptr;
    // The probe is only prepared, never stepped, which is enough for SQLite to report the result
    // column names.
    if (!database ||
        sqlite3_prepare_v2(database, (std::string("SELECT * FROM \"") + table + '"').c_str(), -1, &probe,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(probe);
        return "SELECT *" + from;
    }
    std::string list;
    const int count = sqlite3_column_count(probe);
    for (int c = 0; c < count; ++c) {
        const char* name = sqlite3_column_name(probe, c);
        if (!name) continue;
        // Names are compared byte for byte with strcmp. The list keeps the table's column order,
        // which does not matter since the scan finds positions by name.
        bool wanted = requiredColumn && std::strcmp(name, requiredColumn) == 0;
        for (const char* column : columns) wanted = wanted || std::strcmp(name, column) == 0;
        if (!wanted) continue;
        if (!list.empty()) list += ", ";
        list += '"';
        // Doubles each embedded quote, so a column named a"b is written "a""b".
        for (const char* c = name; *c; ++c) list += *c == '"' ? std::string("\"\"") : std::string(1, *c);
        list += '"';
    }
    sqlite3_finalize(probe);
    return "SELECT " + (list.empty() ? std::string("*") : list) + from;
}

AndroidTableScan::~AndroidTableScan() { sqlite3_finalize(statement_); }

void AndroidTableScan::bindText(int position, const QString& text) {
    if (!statement_) return;
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(statement_, position, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

void AndroidTableScan::bindInt64(int position, qint64 value) {
    if (statement_) sqlite3_bind_int64(statement_, position, value);
}

// Runs once, on the first row. It fails when the required column is absent or the key column was
// not found, and next() then gives no rows at all.
bool AndroidTableScan::resolveColumns() {
    resolved_ = true;
    const int count = sqlite3_column_count(statement_);
    bool required = requiredColumn_ == nullptr;
    for (int c = 0; c < count; ++c) {
        const char* name = sqlite3_column_name(statement_, c);
        if (!name) continue;
        if (!required && std::strcmp(name, requiredColumn_) == 0) required = true;
        for (size_t i = 0; i < names_.size(); ++i) {
            // The first column of a name wins, as a lookup by name would find it.
            if (positions_[i] < 0 && std::strcmp(name, names_[i]) == 0) positions_[i] = c;
        }
    }
    cells_.assign(static_cast<size_t>(count), nullptr);
    return required && positions_[static_cast<size_t>(keyIndex_)] >= 0;
}

bool AndroidTableScan::next() {
    if (!statement_) return false;
    // Rows with an empty key are stepped past unless giveEmptyKeys_ is set; a NULL or missing key
    // cell also reads as empty.
    while (sqlite3_step(statement_) == SQLITE_ROW) {
        if (!resolved_ && !resolveColumns()) {
            sqlite3_finalize(statement_);
            statement_ = nullptr;
            return false;
        }
        // The cache is cleared before the key is read, because the previous row's cells are no
        // longer valid after sqlite3_step.
        std::fill(cells_.begin(), cells_.end(), nullptr);
        key_ = text(keyIndex_);
        if (!key_.isEmpty() || giveEmptyKeys_) return true;
    }
    // After the last row the statement is finalized, so further next() calls return false and
    // prepared() turns false.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return false;
}

namespace {

QString integerText(qint64 value) {
    // 24 bytes hold any int64: the longest, -9223372036854775808, has 20 characters.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QString::fromLatin1(digits, end - digits);
}

// The text of a cell as the readers take it (see AndroidTableScan::text()).
QString cellText(sqlite3_value* cell) {
    // An integer reads as its decimal text, as SQLite would give it, without SQLite
    // converting the cell first.
    if (sqlite3_value_type(cell) == SQLITE_INTEGER) return integerText(sqlite3_value_int64(cell));
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(cell));
    if (!bytes) return {};
    const int size = sqlite3_value_bytes(cell);
    // Most cells are plain ASCII: take them without the decoder. Anything else goes through
    // the strict UTF-8 decoding, in which invalid bytes give no text.
    bool ascii = true;
    for (int i = 0; i < size; ++i) {
        // A zero byte also sends the cell down the decoder path.
        if (static_cast<unsigned char>(bytes[i]) >= 0x80 || bytes[i] == 0) {
            ascii = false;
            break;
        }
    }
    if (ascii) return QString::fromLatin1(bytes, size);
    return MessageManager::cstringToNSString(bytes).value_or(QString());
}

}  // namespace

QString AndroidTableScan::columnText(sqlite3_stmt* statement, int column) {
    return cellText(sqlite3_column_value(statement, column));
}

sqlite3_value* AndroidTableScan::cell(int index) const {
    // The index is into the constructor's column list and is not range-checked; a value is only
    // meaningful after next() has returned true.
    const int position = positions_[static_cast<size_t>(index)];
    if (position < 0) return nullptr;
    // Each sqlite3_column_* call takes the connection's lock; the cell is fetched once per
    // row and read with the sqlite3_value_* calls, which do not (the scan is used on one
    // thread only).
    sqlite3_value*& cell = cells_[static_cast<size_t>(position)];
    if (!cell) cell = sqlite3_column_value(statement_, position);
    return cell;
}

QString AndroidTableScan::text(int index) const {
    sqlite3_value* value = cell(index);
    return value ? cellText(value) : QString();
}

QByteArrayView AndroidTableScan::bytes(int index) const {
    sqlite3_value* value = cell(index);
    if (!value) return {};
    // sqlite3_value_text converts a non-text cell, so an integer cell gives its decimal digits
    // here.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text) return {};
    return QByteArrayView(text, sqlite3_value_bytes(value));
}

int AndroidTableScan::type(int index) const {
    sqlite3_value* value = cell(index);
    return value ? sqlite3_value_type(value) : SQLITE_NULL;
}

qint64 AndroidTableScan::int64(int index) const {
    sqlite3_value* value = cell(index);
    return value ? sqlite3_value_int64(value) : 0;
}

// sqlite3_value_int keeps only the low 32 bits of a larger integer.
qint32 AndroidTableScan::int32(int index) const {
    sqlite3_value* value = cell(index);
    return value ? sqlite3_value_int(value) : 0;
}
