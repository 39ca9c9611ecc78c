#pragma once

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <vector>

// libplist's node handle (the same typedef as in <plist/plist.h>).
typedef void* plist_t;

// The objects table of a keyed archive (its "$objects" array), collected once, with what the
// walkers look up in it. libplist's binary parser builds arrays and dictionaries without an
// index: plist_array_get_item walks the list from its start, and plist_dict_get_item compares
// key after key. A walker resolving every UID of an archive that way reads it in quadratic
// time; here a UID is one vector index, and the entries of a large dictionary are found through
// an index built with the table.
//
// The table borrows the nodes: it must not outlive the tree they belong to. Built once, it is
// only read afterwards, so any thread may use it.
class KeyedArchiveObjects {
public:
    // An empty table: no UID resolves in it.
    KeyedArchiveObjects() = default;
    // The table of an archive's "$objects" array; empty when `objects` is no array.
    explicit KeyedArchiveObjects(plist_t objects);

    std::size_t size() const { return objects_.size(); }
    // The object at `index`; null for index 0 (the archive's null object) and for an index not
    // below the table's length.
    plist_t at(quint64 index) const;
    // The value under `key` of a dictionary node (the first one, when a damaged archive repeats
    // the key); null when the node is no dictionary or has no such key.
    plist_t entry(plist_t dictionary, const char* key) const;

    // Dictionaries up to this many entries are searched as they stand (the archive's objects
    // hold a handful); a larger one of the table is indexed when the table is built.
    static constexpr quint32 kSearchedEntries = 32;

private:
    std::vector<plist_t> objects_;
    QHash<plist_t, QHash<QByteArray, plist_t>> indexes_;
};
