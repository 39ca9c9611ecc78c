#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// Test fixtures in the platform's non-keyed archive format ("typedstream").
namespace TypedStreamTest {

// Writes archives the way the platform's archiver lays them out, so the tests can make
// exactly the streams they need: shared type strings and class names, one reference table
// for objects, classes and C strings, the class chain after each new object.
class StreamWriter {
public:
    explicit StreamWriter(bool bigEndian = false) : big_(bigEndian) {
        out_.append(char(4));
        out_.append(char(11));
        out_.append(bigEndian ? "typedstream" : "streamtyped");
        integer(1000);
    }

    QByteArray bytes() const { return out_; }

    void integer(qint64 v) {
        if (v >= -110 && v <= 127) {
            out_.append(char(v));
        } else if (v >= -32768 && v <= 32767) {
            out_.append(char(0x81));
            fixed(quint64(v), 2);
        } else {
            out_.append(char(0x82));
            fixed(quint64(v), 4);
        }
    }

    void fixed(quint64 v, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (big_ ? size - 1 - i : i);
            out_.append(char((v >> shift) & 0xff));
        }
    }

    void reference(qsizetype index) { integer(index - 110); }

    void shared(const QByteArray& s) {
        const qsizetype known = strings_.indexOf(s);
        if (known >= 0) return reference(known);
        out_.append(char(0x84));
        integer(s.size());
        out_.append(s);
        strings_.append(s);
    }

    void type(const QByteArray& encoding) { shared(encoding); }

    // A new object of the class chain (nearest first, ending at a root class).
    qsizetype beginObject(const QByteArrayList& chain) {
        out_.append(char(0x84));
        const qsizetype self = tableSize_++;
        for (const QByteArray& cls : chain) {
            if (classes_.contains(cls)) return reference(classes_.value(cls)), self;
            out_.append(char(0x84));
            shared(cls);
            integer(0);
            classes_.insert(cls, tableSize_++);
        }
        out_.append(char(0x85));
        return self;
    }
    void endObject() { out_.append(char(0x86)); }

    qsizetype string(const QByteArray& utf8) {
        type("@");
        const qsizetype self = beginObject({"NSString", "NSObject"});
        type("+");
        integer(utf8.size());
        out_.append(utf8);
        endObject();
        return self;
    }

    void number(qint64 n) {
        type("@");
        beginObject({"NSNumber", "NSValue", "NSObject"});
        type("*");
        out_.append(char(0x84));
        shared("q");
        ++tableSize_;
        type("q");
        integer(n);
        endObject();
    }

    void objectReference(qsizetype index) {
        type("@");
        reference(index);
    }

    void raw(const QByteArray& b) { out_.append(b); }

private:
    bool big_;
    QByteArray out_;
    QByteArrayList strings_;
    QHash<QByteArray, qsizetype> classes_;
    qsizetype tableSize_ = 0;
};

// An attributed string of one run whose attributes are the given strings and numbers.
inline QByteArray attributedString(const QByteArray& text,
                                   const QList<QPair<QByteArray, QVariant>>& attributes,
                                   bool bigEndian = false) {
    StreamWriter w(bigEndian);
    w.type("@");
    w.beginObject({"NSMutableAttributedString", "NSAttributedString", "NSObject"});
    w.string(text);
    w.type("iI");
    w.integer(1);
    w.integer(QString::fromUtf8(text).size());
    w.type("@");
    w.beginObject({"NSDictionary", "NSObject"});
    w.type("i");
    w.integer(attributes.size());
    for (const auto& [key, value] : attributes) {
        w.string(key);
        if (value.typeId() == QMetaType::QString)
            w.string(value.toString().toUtf8());
        else
            w.number(value.toLongLong());
    }
    w.endObject();
    w.endObject();
    return w.bytes();
}

}  // namespace TypedStreamTest
