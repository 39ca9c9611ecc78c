/*
 * Converts between property-list bytes, binary or XML, and Qt variants by way of libplist node
 * trees. Reading goes through parse and then toVariant. Binary input is first vetted by
 * PropertyListCheck::check, and XML is first turned into binary by PropertyListXml::read; only
 * then does plist_from_bin build the tree, which NodeHolder frees when the call ends. Writing goes
 * through toNode and then plist_to_xml or plist_to_bin, and writeFileAtomically commits the XML
 * through a QSaveFile. items and forEachEntry turn libplist's iterators into a vector or a
 * callback, and they free the iterator and each key.
 */
#include "model/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <plist/plist.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>

namespace PropertyList {

// Returns borrowed child pointers that the array still owns. A null or non-array node yields an
// empty vector.
std::vector<plist_t> items(plist_t array) {
    std::vector<plist_t> children;
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return children;
    children.reserve(plist_array_get_size(array));
    plist_array_iter iter = nullptr;
    plist_array_new_iter(array, &iter);
    if (!iter) return children;
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, iter, &item);
        // The iterator signals the end by leaving item null.
        if (!item) break;
        children.push_back(item);
    }
    std::free(iter);
    return children;
}

// Each key is a libplist copy that is freed right after the callback, so the callback must not
// keep the pointer. The value stays owned by the dictionary.
void forEachEntry(plist_t dictionary, const std::function<void(const char* key, plist_t value)>& entry) {
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dictionary, &iter);
    if (!iter) return;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, iter, &key, &value);
        if (!key) break;
        entry(key, value);
        std::free(key);
    }
    std::free(iter);
}

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kPlistEpochOffset = 978307200;

// Owns a libplist node tree for the length of a call.
struct NodeHolder {
    plist_t node = nullptr;
    ~NodeHolder() {
        if (node) plist_free(node);
    }
};

// Recursive, but only over trees PropertyListCheck let through; the depth bound keeps it so
// for any tree handed in.
QVariant toVariant(plist_t node, int depth = 0) {
    // A null node or a depth past kMaxDepth gives an invalid QVariant. A dictionary drops such
    // values, while an array keeps them as invalid entries.
    if (!node || depth > PropertyListCheck::kMaxDepth) return {};
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            QVariantMap map;
            forEachEntry(node, [&](const char* key, plist_t value) {
                const QVariant converted = toVariant(value, depth + 1);
                if (converted.isValid()) map.insert(QString::fromUtf8(key), converted);
            });
            return map;
        }
        case PLIST_ARRAY: {
            const std::vector<plist_t> children = items(node);
            QVariantList list;
            list.reserve(qsizetype(children.size()));
            for (plist_t child : children) list.append(toVariant(child, depth + 1));
            return list;
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            char* text = nullptr;
            // STRING and KEY share this branch: the getter is chosen by node type, and libplist's
            // copy is freed after it is decoded as UTF-8.
            if (plist_get_node_type(node) == PLIST_STRING)
                plist_get_string_val(node, &text);
            else
                plist_get_key_val(node, &text);
            const QString result = text ? QString::fromUtf8(text) : QString();
            std::free(text);
            return result;
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // libplist keeps every integer unsigned; negative numbers come back in two's
            // complement, which the signed reading restores.
            return static_cast<qint64>(value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return value;
        }
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return value != 0;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Example: sec 0 and usec 500000 give (0 + 978307200) * 1000 + 500, which is
            // 978307200500 ms since the Unix epoch.
            const qint64 ms = (qint64(sec) + kPlistEpochOffset) * 1000 + usec / 1000;
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // The bytes are copied before libplist's buffer is freed. A null buffer with length 0
            // gives an empty array.
            const QByteArray result(bytes, static_cast<qsizetype>(length));
            std::free(bytes);
            return result;
        }
        // Any other node type converts to an invalid QVariant. A dictionary drops such a value,
        // and at the root fromData rejects it.
        default:
            return {};
    }
}

// Returns a new tree that the caller owns. An unsupported type gives null, and a null child is
// skipped rather than failing its container.
plist_t toNode(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QVariantMap: {
            plist_t dict = plist_new_dict();
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                plist_t child = toNode(it.value());
                // plist_dict_set_item takes ownership of child. Keys cannot repeat, because
                // QVariantMap keys are unique.
                if (child) plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
            }
            return dict;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            plist_t array = plist_new_array();
            for (const QVariant& item : value.toList()) {
                plist_t child = toNode(item);
                if (child) plist_array_append_item(array, child);
            }
            return array;
        }
        case QMetaType::QString:
            return plist_new_string(value.toString().toUtf8().constData());
        case QMetaType::Bool:
            return plist_new_bool(value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            // Signed values are stored as their two's-complement bit pattern, which toVariant's
            // signed reading reverses; for example, -1 is stored as the largest uint64_t.
            return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return plist_new_uint(value.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return plist_new_real(value.toDouble());
        case QMetaType::QDateTime: {
            // Example: 1.5 s before the property-list epoch is ms -1500. Truncation gives sec -1
            // and rest -500, which are normalised to sec -2 and rest 500, stored as usec 500000.
            const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kPlistEpochOffset * 1000;
            qint64 sec = ms / 1000;
            qint64 rest = ms % 1000;
            if (rest < 0) {
                rest += 1000;
                --sec;
            }
            // A date outside the int32 range of seconds gets no node, so the enclosing container
            // drops it.
            if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max())
                return nullptr;
            return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(rest * 1000));
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
        }
        default:
            return nullptr;
    }
}

