#include "model/PropertyList.h"
#include "model/PropertyListCheck.h"
#include "model/PropertyListXml.h"
#include "support/CrowdedPropertyList.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Problem = PropertyListCheck::Problem;
using CrowdedPropertyList::Kind;

// A tree as libplist writes it in the binary form: equal trees give equal bytes.
std::string binaryOf(plist_t node) {
    if (!node) return "(none)";
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(node);
    return out;
}

// libplist's own XML parse: the reading the program's must match (on small lists only).
std::string libplistReading(const QByteArray& xml) {
    plist_t node = nullptr;
    plist_from_memory(xml.constData(), uint32_t(xml.size()), &node);
    return binaryOf(node);
}

QByteArray list(const QByteArray& body) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
}

QVariantMap readMap(const QByteArray& xml) {
    Problem problem = Problem::NotAPropertyList;
    const std::optional<QVariant> value = PropertyList::fromData(xml, &problem);
    EXPECT_EQ(problem, Problem::None);
    return value ? value->toMap() : QVariantMap();
}

}  // namespace

// Every way libplist's XML parser reads a list, odd ones included, gives the same tree here (or
// the same refusal): files it read before read alike.
TEST(PropertyListXml, ReadsEveryFormAsLibplistDoes) {
    const QByteArray cases[] = {
        // Tags: quoted attribute values hide '>' and "/>", single quotes hide nothing.
        list("<dict><key a=\">b\">k</key><string q=\"/>\">v</string><key>e</key><true x=\"1\"/></dict>"),
        list("<dict><key a='>'>k</key><true/></dict>"),
        list("<dict><key a=\"unclosed>k</key><true/></dict>"),
        list("<dict foo=\"bar\"><key>k</key><array x=\">\"><integer>1</integer></array></dict >"),
        list("<dict><key>k</key><string>v</string ></dict>"),
        list("<dict><key>k</key><string>v</string x></dict>"),
        // Entities: the five named ones known by their first letters, numeric ones through
        // strtoull, a lone '&' at the end of a run, refusals.
        list("<dict><key>&amp;&lt;&gt;&quot;&apos;</key><string>&ampere;&ltx;&gtgt;</string></dict>"),
        list("<array><string>&#65;&#x42;&#X43;&#0000068;&#x0x45;&#+70;&#x1F4F1;&#xD800;</string></array>"),
        list("<array><string>a&</string><string>a&<![CDATA[b]]></string><string>&</string></array>"),
        list("<array><string>a & b</string></array>"),
        list("<array><string>&;</string></array>"),
        list("<array><string>&#0;</string></array>"),
        list("<array><string>&#x110000;</string></array>"),
        list("<array><string>&#123456789;</string></array>"),
        list("<array><string>&#x;</string></array>"),
        list("<array><string>&nbsp;</string></array>"),
        // Character data and comments in texts and keys.
        list("<dict><key><![CDATA[a<b]]></key><string>x<!-- c -->y<![CDATA[&amp;]]>z</string></dict>"),
        list("<dict><key>a<!--x--></key><true/><key><!---->a</key><false/></dict>"),
        list("<array><string><![CDATA[]]></string><string><!-- --></string></array>"),
        list("<array><string><![CDATA[x</string></array>"),
        list("<array><string><!-- x</string></array>"),
        list("<array><string><b>x</b></string></array>"),
        list("<array><string><!DOCTYPE></string></array>"),
        // Declarations: processing instructions with quotes, document types with declarations
        // of their own (stepped over, never expanded), comments.
        "<?xml version=\"?>\"?><!DOCTYPE plist [ <!ENTITY a \"b\"> ]><!-- <dict> --><plist><dict/></plist>",
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x>y\"><plist><array/></plist>",
        "<!DOCTYPE plist [ <!ENTITY a \"]>\"> ]><plist><array/></plist>",
        "<!FOO><plist><array/></plist>",
        // Keys: one where no dictionary waits is a text; an empty <key/> is a text; a key waits
        // across <plist> wrappers; a key with no value is dropped.
        list("<dict><key>a</key><key>b</key><key>c</key></dict>"),
        list("<array><key>a</key></array>"),
        list("<dict><key/><true/></dict>"),
        list("<dict><key></key><true/></dict>"),
        list("<dict><key>a</key><plist><string>x</string></plist><key>b</key></dict>"),
        "<key>a</key>",
        // Repeated keys: the first one's place, the last one's value, containers too.
        list("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
             "<key>a</key><array><integer>3</integer></array><key>c</key><true/><key>b</key><dict/></dict>"),
        list("<dict><key>a</key><dict><key>x</key><true/><key>x</key><false/></dict>"
             "<key>a</key><dict><key>y</key><true/></dict></dict>"),
        // The root: a leaf ends the reading; a closed container ends it; an empty one takes
        // what follows; a second <plist> ends it; an empty <plist> or none is refused.
        "<plist><string>a</string> anything <b>",
        "<plist><array></array></array></array><array></array></plist>",
        "<plist><array/><true/><dict><key>k</key><false/></dict></plist>",
        "<plist><dict/><key>k</key><integer>1</integer></plist><plist><true/></plist>",
        "<plist><dict><key>k</key><true/></dict></plist><plist><true/></plist>",
        "<plist></plist>",
        "<plist/><array/>",
        "<plist><array><true/></plist>",
        "<plist><array></dict></plist>",
        "<plist><dict><true/></dict></plist>",
        "  <array><true/></array>  ",
        "<array><true/>",
        "<Array></Array>",
        "text<plist/>",
        // Leaves: numbers as strtoull and atof read them, dates as strptime reads them, data as
        // libplist's base64 reads it, all with comments and character data inside.
        list("<array><integer> 0x1F "
             "</integer><integer>010</integer><integer>-5</integer><integer>--5</integer>"
             "<integer>18446744073709551615</integer><integer>9223372036854775808</integer>"
             "<integer>99999999999999999999</integer><integer>+7</integer><integer/><integer></integer>"
             "<integer>1<!-- -->2</integer><integer><![CDATA[42]]></integer><integer>abc</integer></array>"),
        list("<array><real>1.5</real><real>-2e3</real><real>0x1p3</real><real>inf</real><real/>"
             "<real><![CDATA[2.5]]></real><real>nan</real><real>1,5</real></array>"),
        list("<array><date>2020-01-02T03:04:05Z</date><date>1-2-3T4:5:6Z</date><date>2020-01-02</date>"
             "<date/><date></date><date>2020-13-02T03:04:05Z</date><date>2020-02-31T00:00:00Z</date>"
             "<date>2020-01-02T03:04<!-- -->:05Z</date><date>  2020-01-02T03:04:05Z  </date></array>"),
        list("<array><data>QUJD</data><data> QU JD\n RA== </data><data>QQ==</data><data>Q</data><data/>"
             "<data></data><data>QU<!-- -->JDRA==</data><data>*Q!U#J@D</data></array>"),
        list("<array><true>x</true><false><!-- c --></false><true><b/></true></array>"),
        // Deep enough to matter for nothing, short, or cut.
        "<plist>",
        "<array/>",
        "<plist><dict><key>k</key><string>v</str",
    };
    for (const QByteArray& xml : cases) {
        SCOPED_TRACE(xml.toStdString());
        Problem problem = Problem::None;
        const std::string ours = binaryOf(PropertyList::parse(xml, &problem));
        EXPECT_EQ(ours, libplistReading(xml));
        // The check alone agrees with the reading.
        EXPECT_EQ(PropertyListCheck::check(xml), problem);
    }
}

