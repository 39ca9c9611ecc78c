#include "model/PropertyList.h"
#include "model/PropertyListCheck.h"
#include "support/DeepPropertyList.h"
#include "support/UnfoldingPropertyList.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QtEndian>

#include <plist/plist.h>

namespace {

using Problem = PropertyListCheck::Problem;

// A binary property list of the given objects (each already encoded, references one byte wide),
// the root being object 0.
QByteArray binaryOf(const QList<QByteArray>& objects) {
    QByteArray out("bplist00");
    QList<quint32> offsets;
    for (const QByteArray& object : objects) {
        offsets.append(quint32(out.size()));
        out.append(object);
    }
    const quint32 tableAt = quint32(out.size());
    for (quint32 offset : offsets) DeepPropertyList::appendBig32(out, offset);
    out.append(QByteArray(6, '\0'));
    out.append(char(4));
    out.append(char(1));
    out.append(QByteArray(4, '\0'));
    DeepPropertyList::appendBig32(out, quint32(objects.size()));
    out.append(QByteArray(8, '\0'));
    out.append(QByteArray(4, '\0'));
    DeepPropertyList::appendBig32(out, tableAt);
    return out;
}

// The depth of the deepest array under "K" of a read value.
int arrayDepth(const QVariant& root) {
    int depth = 0;
    QVariant at = root.toMap().value(QStringLiteral("K"));
    while (at.typeId() == QMetaType::QVariantList) {
        ++depth;
        const QVariantList list = at.toList();
        if (list.isEmpty()) break;
        at = list.first();
    }
    return depth;
}

}  // namespace

TEST(PropertyListCheck, DeepListsAreRefusedBeforeAnyParserRunsInBothForms) {
    for (const bool binary : {true, false}) {
        for (const int levels : {50000, 100000}) {
            SCOPED_TRACE(testing::Message() << (binary ? "binary " : "xml ") << levels);
            const QByteArray bytes = DeepPropertyList::of(binary, levels);
            EXPECT_EQ(PropertyListCheck::check(bytes), Problem::TooDeep);
            Problem problem = Problem::None;
            EXPECT_FALSE(PropertyList::fromData(bytes, &problem));
            EXPECT_EQ(problem, Problem::TooDeep);
            EXPECT_EQ(PropertyList::parse(bytes), nullptr);
        }
    }
    EXPECT_TRUE(PropertyListCheck::describe(Problem::TooDeep).contains(QStringLiteral("512")));
}

TEST(PropertyListCheck, TheLimitCountsContainersAlikeInBothForms) {
    // The root dictionary is one level: 511 arrays under it make 512.
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        Problem problem = Problem::TooDeep;
        const auto atLimit =
            PropertyList::fromData(DeepPropertyList::of(binary, PropertyListCheck::kMaxDepth - 1), &problem);
        ASSERT_TRUE(atLimit);
        EXPECT_EQ(problem, Problem::None);
        EXPECT_EQ(arrayDepth(*atLimit), PropertyListCheck::kMaxDepth - 1);
        EXPECT_EQ(PropertyListCheck::check(DeepPropertyList::of(binary, PropertyListCheck::kMaxDepth)),
                  Problem::TooDeep);
    }
}

