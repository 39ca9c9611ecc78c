#include "iosmessages/BalloonArchive.h"

#include "model/PropertyList.h"
#include "model/commonController.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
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
// the archive walkers need them as UIDs, as a binary list gives them. Walks with its own
// stack, since the nesting comes from outside.
void convertXmlUIDs(plist_t top) {
    std::vector<plist_t> pending{top};
    while (!pending.empty()) {
        plist_t node = pending.back();
        pending.pop_back();
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(node);
            for (uint32_t i = 0; i < count; ++i) {
                plist_t item = plist_array_get_item(node, i);
                if (const std::optional<uint64_t> uid = xmlUID(item))
                    plist_array_set_item(node, plist_new_uid(*uid), i);
                else
                    pending.push_back(item);
            }
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            std::vector<std::pair<std::string, uint64_t>> replace;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    free(key);
                    break;
                }
                if (const std::optional<uint64_t> uid = xmlUID(item))
                    replace.emplace_back(key, *uid);
                else
                    pending.push_back(item);
                free(key);
            }
            free(it);
            for (const auto& [key, uid] : replace) plist_dict_set_item(node, key.c_str(), plist_new_uid(uid));
        }
    }
}

}  // namespace

void BalloonArchive::Free::operator()(plist_t node) const { plist_free(node); }

std::optional<BalloonArchive> BalloonArchive::read(const QByteArray& data) {
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t parsed = PropertyList::parse(data);
    if (!parsed) return std::nullopt;
    BalloonArchive archive;
    archive.plist_.reset(parsed, Free{});
    if (!plist_is_binary(data.constData(), static_cast<uint32_t>(data.size()))) convertXmlUIDs(parsed);
    archive.top_ = entry(parsed, "$top");
    archive.objects_ = entry(parsed, "$objects");
    if (!archive.top_ || !archive.objects_ || plist_get_node_type(archive.objects_) != PLIST_ARRAY)
        return std::nullopt;
    return archive;
}

plist_t BalloonArchive::rootObject() const {
    return commonController::kaGetObjectFromUID(rootUID(), objects_);
}

plist_t BalloonArchive::entry(plist_t object, const char* key) {
    if (!object || plist_get_node_type(object) != PLIST_DICT) return nullptr;
    return plist_dict_get_item(object, key);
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

std::optional<QVariantHash> BalloonArchive::imageReference(plist_t uid, plist_t root) {
    std::optional<QString> mime;
    std::optional<qint64> index;
    if (!commonController::kaGetValueFromUID_RichLinkImageAttachmentSubstitute(uid, root, mime, index))
        return std::nullopt;
    return QVariantHash{{QStringLiteral("mime"), *mime}, {QStringLiteral("index"), *index}};
}
