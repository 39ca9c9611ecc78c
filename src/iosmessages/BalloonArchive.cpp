/*
 * Parses a balloon payload into a property-list tree and checks that it is a keyed archive before
 * anything walks it. The tree is held by a shared pointer with a freeing deleter, so copies of an
 * archive share one tree, freed with the last copy; top_, the objects table and every node handed
 * out point into it. The static readers turn single nodes into Qt values and give nothing on a
 * wrong node type.
 */
#include "iosmessages/BalloonArchive.h"

#include "model/PropertyList.h"
#include "model/commonController.h"

#include <plist/plist.h>

#include <cmath>
#include <limits>

void BalloonArchive::Free::operator()(plist_t node) const { plist_free(node); }

std::optional<BalloonArchive> BalloonArchive::read(const QByteArray& data) {
    // Empty input, or more bytes than 32 bits can count, is refused before parsing.
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    // The walkers need UIDs, as a binary list holds them; an XML one's {"CF$UID": n} dictionaries
    // become UIDs as it is read, so the tree is never copied (a copy inserts key by key through
    // libplist's dictionary lookups).
    plist_t parsed = PropertyList::parse(data, nullptr, PropertyListXml::Uids::AsUids);
    if (!parsed) return std::nullopt;
    BalloonArchive archive;
    // From here the archive owns the tree, so the early return below still frees it.
    archive.plist_.reset(parsed, Free{});
    const bool isArchive = plist_get_node_type(parsed) == PLIST_DICT;
    archive.top_ = isArchive ? plist_dict_get_item(parsed, "$top") : nullptr;
    plist_t objects = isArchive ? plist_dict_get_item(parsed, "$objects") : nullptr;
    if (!archive.top_ || !objects || plist_get_node_type(objects) != PLIST_ARRAY) return std::nullopt;
    archive.objects_ = KeyedArchiveObjects(objects);
    return archive;
}

plist_t BalloonArchive::rootUID() const {
    return top_ && plist_get_node_type(top_) == PLIST_DICT ? plist_dict_get_item(top_, "root") : nullptr;
}

plist_t BalloonArchive::rootObject() const {
    return commonController::kaGetObjectFromUID(rootUID(), objects_);
}

std::optional<QString> BalloonArchive::text(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* chars = plist_get_string_ptr(node, &length);
    // A string node without characters gives an empty text, not nothing.
    return chars ? QString::fromUtf8(chars, static_cast<qsizetype>(length)) : QString();
}

std::optional<qint64> BalloonArchive::number(plist_t node) {
    if (!node) return std::nullopt;
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Cast back, a stored -1 yields -1 again.
        return static_cast<qint64>(value);  // libplist keeps negative integers as their bit pattern
    }
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        // Finite reals within the bound truncate toward zero: 3.9 gives 3 and -2.5 gives -2; any
        // other real gives nothing.
        if (std::isfinite(value) && std::fabs(value) < 9e15) return static_cast<qint64>(value);
    }
    return std::nullopt;
}

std::optional<QVariantHash> BalloonArchive::imageReference(plist_t uid, const KeyedArchiveObjects& root) {
    std::optional<QString> mime;
    std::optional<qint64> index;
    if (!commonController::kaGetValueFromUID_RichLinkImageAttachmentSubstitute(uid, root, mime, index))
        return std::nullopt;
    return QVariantHash{{QStringLiteral("mime"), *mime}, {QStringLiteral("index"), *index}};
}
