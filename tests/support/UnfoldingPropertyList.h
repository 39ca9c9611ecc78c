#pragma once

// Binary property lists that name one object many times, written byte by byte: a few ten
// kilobytes that a parser copying the object for each naming would unfold into gigabytes (no
// library writes them without building that). `grow` takes a binary list whose root is a
// dictionary, keeps every object of it as it stands, and adds one entry under `key` that names
// a text, a UTF-16 text or a data object `namings` times from one array, or one key `namings`
// times from one dictionary. So each reader meets a list it would otherwise read whole.
#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace UnfoldingPropertyList {

enum class Kind { Text, Utf16Text, Data, Key };

// 40,000 namings of 32 KiB: 1.3 GB of texts, keys or data once built (a UTF-16 text holds
// 16,384 letters é, two bytes each in UTF-8).
constexpr int kNamings = 40000;
constexpr int kLength = 32 * 1024;

inline quint64 bigEndianAt(const QByteArray& bytes, qsizetype at, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | uchar(bytes[at + i]);
    return value;
}

inline void appendBigEndian(QByteArray& out, quint64 value, int size) {
    for (int i = size - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xFF));
}

// A marker with its count, the count in a following integer when it does not fit the marker.
inline void appendMarker(QByteArray& out, uchar type, quint64 count) {
    if (count < 15) {
        out.append(char(type | count));
        return;
    }
    out.append(char(type | 0x0F));
    const int power = count < 0x100 ? 0 : count < 0x10000 ? 1 : count < 0x100000000 ? 2 : 3;
    out.append(char(0x10 | power));  // an integer of 1, 2, 4 or 8 bytes
    appendBigEndian(out, count, 1 << power);
}

// The list with the unfolding entry added to its root dictionary; empty when `list` is no binary
// list with a dictionary at its root, or its references are too narrow for the objects added.
inline QByteArray grow(const QByteArray& list, Kind kind, int namings = kNamings, int length = kLength,
                       const QByteArray& key = "unfolding") {
    if (list.size() < 40 || !list.startsWith("bplist00")) return {};
    const qsizetype trailer = list.size() - 32;
    const int offsetSize = uchar(list[trailer + 6]);
    const int refSize = uchar(list[trailer + 7]);
    const quint64 objects = bigEndianAt(list, trailer + 8, 8);
    const quint64 root = bigEndianAt(list, trailer + 16, 8);
    const qsizetype tableAt = qsizetype(bigEndianAt(list, trailer + 24, 8));
    QList<quint64> offsets;
    for (quint64 i = 0; i < objects; ++i)
        offsets.append(bigEndianAt(list, tableAt + qsizetype(i * offsetSize), offsetSize));
    // The root dictionary's entries: its keys, then its values.
    const qsizetype rootAt = qsizetype(offsets[qsizetype(root)]);
    if ((uchar(list[rootAt]) & 0xF0) != 0xD0) return {};
    quint64 entries = uchar(list[rootAt]) & 0x0F;
    qsizetype refsAt = rootAt + 1;
    if (entries == 0x0F) {
        const int width = 1 << (uchar(list[refsAt]) & 0x0F);
        entries = bigEndianAt(list, refsAt + 1, width);
        refsAt += 1 + width;
    }
    QList<quint64> refs;
    for (quint64 i = 0; i < 2 * entries; ++i)
        refs.append(bigEndianAt(list, refsAt + qsizetype(i * refSize), refSize));

    const quint64 named = objects;  // the text, data or key named many times
    const quint64 value = objects + 1;
    const quint64 container = objects + 2;
    const quint64 keyObject = objects + 3;
    const quint64 newRoot = objects + 4;
    if (refSize < 8 && newRoot >> (8 * refSize) != 0) return {};

    QByteArray out = list.left(tableAt);
    const auto place = [&] { offsets.append(quint64(out.size())); };
    place();
    switch (kind) {
        case Kind::Text:
        case Kind::Key:
            appendMarker(out, 0x50, quint64(length));
            out.append(QByteArray(length, 'u'));
            break;
        case Kind::Utf16Text:
            appendMarker(out, 0x60, quint64(length / 2));
            for (int i = 0; i < length / 2; ++i) out.append("\x00\xE9", 2);
            break;
        case Kind::Data:
            appendMarker(out, 0x40, quint64(length));
            out.append(QByteArray(length, '\x7F'));
            break;
    }
    place();
    out.append("\x10\x01", 2);  // the integer 1, for the dictionary's values
    place();
    if (kind == Kind::Key) {
        appendMarker(out, 0xD0, quint64(namings));
        for (int i = 0; i < namings; ++i) appendBigEndian(out, named, refSize);
        for (int i = 0; i < namings; ++i) appendBigEndian(out, value, refSize);
    } else {
        appendMarker(out, 0xA0, quint64(namings));
        for (int i = 0; i < namings; ++i) appendBigEndian(out, named, refSize);
    }
    place();
    appendMarker(out, 0x50, quint64(key.size()));
    out.append(key);
    place();
    appendMarker(out, 0xD0, entries + 1);
    for (quint64 i = 0; i < entries; ++i) appendBigEndian(out, refs[qsizetype(i)], refSize);
    appendBigEndian(out, keyObject, refSize);
    for (quint64 i = 0; i < entries; ++i) appendBigEndian(out, refs[qsizetype(entries + i)], refSize);
    appendBigEndian(out, container, refSize);

    // Offsets wide enough for the longer list, then the trailer.
    const quint64 newTableAt = quint64(out.size());
    int newOffsetSize = 1;
    while (newOffsetSize < 8 && newTableAt >> (8 * newOffsetSize) != 0) ++newOffsetSize;
    for (quint64 offset : offsets) appendBigEndian(out, offset, newOffsetSize);
    out.append(QByteArray(6, '\0'));
    out.append(char(newOffsetSize));
    out.append(char(refSize));
    appendBigEndian(out, quint64(offsets.size()), 8);
    appendBigEndian(out, newRoot, 8);
    appendBigEndian(out, newTableAt, 8);
    return out;
}

}  // namespace UnfoldingPropertyList