TEST(PropertyListCheck, OrdinaryListsPassInBothForms) {
    const QVariantMap value{
        {QStringLiteral("Device Name"), QStringLiteral("Anna's iPhone")},
        {QStringLiteral("Applications"),
         QVariantMap{
             {QStringLiteral("com.example"), QVariantMap{{QStringLiteral("Path"), QStringLiteral("/a")}}}}},
        {QStringLiteral("Numbers"), QVariantList{1, -2, 3.5, true, QByteArray("\x01\x02", 2)}},
        {QStringLiteral("Date"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
        {QStringLiteral("Repeated"), QVariantList{QStringLiteral("same"), QStringLiteral("same")}},
        {QStringLiteral("Zo\u00eb"),
         QStringLiteral("\u00e9t\u00e9 \U0001F4F1")},  // UTF-16 in the binary form
    };
    for (const QByteArray& bytes : {PropertyList::toXml(value), PropertyList::toBinary(value)}) {
        EXPECT_EQ(PropertyListCheck::check(bytes), Problem::None);
        const auto read = PropertyList::fromData(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->toMap().value(QStringLiteral("Device Name")).toString(),
                  QStringLiteral("Anna's iPhone"));
        EXPECT_EQ(read->toMap().value(QStringLiteral("Zo\u00eb")).toString(),
                  QStringLiteral("\u00e9t\u00e9 \U0001F4F1"));
    }
    // Comments, processing instructions and character data are text to the parser, whatever
    // tags they seem to hold.
    const QByteArray xml(
        "<?xml version=\"1.0\"?><!-- <array><array> --><plist version=\"1.0\"><dict>"
        "<key>K</key><string><![CDATA[</dict></plist><array>]]></string></dict></plist>");
    EXPECT_EQ(PropertyListCheck::check(xml), Problem::None);
    const auto read = PropertyList::fromData(xml);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toMap().value(QStringLiteral("K")).toString(), QStringLiteral("</dict></plist><array>"));
}

TEST(PropertyListCheck, DamagedListsAreRefusedWithoutReadingOutsideThem) {
    const QByteArray emptyArray("\xA0", 1);
    const QByteArray selfArray("\xA1\x00", 2);
    struct Case {
        const char* name;
        QByteArray bytes;
        Problem expected;
    };
    QByteArray offsetOutside = binaryOf({emptyArray});
    offsetOutside[offsetOutside.size() - 32 - 1] = char(0x7F);  // object 0 placed past the table
    QByteArray tableOutside = binaryOf({emptyArray});
    tableOutside[tableOutside.size() - 1] = char(0xF0);
    QByteArray tooManyObjects = binaryOf({emptyArray});
    tooManyObjects[tooManyObjects.size() - 17] = char(0x7F);
    const Case cases[] = {
        {"an array holding itself", binaryOf({selfArray}), Problem::NotAPropertyList},
        {"a cycle through two arrays", binaryOf({QByteArray("\xA1\x01", 2), QByteArray("\xA1\x00", 2)}),
         Problem::NotAPropertyList},
        {"a reference past the objects", binaryOf({QByteArray("\xA1\x05", 2)}), Problem::NotAPropertyList},
        {"a count past the table", binaryOf({QByteArray("\xAF\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 11)}),
         Problem::NotAPropertyList},
        {"an offset past the table", offsetOutside, Problem::NotAPropertyList},
        {"an offset table outside the file", tableOutside, Problem::NotAPropertyList},
        {"more objects than the table holds", tooManyObjects, Problem::NotAPropertyList},
        {"a binary list cut short", DeepPropertyList::binary(3).left(30), Problem::NotAPropertyList},
        {"a closing tag of another element", QByteArray("<plist><array></dict></plist>"),
         Problem::NotAPropertyList},
        {"a tag never closed", QByteArray("<plist><array"), Problem::NotAPropertyList},
        {"an unclosed comment", QByteArray("<plist><!-- <array>"), Problem::NotAPropertyList},
        // libplist reads both, then aborts the program when the text is asked for.
        {"a UTF-16 key holding a NUL character",
         binaryOf(
             {QByteArray("\xD1\x01\x02", 3), QByteArray("\x62\x00\x61\x00\x00", 5), QByteArray("\x51x", 2)}),
         Problem::NotAPropertyList},
        {"a UTF-16 text running into the offset table",
         binaryOf({QByteArray("\xA1\x01", 2), QByteArray("\x6F\x10\x40", 3)}), Problem::NotAPropertyList},
        {"an XML text holding a NUL byte",
         QByteArray("<plist><dict><key>a</key><string>x\0y</string></dict></plist>", 61),
         Problem::NotAPropertyList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PropertyListCheck::check(c.bytes), c.expected);
        EXPECT_FALSE(PropertyList::fromData(c.bytes));
    }
}

TEST(PropertyListCheck, SharedContainersAreMeasuredOnceAndRefusedWhenTheyWouldUnfoldPastTheFile) {
    // Each array names the next one twice: 40 levels are 500 bytes that libplist would unfold
    // into 2^40 nodes.
    QList<QByteArray> objects;
    const int levels = 40;
    for (int i = 0; i < levels; ++i) objects.append(QByteArray("\xA2", 1) + char(i + 1) + char(i + 1));
    objects.append(QByteArray("\x10\x01", 2));
    EXPECT_EQ(PropertyListCheck::check(binaryOf(objects)), Problem::TooManyValues);
    EXPECT_EQ(PropertyList::parse(binaryOf(objects)), nullptr);

    // A little sharing, as a writer that shares equal values may leave, reads as before.
    objects = {QByteArray("\xA3\x01\x01\x01", 4), QByteArray("\xA2\x02\x02", 3), QByteArray("\x51\x61", 2)};
    Problem problem = Problem::TooManyValues;
    const auto read = PropertyList::fromData(binaryOf(objects), &problem);
    ASSERT_TRUE(read);
    EXPECT_EQ(problem, Problem::None);
    EXPECT_EQ(read->toList().size(), 3);
    EXPECT_EQ(read->toList().at(2).toList().at(1).toString(), QStringLiteral("a"));
}

TEST(PropertyListCheck, ListsNamingOneTextKeyOrDataManyTimesAreRefusedBeforeTheyAreBuilt) {
    using UnfoldingPropertyList::Kind;
    const QByteArray base =
        PropertyList::toBinary(QVariantMap{{QStringLiteral("Device Name"), QStringLiteral("A")}});
    EXPECT_EQ(PropertyListCheck::describe(Problem::TooManyValues),
              QStringLiteral("its property list repeats its own parts, unfolding far past its own size"));
    for (const Kind kind : {Kind::Text, Kind::Utf16Text, Kind::Data, Kind::Key}) {
        SCOPED_TRACE(int(kind));
        // A few namings read, so what is refused below is the size it unfolds to, nothing else.
        const auto few = PropertyList::fromData(UnfoldingPropertyList::grow(base, kind, 3, 40));
        ASSERT_TRUE(few);
        EXPECT_EQ(few->toMap().value(QStringLiteral("Device Name")).toString(), QStringLiteral("A"));
        const QVariant grown = few->toMap().value(QStringLiteral("unfolding"));
        EXPECT_EQ(kind == Kind::Key ? grown.toMap().size() : grown.toList().size(),
                  kind == Kind::Key ? 1 : 3);

        // Some 70 to 110 kilobytes that libplist would copy into 1.3 GB.
        const QByteArray bytes = UnfoldingPropertyList::grow(base, kind);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_LT(bytes.size(), 128 * 1024);
        EXPECT_EQ(PropertyListCheck::check(bytes), Problem::TooManyValues);
        Problem problem = Problem::None;
        EXPECT_FALSE(PropertyList::fromData(bytes, &problem));
        EXPECT_EQ(problem, Problem::TooManyValues);
        EXPECT_EQ(PropertyList::parse(bytes), nullptr);
    }
}

TEST(PropertyListCheck, TextsKeysAndDataMayUnfoldToFourTimesTheSizePlusSixteenMebibytes) {
    const QByteArray base =
        PropertyList::toBinary(QVariantMap{{QStringLiteral("Device Name"), QStringLiteral("A")}});
    const int length = 4096;
    const auto grown = [&](int namings) {
        return UnfoldingPropertyList::grow(base, UnfoldingPropertyList::Kind::Text, namings, length);
    };
    const auto fits = [&](int namings) {
        return quint64(namings) * length <=
               PropertyListCheck::budgetFor(quint64(grown(namings).size())).bytes;
    };
    // The most namings within the budget: each adds a byte to the list and 4,096 to what it unfolds to.
    int namings = int(PropertyListCheck::kSpareBytes / length);
    while (fits(namings + 1)) ++namings;
    while (!fits(namings)) --namings;
    EXPECT_EQ(PropertyListCheck::budgetFor(1000).bytes, 4000 + (quint64(16) << 20));

    PropertyListCheck::Unfolded unfolded;
    ASSERT_EQ(PropertyListCheck::check(grown(namings), &unfolded), Problem::None);
    // Every naming counts, beside the keys "Device Name" and "unfolding" and the text "A".
    EXPECT_EQ(unfolded.bytes, quint64(namings) * length + 11 + 9 + 1);
    EXPECT_EQ(unfolded.nodes, quint64(namings) + 5);  // the root, two keys, "A" and the array
    const auto read = PropertyList::fromData(grown(namings));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toMap().value(QStringLiteral("unfolding")).toList().size(), namings);
    EXPECT_EQ(PropertyListCheck::check(grown(namings + 1)), Problem::TooManyValues);
}

TEST(PropertyListCheck, OneTextUnderManyObjectNumbersIsRefusedWithoutReadingItForEach) {
    // 200,000 object numbers whose offsets all point at one text of a million UTF-16 units: the
    // text is read through (for a NUL character) at most once before the list is refused, not
    // once a number.
    const quint32 numbers = 200000;
    const quint32 units = 1000000;
    QByteArray out("bplist00");
    out.append(char(0xAF));
    out.append(char(0x12));
    DeepPropertyList::appendBig32(out, numbers);
    for (quint32 i = 1; i <= numbers; ++i) DeepPropertyList::appendBig32(out, i);
    const quint32 textAt = quint32(out.size());
    out.append(char(0x6F));
    out.append(char(0x12));
    DeepPropertyList::appendBig32(out, units);
    for (quint32 i = 0; i < units; ++i) out.append("\x00\x61", 2);
    const quint32 tableAt = quint32(out.size());
    DeepPropertyList::appendBig32(out, 8);
    for (quint32 i = 1; i <= numbers; ++i) DeepPropertyList::appendBig32(out, textAt);
    out.append(QByteArray(6, '\0'));
    out.append(char(4));
    out.append(char(4));
    out.append(QByteArray(4, '\0'));
    DeepPropertyList::appendBig32(out, numbers + 1);
    out.append(QByteArray(12, '\0'));
    DeepPropertyList::appendBig32(out, tableAt);
    EXPECT_EQ(PropertyListCheck::check(out), Problem::TooManyValues);
}

TEST(PropertyListCheck, ListsSharingWhatWritersShareStayWellInsideTheBudget) {
    // A file index as the fast backup writes it: 10,000 entries naming the same three keys and the
    // same type, which libplist's writer stores once each, and the names of 256 shards.
    QMap<QString, QVariantMap> shards;
    for (int i = 0; i < 10000; ++i) {
        const QString name =
            QString::number(quint64(i) * 2654435761u, 16).rightJustified(40, QLatin1Char('0'));
        shards[name.left(2)].insert(
            name, QVariantMap{{QStringLiteral("DLFileType"), QStringLiteral("DLFileTypeRegular")},
                              {QStringLiteral("DLFileSize"), i * 37},
                              {QStringLiteral("DLFileModificationDate"),
                               QDateTime::fromSecsSinceEpoch(1700000000 + i % 100, Qt::UTC)}});
    }
    QVariantMap index;
    for (auto it = shards.cbegin(); it != shards.cend(); ++it) index.insert(it.key(), it.value());
    const QByteArray bytes = PropertyList::toBinary(index);
    PropertyListCheck::Unfolded unfolded;
    ASSERT_EQ(PropertyListCheck::check(bytes, &unfolded), Problem::None);
    // Within the factor alone, without the fixed allowance.
    EXPECT_LT(unfolded.bytes, 2 * quint64(bytes.size()));
    EXPECT_LT(unfolded.nodes, quint64(bytes.size()));
    EXPECT_GT(unfolded.bytes, quint64(bytes.size()));  // the sharing is there to be counted
}
