// The keyed-archive walkers of commonController: typed reads from an archive's objects
// table. Every index that comes out of the archive is checked before use, since the
// archive is outside input.
#include "model/commonController.h"

#include "model/PropertyList.h"

#include <plist/plist.h>

#include <cmath>

namespace {

// A null node is never of any type, so a failed lookup can be passed on without a separate null
// check.
bool isType(plist_t node, plist_type type) { return node && plist_get_node_type(node) == type; }

QString stringOf(plist_t node) {
    uint64_t length = 0;
    // The length is passed to the conversion, so no terminating nul is needed; a node without text
    // gives an empty string.
    const char* text = plist_get_string_ptr(node, &length);
    if (!text) return {};
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

// The number of a UINT or REAL node.
std::optional<double> numberOf(plist_t node) {
    if (isType(node, PLIST_REAL)) {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    if (isType(node, PLIST_UINT)) {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The conversion to double is exact only up to 2^53.
        return static_cast<double>(value);
    }
    return std::nullopt;
}

bool hasClass(plist_t object, const KeyedArchiveObjects& root, std::initializer_list<const char*> names) {
    const QString className = commonController::kaGetClassName(object, root);
    // An object with no resolvable "$class" gives an empty name, which matches nothing.
    if (className.isEmpty()) return false;
    for (const char* name : names) {
        if (className == QLatin1String(name)) return true;
    }
    return false;
}

}  // namespace

quint64 commonController::kaGetUIDFromObject(plist_t object) {
    // A missing or non-UID node gives 0, the archive's null, so the lookup that follows finds
    // nothing.
    if (!isType(object, PLIST_UID)) return 0;
    uint64_t value = 0;
    plist_get_uid_val(object, &value);
    return value;
}

plist_t commonController::kaGetObjectFromUID(plist_t uid, const KeyedArchiveObjects& root) {
    return root.at(kaGetUIDFromObject(uid));
}

QString commonController::kaGetClassName(plist_t object, const KeyedArchiveObjects& root) {
    // The object's "$class" is a UID into the table, and that record's "$classname" string is the
    // name. For example, {"$class": UID 5} with table[5] = {"$classname": "NSDate"} gives
    // "NSDate".
    plist_t classRecord = kaGetObjectFromUID(root.entry(object, "$class"), root);
    plist_t name = root.entry(classRecord, "$classname");
    return isType(name, PLIST_STRING) ? stringOf(name) : QString();
}

bool commonController::kaGetValueFromUID_NSString(plist_t uid, const KeyedArchiveObjects& root,
                                                  std::optional<QString>& value) {
    // The reset comes first, so a false answer always leaves an empty value.
    value.reset();
    plist_t object = kaGetObjectFromUID(uid, root);
    // Only a plain string node in the table counts; a class-carrying object is rejected here.
    if (!isType(object, PLIST_STRING)) return false;
    value = stringOf(object);
    return true;
}

bool commonController::kaGetValueFromUID_NSURL(plist_t uid, const KeyedArchiveObjects& root,
                                               std::optional<QString>& value) {
    value.reset();
    plist_t object = kaGetObjectFromUID(uid, root);
    if (!hasClass(object, root, {"NSURL"})) return false;
    // The URL's text is its "NS.relative" entry, read through the string walker.
    return kaGetValueFromUID_NSString(root.entry(object, "NS.relative"), root, value);
}

bool commonController::kaGetValueFromUID_NSDate(plist_t uid, const KeyedArchiveObjects& root,
                                                std::optional<QDateTime>& value) {
    value.reset();
    plist_t object = kaGetObjectFromUID(uid, root);
    if (!hasClass(object, root, {"NSDate"})) return false;
    const std::optional<double> seconds = numberOf(root.entry(object, "NS.time"));
    // Beyond a few hundred thousand years a date means nothing; it would also overflow.
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > 1e13) return false;
    constexpr qint64 kReferenceDate = 978307200;  // 2001-01-01 00:00:00 UTC
    // Example: NS.time 1.5 gives 978307200000 + 1500 ms, which is 2001-01-01 00:00:01.5 UTC.
    // Because of the 1e13 bound, the product stays near 1e16, well inside qint64.
    const qint64 msecs = kReferenceDate * 1000 + static_cast<qint64>(std::llround(*seconds * 1000.0));
    value = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    return true;
}

bool commonController::kaGetValueFromUID_NSArray(plist_t uid, const KeyedArchiveObjects& root,
                                                 std::optional<plist_t>& value) {
    value.reset();
    plist_t object = kaGetObjectFromUID(uid, root);
    if (!hasClass(object, root, {"NSArray"})) return false;
    plist_t objects = root.entry(object, "NS.objects");
    if (!isType(objects, PLIST_ARRAY)) return false;
    // The array is returned as borrowed from the table, and its items are still UID nodes.
    value = objects;
    return true;
}

bool commonController::kaGetValueFromUID_NSDictionary(plist_t uid, const KeyedArchiveObjects& root,
                                                      std::optional<QHash<QString, plist_t>>& value) {
    value.reset();
    plist_t object = kaGetObjectFromUID(uid, root);
    if (!object) return false;
    return kaGetValueFromObject_NSDictionary(object, root, value);
}

bool commonController::kaGetValueFromObject_NSDictionary(plist_t object, const KeyedArchiveObjects& root,
                                                         std::optional<QHash<QString, plist_t>>& value) {
    value.reset();
    if (!hasClass(object, root, {"NSMutableDictionary", "NSDictionary"})) return false;
    plist_t keys = root.entry(object, "NS.keys");
    plist_t objects = root.entry(object, "NS.objects");
    if (!isType(keys, PLIST_ARRAY) || !isType(objects, PLIST_ARRAY)) return false;
    // Both lists walked once, side by side.
    const std::vector<plist_t> keyUIDs = PropertyList::items(keys);
    const std::vector<plist_t> objectUIDs = PropertyList::items(objects);
    // When the two arrays differ in length, the whole dictionary is rejected rather than paired
    // partly.
    if (keyUIDs.size() != objectUIDs.size()) return false;
    QHash<QString, plist_t> result;
    result.reserve(qsizetype(keyUIDs.size()));
    for (std::size_t i = 0; i < keyUIDs.size(); ++i) {
        plist_t key = kaGetObjectFromUID(keyUIDs[i], root);
        plist_t resolved = kaGetObjectFromUID(objectUIDs[i], root);
        // A pair whose key is not a string, or whose value does not resolve, is dropped silently.
        // A repeated key keeps the last value, since insert replaces.
        if (!isType(key, PLIST_STRING) || !resolved) continue;
        // Unlike the array walker, values are stored resolved, not as UIDs.
        result.insert(stringOf(key), resolved);
    }
    value = std::move(result);
    return true;
}

bool commonController::kaGetValueFromObject_NSData(plist_t object, const KeyedArchiveObjects& root,
                                                   std::optional<QByteArray>& value) {
    value.reset();
    // Both forms are accepted: a bare data node, or an NSData/NSMutableData object that holds its
    // bytes under "NS.data".
    if (!isType(object, PLIST_DATA)) {
        if (!hasClass(object, root, {"NSMutableData", "NSData"})) return false;
        object = root.entry(object, "NS.data");
        if (!isType(object, PLIST_DATA)) return false;
    }
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(object, &length);
    // A data node without a byte pointer still counts as success, with empty bytes.
    value = bytes ? QByteArray(bytes, static_cast<qsizetype>(length)) : QByteArray();
    return true;
}

bool commonController::kaGetValueFromUID_RichLinkImageAttachmentSubstitute(
    plist_t uid, const KeyedArchiveObjects& root, std::optional<QString>& MIMEType,
    std::optional<qint64>& richLinkImageAttachmentSubstituteIndex) {
    MIMEType.reset();
    richLinkImageAttachmentSubstituteIndex.reset();
    plist_t object = kaGetObjectFromUID(uid, root);
    if (!hasClass(object, root, {"RichLinkImageAttachmentSubstitute"})) return false;
    std::optional<QString> mime;
    if (!kaGetValueFromUID_NSString(root.entry(object, "MIMEType"), root, mime)) return false;
    const std::optional<double> index =
        numberOf(root.entry(object, "richLinkImageAttachmentSubstituteIndex"));
    // 9e15 is below 2^53, so every accepted integer is exact; a fractional index is truncated
    // toward zero (3.7 becomes 3).
    if (!index || !std::isfinite(*index) || std::fabs(*index) > 9e15) return false;
    // Both outputs are set only together at the end, so any failure leaves both empty.
    MIMEType = mime;
    richLinkImageAttachmentSubstituteIndex = static_cast<qint64>(*index);
    return true;
}
