#pragma once

// XML property lists whose one dictionary holds many keys written to cost libplist's XML parser
// the most, made in memory for tests and benchmarks: its dictionary index hashes keys with djb2
// into 4,096 fixed buckets, and it replaces a repeated key by walking the dictionary's entries.

#include <QByteArray>
#include <QList>

#include <utility>

namespace CrowdedPropertyList {

enum class Kind {
    // "k0", "k1", ...: the ordinary case.
    Distinct,
    // Half the keys distinct, then the last of them again and again, each time behind a quoted
    // attribute value holding a '>' (<key q=">7">k9</key>), as libplist reads a tag.
    QuotedRepeats,
    // Distinct keys all in one bucket: "Ez" and "FY" add the same to a djb2 hash, so every key of
    // as many blocks of either has the same hash.
    OneBucket,
    // Distinct keys written as character data (<key><![CDATA[k7]]></key>).
    CharacterData,
    // Distinct keys spelt with entities as libplist reads them: "&#+107;7" and "&#x0x6B;8" (strtoull
    // takes the sign and the "0x") are "k7" and "k8".
    Entities,
};

// Key `index` of a one-bucket set of `blocks` blocks (2^blocks keys in all).
inline QByteArray oneBucketKey(quint64 index, int blocks) {
    QByteArray key;
    key.reserve(2 * blocks);
    for (int b = 0; b < blocks; ++b) key += (index >> b) & 1 ? "Ez" : "FY";
    return key;
}

// libplist's hash of a key (its bucket is the low twelve bits).
inline quint32 djb2(const QByteArray& key) {
    quint32 hash = 5381;
    for (const char c : key) hash = hash * 33 + quint32(qint32(c));  // libplist adds signed chars
    return hash;
}

// `keys` entries of `kind` as they stand inside a dictionary, each holding <integer>i</integer>
// for its place i among them (a repeat: its own number, so the last one's value tells who won).
inline QByteArray entries(Kind kind, quint64 keys) {
    QByteArray out;
    out.reserve(qsizetype(keys) * 48 + 256);
    int blocks = 1;
    while ((quint64(1) << blocks) < keys) ++blocks;
    const quint64 distinct = kind == Kind::QuotedRepeats ? (keys + 1) / 2 : keys;
    const QByteArray repeated = QByteArray::number(distinct - 1);
    for (quint64 i = 0; i < keys; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (kind) {
            case Kind::Distinct:
                out.append("\t<key>k").append(n).append("</key>\n");
                break;
            case Kind::QuotedRepeats:
                if (i < distinct)
                    out.append("\t<key>k").append(n).append("</key>\n");
                else
                    out.append("\t<key q=\">").append(n).append("\">k").append(repeated).append("</key>\n");
                break;
            case Kind::OneBucket:
                out.append("\t<key>");
                for (int b = 0; b < blocks; ++b) out.append((i >> b) & 1 ? "Ez" : "FY");
                out.append("</key>\n");
                break;
            case Kind::CharacterData:
                out.append("\t<key><![CDATA[k").append(n).append("]]></key>\n");
                break;
            case Kind::Entities:
                out.append(i % 2 ? "\t<key>&#+107;" : "\t<key>&#x0x6B;").append(n).append("</key>\n");
                break;
        }
        out.append("\t<integer>").append(n).append("</integer>\n");
    }
    return out;
}

// {head..., the entries above}: a whole list.
inline QByteArray xml(Kind kind, quint64 keys, const QList<std::pair<QByteArray, QByteArray>>& head = {}) {
    QByteArray out(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n");
    for (const auto& [key, value] : head)
        out += "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
    out += entries(kind, keys);
    out += "</dict>\n</plist>\n";
    return out;
}

}  // namespace CrowdedPropertyList
