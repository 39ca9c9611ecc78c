#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// A reader of the platform's old non-keyed archive format ("typedstream"), the format in
// which an iPhone keeps a message's attributed body. Linux has no reader for it.
//
// The stream is a header (streamer version 4, the signature "streamtyped" for little-endian
// or "typedstream" for big-endian data, a system version) followed by groups of values,
// each group led by its type encoding ("@" object, "+" bytes, "*" C string, "i" and the
// other integers, "f"/"d", "[N…]" arrays, "{…}" structs). Objects, their classes and
// C strings share one table of back-references; type encodings and class names share a
// second one. An object is its class chain followed by groups until the end marker.
//
// The bytes usually come out of a database, so every length, count and reference is
// checked against what is there, nesting is bounded, and anything malformed makes read()
// answer false with nothing kept: a damaged archive counts as no archive. Plain data;
// any thread, one reader per thread.
class TypedStreamReader {
public:
    struct Value {
        enum class Kind {
            Nil,
            Integer,
            Real,
            Bytes,
            CString,
            Selector,
            Object,
            Class,
            Array,
            Struct,
            Ignored
        };
        Kind kind = Kind::Nil;
        qint64 integer = 0;  // Integer (unsigned types keep their bit pattern)
        double real = 0;     // Real
        QByteArray bytes;    // Bytes ("+" and byte arrays), CString, Selector
        qsizetype ref = -1;  // Object, Class: index in the reference table
        QList<Value> items;  // Array, Struct
    };

    // One entry of the reference table: an object, a class or a C string.
    struct Entry {
        enum class Kind { Object, Class, CString };
        Kind kind = Kind::Object;
        QByteArray name;          // Class: its name; CString: its bytes
        qint64 version = 0;       // Class
        qsizetype classRef = -1;  // Object: its class; Class: its superclass (-1 for none)
        QList<Value> members;     // Object: the values of its groups, flattened in order
    };

    // Nesting of objects, arrays and structs beyond this is refused as damage.
    static constexpr int kMaxDepth = 64;

    // Reads the header and the archive's root group (the object an unarchiver would give);
    // bytes after it are not looked at. False, with nothing kept, for a damaged stream.
    bool read(const QByteArray& data);

    // The first value of the root group.
    const Value* root() const { return root_.isEmpty() ? nullptr : &root_.first(); }
    const Entry* entry(qsizetype ref) const;
    // The object behind an Object value; null for nil or anything else.
    const Entry* object(const Value& value) const;
    // The object's class and its superclasses, nearest first.
    QByteArrayList classChain(const Entry& object) const;
    bool isKindOf(const Entry& object, QByteArrayView className) const;

    // The text of an archived NSString (or a subclass); nothing for other values.
    std::optional<QString> stringValue(const Value& value) const;
    // A plain value for an archived text or number (NSString, NSNumber); invalid otherwise.
    QVariant plainValue(const Value& value) const;
    // The keys and plain values of an archived NSDictionary; keys that are no text and
    // values that are no text or number are left out. Nothing for other values.
    std::optional<QVariantHash> dictionaryValue(const Value& value) const;

    // What the message reader needs of an archived attributed string.
    struct AttributedString {
        QString text;
        QVariantHash attributesAtStart;  // the attributes of character 0, as plain values
    };
    // Reads an archive whose root is an attributed string; nothing for a damaged archive
    // or another root.
    static std::optional<AttributedString> readAttributedString(const QByteArray& data);
    // The text alone of such an archive: nothing exactly where readAttributedString gives
    // nothing, and otherwise its text, without making the attribute dictionary.
    static std::optional<QString> readAttributedText(const QByteArray& data);

private:
    // The root's object when it is an attributed string, and the position among its members
    // of the first one that is a string (its text); null when it is none or has none.
    const Entry* attributedStringRoot(qsizetype& textMember, QString& text) const;

    QList<Entry> table_;
    QList<Value> root_;
};
