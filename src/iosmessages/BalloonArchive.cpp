#include "iosmessages/BalloonArchive.h"

#include "model/commonController.h"

#include <plist/plist.h>

#include <cmath>
#include <limits>

void BalloonArchive::Free::operator()(plist_t node) const { plist_free(node); }

std::optional<BalloonArchive> BalloonArchive::read(const QByteArray& data) {
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &parsed);
    if (!parsed) return std::nullopt;
    BalloonArchive archive;
    archive.plist_.reset(parsed, Free{});
    archive.top_ = entry(parsed, "$top");
    archive.objects_ = entry(parsed, "$objects");
    if (!archive.top_ || !archive.objects_ || plist_get_node_type(archive.objects_) != PLIST_ARRAY)
        return std::nullopt;
    return archive;
}

plist_t BalloonArchive::rootObject() const { return commonController::kaGetObjectFromUID(rootUID(), objects_); }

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
