/*
 * Builds a keyed archive in memory around one growing "$objects" array. Every helper appends nodes
 * to that array and returns the new index, and callers wrap indices with uid() to refer to them. A
 * class dictionary is added once per class name, on first use, and cached, so every object of that
 * class points at the same entry. finish() wraps a copy of the array into a full archive and
 * serializes it. objects() and node() hand the live array to decoders directly, with no
 * serialization.
 */
#pragma once

#include "model/KeyedArchiveObjects.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <plist/plist.h>

#include <utility>

// Builds keyed archives as the phone writes them ("$archiver", "$version", "$top",
// "$objects" with "$null" first, objects pointing at their class dictionaries by UID), so
// the balloon tests make exactly the payloads they need.
class KeyedArchiveBuilder {
public:
    // Index 0 is always "$null", so uid(0) stands for a missing reference; url() uses it for
    // NS.base.
    KeyedArchiveBuilder() : objects_(plist_new_array()) {
        plist_array_append_item(objects_, plist_new_string("$null"));
    }
    // Freeing the array also frees every node appended to it. Copying is deleted so that two
    // builders never free the same array.
    ~KeyedArchiveBuilder() { plist_free(objects_); }
    KeyedArchiveBuilder(const KeyedArchiveBuilder&) = delete;
    KeyedArchiveBuilder& operator=(const KeyedArchiveBuilder&) = delete;

    using Fields = QList<std::pair<const char*, plist_t>>;

    // Adds a node to "$objects" and gives its index.
    quint64 add(plist_t node) {
        // The index is the size after appending minus one; in a fresh builder the first add()
        // returns 1.
        plist_array_append_item(objects_, node);
        return plist_array_get_size(objects_) - 1;
    }
    // A new UID node is made on each call, so every reference gets its own node to place in a
    // container.
    static plist_t uid(quint64 index) { return plist_new_uid(index); }

    quint64 string(const QString& text) { return add(plist_new_string(text.toUtf8().constData())); }

    // An archived object of the class with the given fields (values: plist nodes, usually UIDs).
    quint64 object(const QString& className, const Fields& fields) {
        // classIndex() runs before this object's dictionary is added, so a class seen for the
        // first time lands in the array just ahead of its first object. The field nodes are moved
        // into the dictionary.
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$class", uid(classIndex(className)));
        for (const auto& [key, value] : fields) plist_dict_set_item(dict, key, value);
        return add(dict);
    }

    quint64 url(const QString& text) {
        // The text becomes a separate string object referenced from NS.relative, and the base is
        // "$null".
        return object("NSURL", {{"NS.base", uid(0)}, {"NS.relative", uid(string(text))}});
    }

    // The MIME type is a string object referenced by UID, but the index is stored inline as an
    // integer.
    quint64 image(const QString& mime, quint64 index) {
        return object("RichLinkImageAttachmentSubstitute",
                      {{"MIMEType", uid(string(mime))},
                       {"richLinkImageAttachmentSubstituteIndex", plist_new_uint(index)}});
    }

    // Elements are object indices wrapped as UIDs. An empty list still makes an NSArray, with an
    // empty NS.objects.
    quint64 array(const QList<quint64>& elements) {
        plist_t list = plist_new_array();
        for (quint64 e : elements) plist_array_append_item(list, uid(e));
        return object("NSArray", {{"NS.objects", list}});
    }

    // Keys and values go into parallel arrays, position for position. Every key becomes a new
    // string object, even when the same text repeats.
    quint64 dictionary(const QList<std::pair<QString, quint64>>& entries) {
        plist_t keys = plist_new_array();
        plist_t values = plist_new_array();
        for (const auto& [key, value] : entries) {
            plist_array_append_item(keys, uid(string(key)));
            plist_array_append_item(values, uid(value));
        }
        return object("NSDictionary", {{"NS.keys", keys}, {"NS.objects", values}});
    }

    quint64 data(const QByteArray& bytes) {
        // The bytes are stored inline as a data node rather than as a separate object.
        return object("NSData", {{"NS.data", plist_new_data(bytes.constData(), bytes.size())}});
    }

    // The time is written as a real number of seconds since the 2001 reference date, not the 1970
    // one.
    quint64 date(double secondsSince2001) {
        return object("NSDate", {{"NS.time", plist_new_real(secondsSince2001)}});
    }

    // The archive with "$top" {"root": UID(root)}, as a binary or XML property list.
    QByteArray finish(quint64 root, bool xml = false) const {
        // Copying the array leaves the builder intact, so finish() can run again or more objects
        // can be added afterwards. The temporary archive is freed once it has been serialized.
        plist_t archive = plist_new_dict();
        plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_dict_set_item(archive, "$version", plist_new_uint(100000));
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "root", uid(root));
        plist_dict_set_item(archive, "$top", top);
        plist_dict_set_item(archive, "$objects", plist_copy(objects_));
        char* bytes = nullptr;
        uint32_t length = 0;
        if (xml)
            plist_to_xml(archive, &bytes, &length);
        else
            plist_to_bin(archive, &bytes, &length);
        // The serialized buffer belongs to libplist. It is copied into the QByteArray and then
        // released with the free function that matches the chosen format.
        QByteArray result(bytes, length);
        if (xml)
            plist_to_xml_free(bytes);
        else
            plist_to_bin_free(bytes);
        plist_free(archive);
        return result;
    }

    // The walkers' table of the objects added so far.
    KeyedArchiveObjects objects() const { return KeyedArchiveObjects(objects_); }
    // Returns a node still owned by the array, which is valid only while this builder lives. The
    // index is narrowed to 32 bits.
    plist_t node(quint64 index) const { return plist_array_get_item(objects_, static_cast<uint32_t>(index)); }

private:
    // Names are cached, so a second object of the same class reuses the class dictionary. The
    // "$classes" chain is the name followed by "NSObject".
    quint64 classIndex(const QString& name) {
        if (classes_.contains(name)) return classes_.value(name);
        plist_t cls = plist_new_dict();
        plist_dict_set_item(cls, "$classname", plist_new_string(name.toUtf8().constData()));
        plist_t chain = plist_new_array();
        plist_array_append_item(chain, plist_new_string(name.toUtf8().constData()));
        plist_array_append_item(chain, plist_new_string("NSObject"));
        plist_dict_set_item(cls, "$classes", chain);
        const quint64 index = add(cls);
        classes_.insert(name, index);
        return index;
    }

    // The one array that every index from add() refers to, owned by the builder.
    plist_t objects_;
    // Maps each class name to the index of its class dictionary in objects_.
    QHash<QString, quint64> classes_;
};