// A repeated key keeps the first one's place and takes the last one's value, as libplist reads it,
// also behind a quoted '>' in an attribute (which ends no tag). Half of 200,000 keys repeating
// the last of the others, 8 megabytes, would take libplist's parser many minutes.
TEST(PropertyListXml, RepeatedKeysAreReadInTheirFirstPlaceWithTheLastValue) {
    const QByteArray small = list(
        "<dict><key>a</key><integer>1</integer><key q=\">x\">b</key><integer>2</integer>"
        "<key q=\"a\">a</key><integer>3</integer></dict>");
    const QVariantMap read = readMap(small);
    EXPECT_EQ(read.value(QStringLiteral("a")).toInt(), 3);
    EXPECT_EQ(read.value(QStringLiteral("b")).toInt(), 2);
    EXPECT_EQ(read.size(), 2);

    constexpr quint64 kKeys = 200000;
    const QVariantMap many = readMap(CrowdedPropertyList::xml(Kind::QuotedRepeats, kKeys));
    EXPECT_EQ(quint64(many.size()), kKeys / 2);
    EXPECT_EQ(many.value(QStringLiteral("k0")).toInt(), 0);
    EXPECT_EQ(quint64(many.value(QStringLiteral("k%1").arg(kKeys / 2 - 1)).toLongLong()), kKeys - 1);
}

