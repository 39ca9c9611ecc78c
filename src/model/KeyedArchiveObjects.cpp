/*
 * Collects an archive's objects into a vector of borrowed nodes. For each dictionary among them
 * with more than kSearchedEntries entries, it also builds a hash of that dictionary's keys.
 * entry() answers from that hash when one exists and otherwise falls back to libplist's own
 * key-by-key search.
 */
#include "model/KeyedArchiveObjects.h"

#include "model/PropertyList.h"

#include <plist/plist.h>

#include <cstring>

namespace {

bool isDictionary(plist_t node) { return node && plist_get_node_type(node) == PLIST_DICT; }

// Every key of a dictionary with the value of its first occurrence, walked once.
QHash<QByteArray, plist_t> indexOf(plist_t dictionary) {
    QHash<QByteArray, plist_t> index;
    index.reserve(qsizetype(plist_dict_get_size(dictionary)));
    PropertyList::forEachEntry(dictionary, [&index](const char* key, plist_t value) {
        const QByteArray name(key);
        // A repeated key is skipped, so the first occurrence wins, as the unindexed search also
        // returns. A null value is left out and reads back as absent.
        if (value && !index.contains(name)) index.insert(name, value);
    });
    return index;
}

}  // namespace

KeyedArchiveObjects::KeyedArchiveObjects(plist_t objects) : objects_(PropertyList::items(objects)) {
    for (plist_t object : objects_)
        if (isDictionary(object) && plist_dict_get_size(object) > kSearchedEntries)
            indexes_.insert(object, indexOf(object));
}

plist_t KeyedArchiveObjects::at(quint64 index) const {
    if (index == 0 || index >= objects_.size()) return nullptr;
    return objects_[index];
}

plist_t KeyedArchiveObjects::entry(plist_t dictionary, const char* key) const {
    if (!isDictionary(dictionary) || !key) return nullptr;
    if (const auto indexed = indexes_.constFind(dictionary); indexed != indexes_.cend())
        return indexed->value(QByteArray::fromRawData(key, qsizetype(std::strlen(key))), nullptr);
    return plist_dict_get_item(dictionary, key);
}
