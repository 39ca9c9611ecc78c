#include "platform/TypedStreamReader.h"

#include <QHash>

#include <cstring>

#include <gtest/gtest.h>

namespace {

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
QByteArray attributedString(const QByteArray& text, const QList<QPair<QByteArray, QVariant>>& attributes,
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
        if (value.typeId() == QMetaType::QString) w.string(value.toString().toUtf8());
        else w.number(value.toLongLong());
    }
    w.endObject();
    w.endObject();
    return w.bytes();
}

TEST(TypedStreamReader, ReadsTheTextAndTheFirstRunsAttributes) {
    const QByteArray longText = QByteArray("Grüße, ") + QByteArray(300, 'x');
    struct Case {
        const char* name;
        QByteArray text;
        bool bigEndian;
    };
    const Case cases[] = {
        {"short text", "Hello", false},
        {"text longer than a one-byte length, non-ASCII", longText, false},
        {"big-endian stream", longText, true},
        {"empty text", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = attributedString(
            c.text, {{"__kIMMessagePartAttributeName", 0}, {"IMAudioTranscription", QStringLiteral("Call me back")}},
            c.bigEndian);
        const auto read = TypedStreamReader::readAttributedString(data);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->text, QString::fromUtf8(c.text));
        EXPECT_EQ(read->attributesAtStart.value("IMAudioTranscription").toString(), "Call me back");
        EXPECT_EQ(read->attributesAtStart.value("__kIMMessagePartAttributeName").toLongLong(), 0);
    }
}

TEST(TypedStreamReader, FollowsBackReferencesToObjectsAndClasses) {
    // The dictionary's value refers back to the string object written before it, and the
    // second string's class is a reference to the first's.
    StreamWriter w;
    w.type("@");
    w.beginObject({"NSAttributedString", "NSObject"});
    const qsizetype text = w.string("Same");
    w.type("iI");
    w.integer(1);
    w.integer(4);
    w.type("@");
    w.beginObject({"NSDictionary", "NSObject"});
    w.type("i");
    w.integer(1);
    w.string("IMAudioTranscription");
    w.objectReference(text);
    w.endObject();
    w.endObject();
    const auto read = TypedStreamReader::readAttributedString(w.bytes());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->text, "Same");
    EXPECT_EQ(read->attributesAtStart.value("IMAudioTranscription").toString(), "Same");
}

TEST(TypedStreamReader, ReadsScalarsArraysAndStructsOfAnObject) {
    StreamWriter w;
    w.type("@");
    w.beginObject({"Thing", "NSObject"});
    w.type("cSd");
    w.raw(QByteArray(1, char(0xfe)));  // c: the byte itself, -2
    w.integer(40000);                  // S: beyond 16 bits signed, so four bytes
    w.raw(QByteArray(1, char(0x83)));  // d: a real follows
    const double half = 0.5;
    quint64 bits;
    std::memcpy(&bits, &half, sizeof bits);
    w.fixed(bits, 8);
    w.type("[3c]{_NSRange=QQ}[2i]");
    w.raw("abc");
    w.integer(7);
    w.integer(9);
    w.integer(-1);
    w.integer(300);
    w.endObject();

    TypedStreamReader reader;
    ASSERT_TRUE(reader.read(w.bytes()));
    const TypedStreamReader::Entry* thing = reader.object(*reader.root());
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(reader.classChain(*thing), (QByteArrayList{"Thing", "NSObject"}));
    const auto& m = thing->members;
    ASSERT_EQ(m.size(), 6);
    EXPECT_EQ(m[0].integer, -2);
    EXPECT_EQ(m[1].integer, 40000);
    EXPECT_DOUBLE_EQ(m[2].real, 0.5);
    EXPECT_EQ(m[3].bytes, "abc");
    ASSERT_EQ(m[4].items.size(), 2);
    EXPECT_EQ(m[4].items[1].integer, 9);
    ASSERT_EQ(m[5].items.size(), 2);
    EXPECT_EQ(m[5].items[0].integer, -1);
    EXPECT_EQ(m[5].items[1].integer, 300);
}

