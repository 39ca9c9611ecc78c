/*
 * Maps a GUID to its keys, with the first key in one hash and any later ones in a second, which
 * value joins back in order.
 */
#include "iosmessages/GuidKeyIndex.h"

void GuidKeyIndex::clear() {
    first_.clear();
    more_.clear();
}

void GuidKeyIndex::add(const QString& guid, const QString& key) {
    // One look-up for the common case; a record key is never a null text.
    QString& first = first_[guid];
    if (first.isNull())
        first = key;
    else
        more_[guid].append(key);
}

void GuidKeyIndex::insert(const QString& guid, const QStringList& keys) {
    more_.remove(guid);
    if (keys.isEmpty()) {
        first_.remove(guid);
        return;
    }
    first_.insert(guid, keys.first());
    if (keys.size() > 1) more_.insert(guid, keys.mid(1));
}

QStringList GuidKeyIndex::value(const QString& guid) const {
    const auto first = first_.constFind(guid);
    if (first == first_.constEnd()) return {};
    QStringList keys{*first};
    const auto more = more_.constFind(guid);
    if (more != more_.constEnd()) keys += *more;
    return keys;
}
