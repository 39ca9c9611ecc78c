#pragma once

#include "model/PropertyListCheck.h"

#include <QByteArray>

// The XML form of a property list, read as libplist's own XML parser reads it, in one pass with
// a stack of our own, into the binary form of the same tree, which libplist's binary parser then
// builds.
//
// libplist's XML parser is not handed outside bytes: it inserts every entry through
// plist_dict_set_item, which past 250 entries finds a key in 4,096 fixed buckets of an unseeded
// hash (keys built to share one bucket are compared with every key before them), and which
// replaces a repeated key by walking the dictionary's entries. Either makes a few megabytes take
// minutes. Here a dictionary's keys are found through a hash seeded per process, and a repeated
// key is read as libplist reads it: the entry keeps the first one's place and takes the last
// one's value. The binary parser attaches entries as they come, without looking keys up.
//
// Everything else is libplist's reading (version 2.2): tags end at the first '>' outside a
// double-quoted attribute value; texts may hold comments, character data and entities (the five
// named ones, matched by their first letters as libplist does, and numeric references);
// "<key>" is a key only where a dictionary waits for one; and so on. Its few faults are mended
// where they would hurt (a real number is read in the C locale, whatever the user's locale).
// Bytes holding a NUL are refused (libplist would cut the text there, then abort on the length).
// Containers nesting deeper than PropertyListCheck::kMaxDepth are refused as TooDeep: the binary
// parser and the converters that follow recurse. Any thread; time and memory linear in the input.
class PropertyListXml {
public:
    // How a dictionary holding only {"CF$UID": n}, an XML keyed archive's reference, comes out:
    // as that dictionary (libplist's reading), or as the UID the binary form would hold. The root
    // stays a dictionary either way.
    enum class Uids { AsDictionaries, AsUids };

    // None when the bytes hold a property list libplist's XML parser would build (and nesting no
    // deeper than the limit). `binary`, when given, receives the tree in the binary form; without
    // it only the reading is done (the check). `unfolded`, when given, receives upper bounds of
    // the tree's nodes and of the bytes of its texts, keys and data.
    static PropertyListCheck::Problem read(const QByteArray& xml, QByteArray* binary = nullptr,
                                           Uids uids = Uids::AsDictionaries,
                                           PropertyListCheck::Unfolded* unfolded = nullptr);
};