TEST(TypedStreamReader, EveryTruncationIsDamageAndNoByteFlipCrashes) {
    const QByteArray good = attributedString("Truncated", {{"IMAudioTranscription", QStringLiteral("text")}});
    ASSERT_TRUE(TypedStreamReader::readAttributedString(good).has_value());
    TypedStreamReader reader;
    for (qsizetype n = 0; n < good.size(); ++n) EXPECT_FALSE(reader.read(good.left(n))) << "prefix " << n;
    for (qsizetype at = 0; at < good.size(); ++at) {
        for (const char b : {char(0x00), char(0x7f), char(0x81), char(0x82), char(0x83), char(0x84), char(0x85),
                             char(0x86), char(0x92), char(0xff)}) {
            QByteArray bad = good;
            bad[at] = b;
            TypedStreamReader::readAttributedString(bad);  // must simply come back
        }
    }
}

TEST(TypedStreamReader, RefusesHostileStreams) {
    const QByteArray header = StreamWriter().bytes();
    // The header, then a group of the given type encoding and the bytes of its values.
    auto group = [&](const QByteArray& encoding, const QByteArray& values) {
        StreamWriter w;
        w.type(encoding);
        w.raw(values);
        return w.bytes();
    };
    auto boxes = [](int depth) {
        StreamWriter w;
        for (int i = 0; i < depth; ++i) {
            w.type("@");
            w.beginObject({"Box", "NSObject"});
        }
        for (int i = 0; i < depth; ++i) w.endObject();
        return w.bytes();
    };
    auto arrays = [](int depth) -> QByteArray { return QByteArray("[1").repeated(depth) + "i" + QByteArray(depth, ']'); };
    // Nesting within the bound is read.
    TypedStreamReader reader;
    EXPECT_TRUE(reader.read(boxes(40)));
    EXPECT_TRUE(reader.read(group(arrays(40), "\x01")));

    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"other streamer version", QByteArray("\x03\x0bstreamtyped\x81\xe8\x03", 16)},
        {"unknown signature", QByteArray("\x04\x0bstreamtypex\x81\xe8\x03", 16)},
        {"header only", header},
        {"type string reference into an empty table", header + "\x92"},
        {"object reference into an empty table", group("@", "\x92")},
        {"type string longer than the stream", header + QByteArray("\x84\x82\xff\xff\xff\x7f" "abc", 9)},
        {"bytes longer than the stream", group("+", QByteArray("\x82\xff\xff\xff\xff" "abc", 8))},
        {"unknown type", group("^", QByteArray(1, '\0'))},
        {"unfinished struct type", group("{x=ii", "\x01\x02")},
        {"array larger than the stream", group("[99999999999c]", "abc")},
        {"ignored fields multiplied past any budget", group("[9000[9000[9000!]]]", {})},
        {"arrays nested past the bound", group(arrays(101), "\x01")},
        {"objects nested past the bound", boxes(200)},
        {"object with a nil class", group("@", QByteArray("\x84\x85\x86", 3))},
        {"class reference where an object is expected",
         group("@", QByteArray("\x84\x84\x84\x01" "A\x00\x85\x92\x93\x86", 10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(reader.read(c.data));
        EXPECT_EQ(reader.root(), nullptr);
        EXPECT_FALSE(TypedStreamReader::readAttributedString(c.data).has_value());
    }
}

TEST(TypedStreamReader, AnotherRootIsNoAttributedString) {
    StreamWriter w;
    w.string("just a string");
    TypedStreamReader reader;
    ASSERT_TRUE(reader.read(w.bytes()));
    EXPECT_EQ(reader.stringValue(*reader.root()).value_or(QString()), "just a string");
    EXPECT_FALSE(TypedStreamReader::readAttributedString(w.bytes()).has_value());
}

}  // namespace
