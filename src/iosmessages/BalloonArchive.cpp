#include "iosmessages/BalloonArchive.h"

#include "model/PropertyList.h"
#include "model/commonController.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// The UID a {"CF$UID": n} dictionary of an XML property list stands for; nothing otherwise.
std::optional<uint64_t> xmlUID(plist_t node) {
    if (plist_get_node_type(node) != PLIST_DICT || plist_dict_get_size(node) != 1) return std::nullopt;
    plist_t value = plist_dict_get_item(node, "CF$UID");
    if (!value || plist_get_node_type(value) != PLIST_UINT) return std::nullopt;
    uint64_t uid = 0;
    plist_get_uint_val(value, &uid);
    return uid;
}

// libplist reads an XML property list's UID references as plain {"CF$UID": n} dictionaries;
// the archive walkers need them as UIDs, as a binary list gives them. The tree is copied with
// them turned into UIDs: replacing a node in place walks libplist's list of children from its
// start, which makes a long list quadratic to convert. Walks with its own stack, since the
// nesting comes from outside.
plist_t withUIDs(plist_t top) {
    struct Frame {
        plist_t source;
        plist_t copy;
        void* iter;  // the source's array or dictionary iterator
    };
    std::vector<Frame> pending;
    // The copy of a node; a container's copy starts empty and is filled when its frame is walked.
    const auto copyOf = [&pending](plist_t node, bool mayBeUID) -> plist_t {
        if (mayBeUID)
            if (const std::optional<uint64_t> uid = xmlUID(node)) return plist_new_uid(*uid);
        void* iter = nullptr;
        plist_t copy = nullptr;
        switch (plist_get_node_type(node)) {
            case PLIST_ARRAY:
                copy = plist_new_array();
                plist_array_new_iter(node, &iter);
                break;
            case PLIST_DICT:
                copy = plist_new_dict();
                plist_dict_new_iter(node, &iter);
                break;
            default:
                return plist_copy(node);
        }
        if (iter) pending.push_back({node, copy, iter});
        return copy;
    };
    plist_t result = copyOf(top, false);
    while (!pending.empty()) {
        const Frame frame = pending.back();
        plist_t item = nullptr;
        char* key = nullptr;
        const bool isArray = plist_get_node_type(frame.source) == PLIST_ARRAY;
        if (isArray)
            plist_array_next_item(frame.source, frame.iter, &item);
        else
            plist_dict_next_item(frame.source, frame.iter, &key, &item);
        if (!item) {
            free(key);
            free(frame.iter);
            pending.pop_back();
            continue;
        }
        plist_t copy = copyOf(item, true);
        if (isArray)
            plist_array_append_item(frame.copy, copy);
        else
            plist_dict_set_item(frame.copy, key, copy);
        free(key);
    }
    return result;
}

}  // namespace

void BalloonArchive::Free::operator()(plist_t node) const { plist_free(node); }

std::optional<BalloonArchive> BalloonArchive::read(const QByteArray& data) {
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t parsed = PropertyList::parse(data);
    if (!parsed) return std::nullopt;
    if (!plist_is_binary(data.constData(), static_cast<uint32_t>(data.size()))) {
        plist_t converted = withUIDs(parsed);
        plist_free(parsed);
        parsed = converted;
    }
    BalloonArchive archive;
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
    return chars ? QString::fromUtf8(chars, static_cast<qsizetype>(length)) : QString();
}

std::optional<qint64> BalloonArchive::number(plist_t node) {
    if (!node) return std::nullopt;
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<qint64>(value);  // libplist keeps negative integers as their bit pattern
    }
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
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
