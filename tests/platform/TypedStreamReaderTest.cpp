/*
 * Tests a reader of typed streams built by a companion writer: a header, then groups that each
 * give a type encoding followed by the values it describes. Objects carry a class chain and their
 * members. The reader is checked on an attributed string's text and the attributes of its first
 * run, and on back references to earlier objects and classes. It is also checked on scalar, array
 * and struct members, and on damaged or hostile input, where it must come back refusing rather
 * than crash.
 */
#include "platform/TypedStreamReader.h"
#include "support/TypedStreamWriter.h"

#include <QHash>

#include <cstring>

#include <gtest/gtest.h>

namespace {

using TypedStreamTest::attributedString;
using TypedStreamTest::StreamWriter;

TEST(TypedStreamReader, ReadsTheTextAndTheFirstRunsAttributes) {
    // "Grüße, " takes 9 UTF-8 bytes (ü and ß two each), so with 300 'x' the text is 309 bytes, too
    // long for a one-byte length.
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
        // Each case writes the same two attributes, an integer 0 and a transcription string, and
        // reads both back by key.
        const QByteArray data = attributedString(
            c.text,
            {{"__kIMMessagePartAttributeName", 0}, {"IMAudioTranscription", QStringLiteral("Call me back")}},
            c.bigEndian);
        // An empty text still yields a value; only the text differs between cases.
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
    // The class chain runs from the class itself up to its superclass.
    w.beginObject({"NSAttributedString", "NSObject"});
    // The value string returns is kept so a later group can refer back to this object.
    const qsizetype text = w.string("Same");
    w.type("iI");
    w.integer(1);
    w.integer(4);
    w.type("@");
    w.beginObject({"NSDictionary", "NSObject"});
    w.type("i");
    w.integer(1);
    w.string("IMAudioTranscription");
    // A reference rather than a second copy of the text, so both the text and the attribute must
    // read back as "Same".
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
    // "[3c]" takes three raw bytes, "{_NSRange=QQ}" a struct of two unsigned 64-bit fields, and
    // "[2i]" two ints. That gives six members: three scalars, a byte array, a struct and an array.
    w.type("[3c]{_NSRange=QQ}[2i]");
    w.raw("abc");
    w.integer(7);
    w.integer(9);
    // -1 checks sign, and 300 checks a value wider than one byte.
    w.integer(-1);
    w.integer(300);
    w.endObject();

    TypedStreamReader reader;
    ASSERT_TRUE(reader.read(w.bytes()));
    // object() turns the root entry into the object it stands for; it is checked non-null before
    // the members are read.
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
    // Every proper prefix, the empty one included, must be refused, with one reader reused
    // throughout.
    for (qsizetype n = 0; n < good.size(); ++n) EXPECT_FALSE(reader.read(good.left(n))) << "prefix " << n;
    for (qsizetype at = 0; at < good.size(); ++at) {
        // Each byte of the good stream is replaced in turn by each of ten values. The result is
        // ignored because only returning is required.
        for (const char b : {char(0x00), char(0x7f), char(0x81), char(0x82), char(0x83), char(0x84),
                             char(0x85), char(0x86), char(0x92), char(0xff)}) {
            QByteArray bad = good;
            bad[at] = b;
            TypedStreamReader::readAttributedString(bad);  // must simply come back
        }
    }
}

TEST(TypedStreamReader, RefusesHostileStreams) {
    // A writer with nothing written gives just the header, used below as the start of hand-made
    // bodies.
    const QByteArray header = StreamWriter().bytes();
    // The header, then a group of the given type encoding and the bytes of its values.
    auto group = [&](const QByteArray& encoding, const QByteArray& values) {
        StreamWriter w;
        w.type(encoding);
        w.raw(values);
        return w.bytes();
    };
    // Opens depth objects, each inside the one before, then closes them all.
    auto boxes = [](int depth) {
        StreamWriter w;
        for (int i = 0; i < depth; ++i) {
            w.type("@");
            w.beginObject({"Box", "NSObject"});
        }
        for (int i = 0; i < depth; ++i) w.endObject();
        return w.bytes();
    };
    auto arrays = [](int depth) -> QByteArray {
        // For depth 2 this yields "[1[1i]]": one int inside two one-element arrays.
        return QByteArray("[1").repeated(depth) + "i" + QByteArray(depth, ']');
    };
    // Nesting within the bound is read.
    TypedStreamReader reader;
    // Forty levels of either kind are accepted, while 101 arrays and 200 objects are refused
    // further down, so the bounds lie between.
    EXPECT_TRUE(reader.read(boxes(40)));
    // The single byte is the value of the innermost int.
    EXPECT_TRUE(reader.read(group(arrays(40), "\x01")));

    struct Case {
        const char* name;
        QByteArray data;
    };
    // The ignored-fields case asks for 9000 × 9000 × 9000 = 729,000,000,000 fields while carrying
    // no values at all.
    const Case cases[] = {
        {"empty", {}},
        {"other streamer version", QByteArray("\x03\x0bstreamtyped\x81\xe8\x03", 16)},
        {"unknown signature", QByteArray("\x04\x0bstreamtypex\x81\xe8\x03", 16)},
        {"header only", header},
        {"type string reference into an empty table", header + "\x92"},
        {"object reference into an empty table", group("@", "\x92")},
        {"type string longer than the stream", header + QByteArray("\x84\x82\xff\xff\xff\x7f"
                                                                   "abc",
                                                                   9)},
        {"bytes longer than the stream", group("+", QByteArray("\x82\xff\xff\xff\xff"
                                                               "abc",
                                                               8))},
        {"unknown type", group("^", QByteArray(1, '\0'))},
        {"unfinished struct type", group("{x=ii", "\x01\x02")},
        {"array larger than the stream", group("[99999999999c]", "abc")},
        {"ignored fields multiplied past any budget", group("[9000[9000[9000!]]]", {})},
        {"arrays nested past the bound", group(arrays(101), "\x01")},
        {"objects nested past the bound", boxes(200)},
        {"object with a nil class", group("@", QByteArray("\x84\x85\x86", 3))},
        {"class reference where an object is expected", group("@", QByteArray("\x84\x84\x84\x01"
                                                                              "A\x00\x85\x92\x93\x86",
                                                                              10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(reader.read(c.data));
        // The reader last succeeded on the nesting streams, so a failed read must also drop the
        // root it held before.
        EXPECT_EQ(reader.root(), nullptr);
        EXPECT_FALSE(TypedStreamReader::readAttributedString(c.data).has_value());
    }
}

TEST(TypedStreamReader, AnotherRootIsNoAttributedString) {
    StreamWriter w;
    // The root here is a plain string, not an object of the attributed string class.
    w.string("just a string");
    TypedStreamReader reader;
    ASSERT_TRUE(reader.read(w.bytes()));
    // stringValue reads the root as text even though readAttributedString refuses the same stream.
    EXPECT_EQ(reader.stringValue(*reader.root()).value_or(QString()), "just a string");
    EXPECT_FALSE(TypedStreamReader::readAttributedString(w.bytes()).has_value());
}

}  // namespace