// Distinct keys that all fall in one of libplist's 4,096 buckets (5 megabytes of them would take
// its parser minutes) are read whole, in their order, at the entry points that hand it trees
// (PropertyList::parse) and Qt values alike.
TEST(PropertyListXml, KeysSharingOneBucketOfLibplistsHashAreReadWhole) {
    constexpr quint64 kKeys = 150000;
    const QByteArray first = CrowdedPropertyList::oneBucketKey(0, 18);
    const QByteArray last = CrowdedPropertyList::oneBucketKey(kKeys - 1, 18);
    EXPECT_NE(first, last);
    EXPECT_EQ(CrowdedPropertyList::djb2(first), CrowdedPropertyList::djb2(last));
    const QByteArray xml = CrowdedPropertyList::xml(Kind::OneBucket, kKeys, {{"Device Name", "Anna"}});
    const QVariantMap read = readMap(xml);
    EXPECT_EQ(quint64(read.size()), kKeys + 1);
    EXPECT_EQ(read.value(QString::fromLatin1(last)).toLongLong(), qint64(kKeys - 1));

    plist_t tree = PropertyList::parse(xml);
    ASSERT_TRUE(tree);
    EXPECT_EQ(plist_dict_get_size(tree), kKeys + 1);
    std::vector<std::string> order;
    PropertyList::forEachEntry(tree, [&order](const char* key, plist_t) { order.emplace_back(key); });
    ASSERT_EQ(order.size(), kKeys + 1);
    EXPECT_EQ(order[0], "Device Name");
    EXPECT_EQ(order[1], first.toStdString());
    EXPECT_EQ(order.back(), last.toStdString());
    plist_free(tree);
}

// Keys written as character data or with entities, none repeating, are read as libplist reads
// them: nothing about them is slow.
TEST(PropertyListXml, KeysWrittenAsCharacterDataOrWithEntitiesAreRead) {
    for (const Kind kind : {Kind::CharacterData, Kind::Entities}) {
        SCOPED_TRACE(int(kind));
        const QVariantMap read = readMap(CrowdedPropertyList::xml(kind, 2100, {{"Device Name", "Anna"}}));
        EXPECT_EQ(read.size(), 2101);
        EXPECT_EQ(read.value(QStringLiteral("Device Name")).toString(), QStringLiteral("Anna"));
        EXPECT_EQ(read.value(QStringLiteral("k2099")).toInt(), 2099);
        EXPECT_EQ(read.value(QStringLiteral("k0")).toInt(), 0);
    }
}

// An XML keyed archive's {"CF$UID": n} dictionaries come out as UIDs when asked (the walkers
// read UIDs), any other dictionary as it stands, and the root stays a dictionary.
TEST(PropertyListXml, KeyedArchiveReferencesBecomeUidsWhenAsked) {
    const QByteArray xml = list(
        "<dict><key>CF$UID</key><integer>9</integer><key>a</key><dict><key>CF$UID</key><integer>2</integer>"
        "</dict><key>b</key><array><dict><key>CF$UID</key><integer>-1</integer></dict>"
        "<dict><key>CF$UID</key><string>3</string></dict><dict><key>CF$UID</key><integer>4</integer>"
        "<key>x</key><true/></dict><dict><key>CF$UID</key><integer>5</integer><key>CF$UID</key>"
        "<integer>6</integer></dict></array></dict>");
    plist_t tree = PropertyList::parse(xml, nullptr, PropertyListXml::Uids::AsUids);
    ASSERT_TRUE(tree);
    ASSERT_EQ(plist_get_node_type(tree), PLIST_DICT);
    const auto uidOf = [](plist_t node) -> qint64 {
        if (!node || plist_get_node_type(node) != PLIST_UID) return -1;
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return qint64(value);
    };
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(tree, "CF$UID")), PLIST_UINT);
    EXPECT_EQ(uidOf(plist_dict_get_item(tree, "a")), 2);
    const std::vector<plist_t> items = PropertyList::items(plist_dict_get_item(tree, "b"));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(uidOf(items[0]), 0xFFFFFFFF);  // past 32 bits: a UID naming nothing
    EXPECT_EQ(plist_get_node_type(items[1]), PLIST_DICT);
    EXPECT_EQ(plist_get_node_type(items[2]), PLIST_DICT);
    EXPECT_EQ(uidOf(items[3]), 6);  // one entry, its last value
    plist_free(tree);

    tree = PropertyList::parse(xml);
    ASSERT_TRUE(tree);
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(tree, "a")), PLIST_DICT);
    plist_free(tree);
}
