#include "iosmessages/SMSQueryRows.h"

#include "model/MessageManager.h"

#include <sqlite3.h>

#include <cstring>

namespace {
constexpr qint64 kSharedNumbers = 4096;
}  // namespace

SMSQueryRows::SMSQueryRows(sqlite3* database, const QString& sql) {
    if (!database) return;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(database, utf8.constData(), int(utf8.size()), &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

SMSQueryRows::~SMSQueryRows() { sqlite3_finalize(statement_); }

void SMSQueryRows::bindInt64(int position, qint64 value) {
    if (statement_) sqlite3_bind_int64(statement_, position, value);
}

void SMSQueryRows::bindText(int position, const QString& value) {
    if (!statement_) return;
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text64(statement_, position, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

bool SMSQueryRows::next() { return statement_ && sqlite3_step(statement_) == SQLITE_ROW; }

int SMSQueryRows::column(const char* name) const {
    if (!statement_) return -1;
    const int columns = sqlite3_column_count(statement_);
    for (int c = 0; c < columns; ++c) {
        const char* columnName = sqlite3_column_name(statement_, c);
        if (columnName && std::strcmp(columnName, name) == 0) return c;
    }
    return -1;
}

QString SMSQueryRows::text(int column) const {
    if (!statement_ || column < 0) return {};
    // Keys and handles are integers: formatting them here spares SQLite turning the cell into
    // text of its own first, with the same digits.
    if (sqlite3_column_type(statement_, column) == SQLITE_INTEGER)
        return numberText(sqlite3_column_int64(statement_, column));
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // Most cells are ASCII, which is its own UTF-8 and needs no decoder; the text ends at the
    // first zero byte, as a C string does.
    if (utf8) {
        const qsizetype size = sqlite3_column_bytes(statement_, column);
        qsizetype length = 0;
        bool ascii = true;
        for (; length < size && utf8[length] != '\0'; ++length)
            if (static_cast<unsigned char>(utf8[length]) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii && length > 0) return QString::fromLatin1(utf8, length);
    }
    return MessageManager::cstringToNSString(utf8).value_or(QString());
}

bool SMSQueryRows::textIs(int column, QLatin1StringView ascii) const {
    if (!statement_ || column < 0) return false;
    if (sqlite3_column_type(statement_, column) == SQLITE_INTEGER)
        return numberText(sqlite3_column_int64(statement_, column)) == ascii;
    // ASCII text equals a cell only through text()'s ASCII path: the cell's bytes up to its
    // first zero byte are the same bytes.
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!utf8) return false;
    const qsizetype size = sqlite3_column_bytes(statement_, column);
    const qsizetype length = qsizetype(::strnlen(utf8, size_t(size)));
    return length == ascii.size() && std::memcmp(utf8, ascii.data(), size_t(length)) == 0;
}

bool SMSQueryRows::sameText(int column, const QString& text) const {
    if (!statement_ || column < 0) return text.isEmpty();
    if (sqlite3_column_type(statement_, column) == SQLITE_INTEGER)
        return numberText(sqlite3_column_int64(statement_, column)) == text;
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!utf8) return text.isEmpty();
    const qsizetype size = sqlite3_column_bytes(statement_, column);
    qsizetype length = 0;
    while (length < size && utf8[length] != '\0' && static_cast<unsigned char>(utf8[length]) < 0x80) ++length;
    // An ASCII cell is compared as it stands; anything else is read as text() reads it.
    if (length > 0 && (length == size || utf8[length] == '\0'))
        return QLatin1StringView(utf8, length) == text;
    return this->text(column) == text;
}

QString SMSQueryRows::numberText(qint64 value) const {
    if (value < 0 || value >= kSharedNumbers) return QString::number(value);
    if (qint64(smallNumbers_.size()) <= value) smallNumbers_.resize(size_t(value) + 1);
    QString& shared = smallNumbers_[size_t(value)];
    if (shared.isNull()) shared = QString::number(value);
    return shared;
}

qint32 SMSQueryRows::int32(int column) const {
    return statement_ && column >= 0 ? sqlite3_column_int(statement_, column) : 0;
}

qint64 SMSQueryRows::int64(int column) const {
    return statement_ && column >= 0 ? sqlite3_column_int64(statement_, column) : 0;
}

QByteArray SMSQueryRows::blob(int column) const {
    if (!statement_ || column < 0) return {};
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (!bytes || size <= 0) return {};
    return QByteArray(static_cast<const char*>(bytes), size);
}

QString SMSQueryRows::cText(int column) const {
    QByteArray bytes = blob(column);
    // The cell's own length bounds the text: a blob need not end in a zero byte.
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0) bytes.truncate(end);
    return MessageManager::cstringToNSString(bytes.constData()).value_or(QString());
}

qint64 SMSQueryRows::count(sqlite3* database, const QString& sql) {
    SMSQueryRows rows(database, sql);
    qint64 value = 0;
    while (rows.next()) value = rows.int64(0);
    return value;
}
