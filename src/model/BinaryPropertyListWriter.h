#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// A binary property list written object by object as a reader meets them, children before
// the container that names them, so a tree is written in the one pass that reads it. Objects
// are numbered in the order they are written; a container names its children by their numbers.
// Nothing is shared or indexed: each object is written once, as libplist's binary parser then
// builds it, in time linear in the list.
//
// Texts are written as the one-byte form, their bytes as they stand: libplist copies them into
// its nodes unchanged, so a text read from XML (UTF-8, or whatever bytes it holds) comes out of
// the binary form exactly as libplist's XML parser would have made it. One thread at a time.
class BinaryPropertyListWriter {
public:
    // A dictionary's entry: the numbers of its key and of its value.
    struct Entry {
        quint32 key;
        quint32 value;
    };

    // References are as wide as `maxObjects` needs (at most four bytes).
    explicit BinaryPropertyListWriter(quint64 maxObjects, qsizetype expectedSize = 0);

    quint32 text(std::string_view bytes);
    quint32 data(std::string_view bytes);
    // `wide`: a value above the signed range written as libplist writes one (sixteen bytes),
    // which it reads back as such; anything else as the eight-byte integer it keeps.
    quint32 integer(quint64 value, bool wide);
    quint32 real(double value);
    // Seconds from 2001-01-01 00:00:00 UTC.
    quint32 date(double seconds);
    quint32 boolean(bool value);
    quint32 uid(quint32 value);
    // An array of the entries' values (their keys are not read).
    quint32 array(const Entry* entries, std::size_t count);
    quint32 dictionary(const Entry* entries, std::size_t count);

    // Takes back the object written last (a key that turned out to repeat another).
    void dropLast();
    quint32 count() const { return quint32(offsets_.size()); }
    // The bytes of a text object; empty for any other object.
    std::string_view textOf(quint32 object) const;
    // The value of an integer object; nothing for any other object.
    std::optional<quint64> integerOf(quint32 object) const;

    // The whole list with `root` as its top object; empty when it would not fit libplist's
    // 32-bit sizes.
    QByteArray finish(quint32 root);

private:
    quint32 begin();
    void appendMarker(uchar type, quint64 count);
    void appendBig(quint64 value, int width);
    void appendRef(quint32 object);

    QByteArray out_;
    std::vector<quint64> offsets_;
    int refSize_ = 1;
};
