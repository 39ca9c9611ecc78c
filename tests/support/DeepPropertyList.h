#pragma once

// Property lists that nest arrays as deep as asked, in either form, written byte by byte (no
// library builds such a tree without recursing). The root is a dictionary whose entry `key`
// holds the nested arrays, so each reader meets the depth where it expects its values.
#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace DeepPropertyList {

inline void appendBig32(QByteArray& out, quint32 value) {
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 4);
}

// {key: [[[...]]]} with `levels` arrays, the innermost one empty.
inline QByteArray binary(int levels, const QByteArray& key = "K") {
    QByteArray out("bplist00");
    QList<quint32> offsets;
    // Object 0: the root dictionary, one entry: key object 1, value object 2.
    offsets.append(quint32(out.size()));
    out.append(char(0xD1));
    appendBig32(out, 1);
    appendBig32(out, 2);
    // Object 1: the key, an ASCII string.
    offsets.append(quint32(out.size()));
    if (key.size() < 15) {
        out.append(char(0x50 | key.size()));
    } else {
        out.append(char(0x5F));
        out.append(char(0x12));
        appendBig32(out, quint32(key.size()));
    }
    out.append(key);
    // Objects 2 .. levels + 1: each array holds the next; the last one is empty.
    for (int i = 0; i < levels; ++i) {
        offsets.append(quint32(out.size()));
        if (i + 1 < levels) {
            out.append(char(0xA1));
            appendBig32(out, quint32(i + 3));
        } else {
            out.append(char(0xA0));
        }
    }
    const quint32 tableAt = quint32(out.size());
    for (quint32 offset : offsets) appendBig32(out, offset);
    out.append(QByteArray(6, '\0'));
    out.append(char(4));  // offset size
    out.append(char(4));  // reference size
    out.append(QByteArray(4, '\0'));
    appendBig32(out, quint32(offsets.size()));
    out.append(QByteArray(8, '\0'));  // the root is object 0
    out.append(QByteArray(4, '\0'));
    appendBig32(out, tableAt);
    return out;
}

inline QByteArray xml(int levels, const QByteArray& key = "K") {
    QByteArray out(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n<key>" +
        key + "</key>\n");
    out.reserve(out.size() + levels * 15 + 32);
    for (int i = 0; i < levels; ++i) out.append("<array>");
    for (int i = 0; i < levels; ++i) out.append("</array>");
    out.append("\n</dict>\n</plist>\n");
    return out;
}

inline QByteArray of(bool binaryForm, int levels, const QByteArray& key = "K") {
    return binaryForm ? binary(levels, key) : xml(levels, key);
}

}  // namespace DeepPropertyList
