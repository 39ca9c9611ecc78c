#include "whatsapp/WhatsappDeletedImages.h"

#include <algorithm>

namespace {

const QString kMatch = QStringLiteral("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH");
const QString kMismatch = QStringLiteral("CONST_MESSAGE_DELETED_COLUMNTYPE_MATCH_NOT");

quint64 counter(const TMessageRecord& record, const QString& key) {
    return record.GetAdditionalInfo(key, 0).toULongLong();
}

}  // namespace

bool WhatsappDeletedImages::moreComplete(const TMessageRecord& a, const TMessageRecord& b) {
    if (counter(a, kMatch) != counter(b, kMatch)) return counter(a, kMatch) > counter(b, kMatch);
    if (counter(a, kMismatch) != counter(b, kMismatch)) return counter(a, kMismatch) < counter(b, kMismatch);
    return a.MSG().size() > b.MSG().size();
}

WhatsappDeletedImages::Offer WhatsappDeletedImages::offer(const TMessageRecordPtr& image,
                                                          const QStringList& identities,
                                                          const TMessageRecordDictionary& gathered) {
    Offer result;
    if (!image || image->Key().isEmpty()) return result;
    // The records already standing for this message, by any identity of the image. The
    // image's own key is one too: two images under one key are one row.
    QStringList owners;
    const auto addOwner = [&](const QString& key) {
        if (!key.isEmpty() && !owners.contains(key) && gathered.contains(key)) owners << key;
    };
    addOwner(image->Key());
    for (const QString& identity : identities) addOwner(owner_.value(identity));

    TMessageRecordPtr best = image;
    bool linkedOwner = false;
    for (const QString& key : owners) {
        const TMessageRecordPtr held = gathered.value(key);
        // A linked record stays: replacing it would cut its conversation's chain.
        const bool linked = !pending_.contains(key);
        if (linked && !linkedOwner) {
            best = held;
            linkedOwner = true;
            continue;
        }
        if (linkedOwner) continue;
        // On a tie the record gathered first stays, so a scan gives the same records every time.
        if (best == image ? !moreComplete(*image, *held) : moreComplete(*held, *best)) best = held;
    }
    if (linkedOwner) {
        // Only the linked record may stand for the message; other pending owners go.
        for (const QString& key : owners)
            if (key != best->Key() && pending_.contains(key)) result.dropped << key;
    } else {
        for (const QString& key : owners)
            if (key != best->Key()) result.dropped << key;
    }

    QStringList all = identities;
    for (const QString& key : owners) {
        for (const QString& identity : identities_.take(key))
            if (!all.contains(identity)) all << identity;
    }
    for (const QString& identity : all) owner_.insert(identity, best->Key());
    identities_.insert(best->Key(), all);
    for (const QString& key : result.dropped) pending_.remove(key);
    result.kept = best == image;
    if (result.kept) pending_.insert(image->Key());
    return result;
}

QStringList WhatsappDeletedImages::takePending() {
    QStringList keys(pending_.cbegin(), pending_.cend());
    pending_.clear();
    std::sort(keys.begin(), keys.end());
    return keys;
}

void WhatsappDeletedImages::clear() {
    owner_.clear();
    identities_.clear();
    pending_.clear();
}
