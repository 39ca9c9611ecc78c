#include "android/AndroidTableScan.h"

#include "model/MessageManager.h"

#include <sqlite3.h>

#include <cstring>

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

AndroidTableScan::~AndroidTableScan() { sqlite3_finalize(statement_); }

void AndroidTableScan::bindText(int position, const QString& text) {
    if (!statement_) return;
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(statement_, position, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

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
    return required && positions_[static_cast<size_t>(keyIndex_)] >= 0;
}

bool AndroidTableScan::next() {
    if (!statement_) return false;
    while (sqlite3_step(statement_) == SQLITE_ROW) {
        if (!resolved_ && !resolveColumns()) {
            sqlite3_finalize(statement_);
            statement_ = nullptr;
            return false;
        }
        key_ = text(keyIndex_);
        if (!key_.isEmpty() || giveEmptyKeys_) return true;
    }
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return false;
}

QString AndroidTableScan::columnText(sqlite3_stmt* statement, int column) {
    // An integer reads as its decimal text, as SQLite would give it, without SQLite
    // converting the cell first.
    if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
        return QString::number(sqlite3_column_int64(statement, column));
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!bytes) return {};
    const int size = sqlite3_column_bytes(statement, column);
    // Most cells are plain ASCII: take them without the decoder. Anything else goes through
    // the strict UTF-8 decoding, in which invalid bytes give no text.
    bool ascii = true;
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80 || bytes[i] == 0) {
            ascii = false;
            break;
        }
    }
    if (ascii) return QString::fromLatin1(bytes, size);
    return MessageManager::cstringToNSString(bytes).value_or(QString());
}

QString AndroidTableScan::text(int index) const {
    const int position = positions_[static_cast<size_t>(index)];
    if (position < 0) return {};
    return columnText(statement_, position);
}

QByteArrayView AndroidTableScan::bytes(int index) const {
    const int position = positions_[static_cast<size_t>(index)];
    if (position < 0) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, position));
    if (!text) return {};
    return QByteArrayView(text, sqlite3_column_bytes(statement_, position));
}

int AndroidTableScan::type(int index) const {
    const int position = positions_[static_cast<size_t>(index)];
    return position < 0 ? SQLITE_NULL : sqlite3_column_type(statement_, position);
}

qint64 AndroidTableScan::int64(int index) const {
    const int position = positions_[static_cast<size_t>(index)];
    return position < 0 ? 0 : sqlite3_column_int64(statement_, position);
}

qint32 AndroidTableScan::int32(int index) const {
    const int position = positions_[static_cast<size_t>(index)];
    return position < 0 ? 0 : sqlite3_column_int(statement_, position);
}
