/*
 * Writes a binary property list into one growing buffer. Each object call records the object's
 * offset, appends its marker and payload, and returns its number, which later containers write as
 * a fixed-width reference. The header is written at construction, and the offset table and 32-byte
 * trailer only in finish, so every object must be written before finish. dropLast rewinds both the
 * buffer and the offset list, and textOf and integerOf read objects back from the bytes already
 * written.
 */
#include "model/BinaryPropertyListWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr uchar kInteger = 0x10;
constexpr uchar kReal = 0x20;
constexpr uchar kDate = 0x30;
constexpr uchar kData = 0x40;
constexpr uchar kText = 0x50;
constexpr uchar kUid = 0x80;
constexpr uchar kArray = 0xA0;
constexpr uchar kDictionary = 0xD0;
constexpr uchar kFalse = 0x08;
constexpr uchar kTrue = 0x09;

// Gives the smallest big-endian width of 1, 2, 4 or 8 bytes that holds the value: 300 needs 2 and
// 70000 needs 4.
int widthOf(quint64 largest) {
    return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : largest <= 0xFFFFFFFF ? 4 : 8;
}

// Reads the bytes most significant first, the inverse of appendBig.
quint64 readBig(const char* at, int width) {
    quint64 value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | uchar(at[i]);
    return value;
}

}  // namespace

BinaryPropertyListWriter::BinaryPropertyListWriter(quint64 maxObjects, qsizetype expectedSize)
    : refSize_(std::min(widthOf(maxObjects), 4)) {
    out_.reserve(expectedSize + 8);
    out_.append("bplist00", 8);
}

// A new object's number is its index in offsets_, so numbers run from 0 in the order objects are
// written.
quint32 BinaryPropertyListWriter::begin() {
    offsets_.push_back(quint64(out_.size()));
    return quint32(offsets_.size() - 1);
}

void BinaryPropertyListWriter::appendBig(quint64 value, int width) {
    char bytes[8] = {};
    for (int i = width - 1; i >= 0; --i) {
        bytes[i] = char(value & 0xFF);
        value >>= 8;
    }
    out_.append(bytes, width);
}

// Counts below 15 fit in the marker's low nibble. Larger ones set that nibble to 0x0F and follow
// it with an integer whose low nibble is log2 of its width: a 300-byte text writes 0x5F, then
// 0x11, then 0x01 0x2C.
void BinaryPropertyListWriter::appendMarker(uchar type, quint64 count) {
    if (count < 15) {
        out_.append(char(type | count));
        return;
    }
    out_.append(char(type | 0x0F));
    const int width = widthOf(count);
    out_.append(char(kInteger | std::countr_zero(unsigned(width))));
    appendBig(count, width);
}

void BinaryPropertyListWriter::appendRef(quint32 object) { appendBig(object, refSize_); }

quint32 BinaryPropertyListWriter::text(std::string_view bytes) {
    const quint32 object = begin();
    appendMarker(kText, bytes.size());
    out_.append(bytes.data(), qsizetype(bytes.size()));
    return object;
}

quint32 BinaryPropertyListWriter::data(std::string_view bytes) {
    const quint32 object = begin();
    appendMarker(kData, bytes.size());
    out_.append(bytes.data(), qsizetype(bytes.size()));
    return object;
}

quint32 BinaryPropertyListWriter::integer(quint64 value, bool wide) {
    const quint32 object = begin();
    // The wide form is marker 0x14 and sixteen bytes: eight zero bytes above the value's eight.
    if (wide) {
        out_.append(char(kInteger | 4));
        appendBig(0, 8);
        appendBig(value, 8);
    } else {
        const int width = widthOf(value);
        out_.append(char(kInteger | std::countr_zero(unsigned(width))));
        appendBig(value, width);
    }
    return object;
}

quint32 BinaryPropertyListWriter::real(double value) {
    const quint32 object = begin();
    out_.append(char(kReal | 3));
    appendBig(std::bit_cast<quint64>(value), 8);
    return object;
}

