#pragma once

#include "model/PropertyListCheck.h"
#include "model/PropertyListXml.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// libplist's node handle (the same typedef as in <plist/plist.h>).
typedef void* plist_t;

// Property lists (XML or binary) as Qt values, through libplist.
//
// Mapping: dictionary <-> QVariantMap, array <-> QVariantList, string <-> QString,
// integer <-> qint64 (quint64 for values above the signed range), real <-> double,
// boolean <-> bool, date <-> QDateTime (UTC), data <-> QByteArray. Other plist nodes
// (UIDs of keyed archives) are read as invalid values and skipped in dictionaries.
//
// Every property list from outside is read through fromData, readFile or parse. A binary one is
// walked by PropertyListCheck first: bytes nesting deeper than its limit never reach a recursive
// parser, and bytes that would unfold past their budget never reach one that copies what they
// share. An XML one is read by PropertyListXml, which refuses the same and hands libplist the
// binary form of what it read: libplist's XML parser never sees outside bytes. Each list is read
// once. `problem`, when given, says why nothing came back (None when the bytes parsed).
namespace PropertyList {

// The root of a property list in either encoding; nothing when the bytes hold none.
std::optional<QVariant> fromData(const QByteArray& bytes, PropertyListCheck::Problem* problem = nullptr);

// The root of the file's property list; nothing when the file is missing or unreadable.
std::optional<QVariant> readFile(const QString& path, PropertyListCheck::Problem* problem = nullptr);

// The libplist tree of checked bytes, for the keyed-archive walkers; null when refused or
// unparsable. The caller owns it (plist_free). `uids`: how an XML list's {"CF$UID": n}
// dictionaries come out (a binary list holds UIDs of its own).
plist_t parse(const QByteArray& bytes, PropertyListCheck::Problem* problem = nullptr,
              PropertyListXml::Uids uids = PropertyListXml::Uids::AsDictionaries);
// A tree's node as a Qt value (the mapping above); invalid for a node that has none.
QVariant valueOf(plist_t node);

// The children of an array node in order, walked once; empty for any other node. libplist's
// parsers build arrays without an index, so plist_array_get_item walks from the first child on
// every call: a loop over it reads a list in quadratic time.
std::vector<plist_t> items(plist_t array);
// Hands each entry of a dictionary node to `entry` in order, walked once with libplist's
// iterator (the key is the call's to read, not to keep); nothing for any other node.
void forEachEntry(plist_t dictionary, const std::function<void(const char* key, plist_t value)>& entry);

// The value as an XML property list; empty when the value has no plist form.
QByteArray toXml(const QVariant& value);
QByteArray toBinary(const QVariant& value);

// Writes the value as XML to a temporary file beside `path` and renames it into place,
// so a crash mid-write leaves the old file (or none), never a truncated one.
bool writeFileAtomically(const QString& path, const QVariant& value);

}  // namespace PropertyList

namespace PropertyList {
// Makes the next writeFileAtomically stop after `afterBytes` bytes as if the process had
// died mid-write (the rename is skipped). Tests only.
void interruptNextWriteForTesting(qint64 afterBytes);
}  // namespace PropertyList
