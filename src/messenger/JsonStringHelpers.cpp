/*
 * Repairs the byte-per-character escapes of a plain Messenger download and writes QJson values as
 * compact text. repairUtf8 finds backslashes with memchr and gathers runs of high-byte escapes
 * through escapedHighByte. It splices each valid run into the output, and plain spans are copied
 * only when a splice needs them.
 */
#include "messenger/JsonStringHelpers.h"

#include <QJsonDocument>
#include <QUtf8StringView>

#include <cstring>

namespace {

// Gives the value of one hex digit in either case, or -1 for any other character, which the
// callers treat as no escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of an escape "\u00XX" with XX from 80 to FF at `at`, or -1.
int escapedHighByte(const char* data, qsizetype size, qsizetype at) {
    if (at + 6 > size || data[at] != '\\' || data[at + 1] != 'u' || data[at + 2] != '0' ||
        data[at + 3] != '0')
        return -1;
    const int high = hexValue(data[at + 4]);
    const int low = hexValue(data[at + 5]);
    if (high < 8 || low < 0) return -1;
    return high * 16 + low;
}

}  // namespace

std::optional<QByteArray> JsonStringHelpers::repairUtf8(const QByteArray& utf8) {
    const char* data = utf8.constData();
    const qsizetype size = utf8.size();
    // Most of a file is plain text: copy it in spans between backslashes.
    QByteArray out;
    out.reserve(size);
    QByteArray run;
    qsizetype copied = 0;  // start of the span not yet copied
    qsizetype i = 0;
    while (i < size) {
        const char* slash = static_cast<const char*>(memchr(data + i, '\\', size_t(size - i)));
        if (!slash) break;
        i = slash - data;
        if (i + 1 >= size) return std::nullopt;
        if (data[i + 1] != 'u') {
            i += 2;  // an escape of the parser's: kept as written, its character included
            continue;
        }
        if (i + 5 >= size) return std::nullopt;
        if (escapedHighByte(data, size, i) < 0) {
            i += 6;
            continue;
        }
        // A run of escaped bytes.
        const qsizetype start = i;
        run.clear();
        for (int byte; (byte = escapedHighByte(data, size, i)) >= 0; i += 6) run.append(char(byte));
        if (!QUtf8StringView(run.constData(), run.size()).isValidUtf8()) continue;  // stays escaped
        out.append(data + copied, start - copied);
        out.append(run);
        copied = i;
    }
    // No run was replaced, so the input is returned as it is instead of the partly built copy.
    if (copied == 0) return utf8;
    out.append(data + copied, size - copied);
    return out;
}

std::optional<QString> JsonStringHelpers::stringWithJSONString(const QString& text) {
    // Empty text gives an empty string, not nothing.
    if (text.isEmpty()) return QStringLiteral("");
    const std::optional<QByteArray> repaired = repairUtf8(text.toUtf8());
    if (!repaired) return std::nullopt;
    return QString::fromUtf8(*repaired);
}

QByteArray JsonStringHelpers::jsonBytesFromDictionary(const QJsonObject& dictionary) {
    if (dictionary.isEmpty()) return QByteArray("");
    return QJsonDocument(dictionary).toJson(QJsonDocument::Compact);
}

QString JsonStringHelpers::jsonFromDictionary(const QJsonObject& dictionary) {
    return QString::fromUtf8(jsonBytesFromDictionary(dictionary));
}

QString JsonStringHelpers::jsonFromArray(const QJsonArray& array) {
    if (array.isEmpty()) return QStringLiteral("");
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