quint32 BinaryPropertyListWriter::date(double seconds) {
    const quint32 object = begin();
    out_.append(char(kDate | 3));
    appendBig(std::bit_cast<quint64>(seconds), 8);
    return object;
}

quint32 BinaryPropertyListWriter::boolean(bool value) {
    const quint32 object = begin();
    out_.append(char(value ? kTrue : kFalse));
    return object;
}

quint32 BinaryPropertyListWriter::uid(quint32 value) {
    const quint32 object = begin();
    const int width = widthOf(value);
    // A UID's low nibble is its width minus one, not log2, so widths 1, 2 and 4 give 0x80, 0x81
    // and 0x83.
    out_.append(char(kUid | (width - 1)));
    appendBig(value, width);
    return object;
}

quint32 BinaryPropertyListWriter::array(const Entry* entries, std::size_t count) {
    const quint32 object = begin();
    appendMarker(kArray, count);
    for (std::size_t i = 0; i < count; ++i) appendRef(entries[i].value);
    return object;
}

// All key references come before all value references: entries {k1,v1},{k2,v2} write k1 k2 v1 v2.
quint32 BinaryPropertyListWriter::dictionary(const Entry* entries, std::size_t count) {
    const quint32 object = begin();
    appendMarker(kDictionary, count);
    for (std::size_t i = 0; i < count; ++i) appendRef(entries[i].key);
    for (std::size_t i = 0; i < count; ++i) appendRef(entries[i].value);
    return object;
}

// Truncating to the last offset removes only the object written last, and its number goes to the
// next object written.
void BinaryPropertyListWriter::dropLast() {
    out_.truncate(qsizetype(offsets_.back()));
    offsets_.pop_back();
}

// Decodes the size as appendMarker wrote it: a nibble below 15 is the size itself, and 0x0F means
// an integer of 1 << nibble bytes follows.
std::string_view BinaryPropertyListWriter::textOf(quint32 object) const {
    const char* at = out_.constData() + offsets_[object];
    if ((uchar(*at) & 0xF0) != kText) return {};
    quint64 size = uchar(*at) & 0x0F;
    ++at;
    if (size == 0x0F) {
        const int width = 1 << (uchar(*at) & 0x0F);
        size = readBig(at + 1, width);
        at += 1 + width;
    }
    return {at, std::size_t(size)};
}

std::optional<quint64> BinaryPropertyListWriter::integerOf(quint32 object) const {
    const char* at = out_.constData() + offsets_[object];
    if ((uchar(*at) & 0xF0) != kInteger) return std::nullopt;
    // The nibble is log2 of the width, so a wide integer's nibble 4 gives 16 bytes, and the value
    // is read from the last eight.
    const int width = 1 << (uchar(*at) & 0x0F);
    // libplist keeps the lower eight bytes of a sixteen-byte integer.
    return width > 8 ? readBig(at + 1 + width - 8, 8) : readBig(at + 1, width);
}

// The trailer holds six zero bytes, then the offset and reference widths, then the object count,
// the root number and the table's position, eight bytes each.
QByteArray BinaryPropertyListWriter::finish(quint32 root) {
    const quint64 tableAt = quint64(out_.size());
    const int offsetSize = widthOf(tableAt);
    const quint64 total = tableAt + quint64(offsetSize) * offsets_.size() + 32;
    // The size is checked before anything is appended, so a refusal leaves the buffer as it was.
    if (total > std::numeric_limits<quint32>::max()) return {};
    out_.reserve(qsizetype(total));
    for (const quint64 offset : offsets_) appendBig(offset, offsetSize);
    out_.append(QByteArray(6, '\0'));
    out_.append(char(offsetSize));
    out_.append(char(refSize_));
    appendBig(offsets_.size(), 8);
    appendBig(root, 8);
    appendBig(tableAt, 8);
    // Clearing the offsets and moving the buffer out leave the writer empty, so each writer yields
    // one list.
    offsets_.clear();
    return std::move(out_);
}
