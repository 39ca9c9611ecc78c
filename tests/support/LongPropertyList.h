#pragma once

// Binary property lists with long arrays and dictionaries, written byte by byte in the layout
// libplist reads (and writes): objects in order, then their offsets, then the trailer.
// References and offsets are as narrow as the list allows, so an array naming one object a
// million times takes a megabyte, and a zip of it a kilobyte or two. Writing is linear in the
// objects, whatever their number; libplist's own writer is not.
#include <QByteArray>
#include <QList>

#include <utility>
#include <vector>

namespace LongPropertyList {

class Writer {
public:
    // Each adder gives the new object's index, for containers to name it by.
    quint64 integer(qint64 value) {
        QByteArray bytes(1, char(0x13));  // eight bytes, as negative numbers need
        appendBig(bytes, quint64(value), 8);
        return leaf(bytes);
    }
    quint64 boolean(bool value) { return leaf(QByteArray(1, value ? char(0x09) : char(0x08))); }
    // An ASCII text (keys too).
    quint64 text(const QByteArray& ascii) { return counted(0x50, ascii, quint64(ascii.size())); }
    quint64 data(const QByteArray& bytes) { return counted(0x40, bytes, quint64(bytes.size())); }
    // A keyed archive's reference to object `index` of its "$objects".
    quint64 uid(quint64 index) {
        QByteArray bytes(1, char(0x83));  // four bytes
        appendBig(bytes, index, 4);
        return leaf(bytes);
    }
    quint64 array(std::vector<quint64> items) {
        objects_.push_back({0xA0, {}, std::move(items)});
        return objects_.size() - 1;
    }
    // Keys and values pair by position.
    quint64 dictionary(const std::vector<quint64>& keys, const std::vector<quint64>& values) {
        std::vector<quint64> refs = keys;
        refs.insert(refs.end(), values.begin(), values.end());
        objects_.push_back({0xD0, {}, std::move(refs)});
        return objects_.size() - 1;
    }
    quint64 dictionary(const QList<std::pair<QByteArray, quint64>>& entries) {
        std::vector<quint64> keys, values;
        for (const auto& [key, value] : entries) {
            keys.push_back(text(key));
            values.push_back(value);
        }
        return dictionary(keys, values);
    }
    // The first "$objects" of a keyed archive whose root is a dictionary of `pairs` entries:
    // "$null", the dictionary (object 1) and its class record (object 2, named `className`).
    // The dictionary's keys are the objects from `firstKey` on, its values the `pairs` objects
    // after them, which the caller appends with any others in between.
    std::vector<quint64> keyedDictionaryHead(quint64 firstKey, quint64 pairs, const QByteArray& className) {
        std::vector<quint64> objects{text("$null")}, keyUIDs, valueUIDs;
        keyUIDs.reserve(pairs);
        valueUIDs.reserve(pairs);
        for (quint64 i = 0; i < pairs; ++i) {
            keyUIDs.push_back(uid(firstKey + i));
            valueUIDs.push_back(uid(firstKey + pairs + i));
        }
        objects.push_back(
            dictionary({{"$class", uid(2)}, {"NS.keys", array(keyUIDs)}, {"NS.objects", array(valueUIDs)}}));
        objects.push_back(dictionary({{"$classname", text(className)}}));
        return objects;
    }

    QByteArray finish(quint64 root) const {
        const int refSize = widthOf(objects_.size());
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        offsets.reserve(objects_.size());
        for (const Object& object : objects_) {
            offsets.push_back(quint64(out.size()));
            if (object.type == 0) {
                out.append(object.bytes);
                continue;
            }
            const quint64 count = object.type == 0xD0 ? object.refs.size() / 2 : object.refs.size();
            appendMarker(out, object.type, count);
            for (quint64 ref : object.refs) appendBig(out, ref, refSize);
        }
        const quint64 tableAt = quint64(out.size());
        const int offsetSize = widthOf(tableAt);
        for (quint64 offset : offsets) appendBig(out, offset, offsetSize);
        out.append(QByteArray(6, '\0'));
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendBig(out, objects_.size(), 8);
        appendBig(out, root, 8);
        appendBig(out, tableAt, 8);
        return out;
    }

private:
    struct Object {
        uchar type;  // 0: a leaf written as it stands
        QByteArray bytes;
        std::vector<quint64> refs;
    };

    static void appendBig(QByteArray& out, quint64 value, int size) {
        for (int i = size - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xFF));
    }
    // 1, 2, 4 or 8 bytes, as the format allows.
    static int widthOf(quint64 largest) {
        return largest < 0x100 ? 1 : largest < 0x10000 ? 2 : largest < 0x100000000ull ? 4 : 8;
    }
    // A marker with its count, the count in a following integer when it does not fit the marker.
    static void appendMarker(QByteArray& out, uchar type, quint64 count) {
        if (count < 15) {
            out.append(char(type | count));
            return;
        }
        out.append(char(type | 0x0F));
        const int width = widthOf(count);
        out.append(char(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
        appendBig(out, count, width);
    }
    quint64 leaf(const QByteArray& bytes) {
        objects_.push_back({0, bytes, {}});
        return objects_.size() - 1;
    }
    quint64 counted(uchar type, const QByteArray& content, quint64 count) {
        QByteArray bytes;
        appendMarker(bytes, type, count);
        bytes.append(content);
        return leaf(bytes);
    }

    std::vector<Object> objects_;
};

// {entries..., key: [one object `items` times]}: a list of `items` entries that costs one
// reference each, the shape of a small file that reads into a long list.
inline QByteArray withSharedItems(const QList<std::pair<QByteArray, QByteArray>>& texts,
                                  const QByteArray& key, quint64 items) {
    Writer writer;
    QList<std::pair<QByteArray, quint64>> entries;
    for (const auto& [name, value] : texts) entries.append({name, writer.text(value)});
    const quint64 item = writer.boolean(true);
    entries.append({key, writer.array(std::vector<quint64>(items, item))});
    return writer.finish(writer.dictionary(entries));
}

// {entries..., key: [0, 1, 2, ... items - 1]}: a list of distinct integers.
inline QByteArray withDistinctIntegers(const QList<std::pair<QByteArray, QByteArray>>& texts,
                                       const QByteArray& key, quint64 items) {
    Writer writer;
    QList<std::pair<QByteArray, quint64>> entries;
    for (const auto& [name, value] : texts) entries.append({name, writer.text(value)});
    std::vector<quint64> numbers;
    numbers.reserve(items);
    for (quint64 i = 0; i < items; ++i) numbers.push_back(writer.integer(qint64(i)));
    entries.append({key, writer.array(std::move(numbers))});
    return writer.finish(writer.dictionary(entries));
}

}  // namespace LongPropertyList