// A value of -1 means no interruption is pending. interruptNextWriteForTesting sets it, and the
// next writeFileAtomically consumes it.
std::atomic<qint64> interruptAfterBytes{-1};

}  // namespace

// Returns a tree that the caller owns, or null. Empty input, or input longer than the uint32
// maximum, stays NotAPropertyList, because plist_from_bin takes a uint32 length.
plist_t parse(const QByteArray& bytes, PropertyListCheck::Problem* problem, PropertyListXml::Uids uids) {
    PropertyListCheck::Problem found = PropertyListCheck::Problem::NotAPropertyList;
    plist_t node = nullptr;
    if (!bytes.isEmpty() && bytes.size() <= std::numeric_limits<uint32_t>::max()) {
        // The "bplist" prefix selects the binary path. Anything else is tried as XML, and uids is
        // passed on to the XML reader.
        if (bytes.startsWith("bplist")) {
            found = PropertyListCheck::check(bytes);
            if (found == PropertyListCheck::Problem::None)
                plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &node);
        } else {
            QByteArray binary;
            found = PropertyListXml::read(bytes, &binary, uids);
            if (found == PropertyListCheck::Problem::None)
                plist_from_bin(binary.constData(), static_cast<uint32_t>(binary.size()), &node);
        }
        // When the check passed but libplist still built no tree, the result becomes
        // NotAPropertyList. So None is reported exactly when a node is returned.
        if (found == PropertyListCheck::Problem::None && !node)
            found = PropertyListCheck::Problem::NotAPropertyList;
    }
    if (problem) *problem = found;
    return node;
}

// Borrows node; ownership stays with the caller.
QVariant valueOf(plist_t node) { return toVariant(node); }

std::optional<QVariant> fromData(const QByteArray& bytes, PropertyListCheck::Problem* problem) {
    NodeHolder root;
    root.node = parse(bytes, problem);
    if (!root.node) return std::nullopt;
    QVariant value = toVariant(root.node);
    // A root that toVariant cannot convert gives nullopt with NotAPropertyList, even though
    // parsing succeeded.
    if (!value.isValid()) {
        if (problem) *problem = PropertyListCheck::Problem::NotAPropertyList;
        return std::nullopt;
    }
    return value;
}

std::optional<QVariant> readFile(const QString& path, PropertyListCheck::Problem* problem) {
    QFile file(path);
    // An unreadable file is reported as NotAPropertyList rather than as a separate kind of error.
    if (!file.open(QIODevice::ReadOnly)) {
        if (problem) *problem = PropertyListCheck::Problem::NotAPropertyList;
        return std::nullopt;
    }
    return fromData(file.readAll(), problem);
}

QByteArray toXml(const QVariant& value) {
    NodeHolder root;
    root.node = toNode(value);
    // A root of an unsupported type gives an empty result, which writeFileAtomically treats as
    // failure.
    if (!root.node) return {};
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.node, &text, &length);
    const QByteArray result(text, static_cast<qsizetype>(length));
    plist_to_xml_free(text);
    return result;
}

QByteArray toBinary(const QVariant& value) {
    NodeHolder root;
    root.node = toNode(value);
    if (!root.node) return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.node, &bytes, &length);
    const QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return result;
}

bool writeFileAtomically(const QString& path, const QVariant& value) {
    const QByteArray bytes = toXml(value);
    if (bytes.isEmpty()) return false;
    // QSaveFile writes to a temporary file and renames it over path only on commit, so a failed
    // write leaves the existing file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // exchange resets the hook to -1, so it fires for one write only.
    const qint64 stopAt = interruptAfterBytes.exchange(-1);
    if (stopAt >= 0) {
        // The process "dies" here: part of the bytes reached the temporary file and the
        // rename never happens.
        file.write(bytes.constData(), std::min<qint64>(stopAt, bytes.size()));
        file.flush();
        return false;
    }
    // A short write returns without commit, and QSaveFile discards the temporary file when it is
    // destroyed.
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

// Any negative value clears the hook, because writeFileAtomically acts only on a value of 0 or
// more.
void interruptNextWriteForTesting(qint64 afterBytes) { interruptAfterBytes = afterBytes; }

}  // namespace PropertyList
