/*
 * Tests the keyed-archive walkers on commonController against archives built in memory. The
 * fixture grows an "$objects" array that starts with "$null", adds strings, class records and
 * archived dictionaries that point to their class by UID, and wraps the array in
 * KeyedArchiveObjects for the walkers. Each test checks the shapes a walker accepts and the ones
 * it refuses: UID zero, indexes past the table, a wrong or missing class name, and a wrong value
 * type, with the optional outputs left empty on failure. The last test writes a large binary
 * archive with LongPropertyList::Writer, parses it with PropertyList::parse and walks it whole.
 */
#include "model/PropertyList.h"
#include "model/commonController.h"
#include "support/LongPropertyList.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <memory>

namespace {

// An archive's objects table built by the test, in the layout of a keyed archive: index 0
// holds "$null"; every archived object is a dictionary whose "$class" refers to a class record.
class KeyedArchiveTest : public ::testing::Test {
protected:
    // Each test starts from a fresh array whose index 0 is "$null", so the first object a test
    // adds lands at index 1 and UID 0 never names a real object.
    void SetUp() override {
        root = plist_new_array();
        add(plist_new_string("$null"));
    }
    // Freeing the array frees every node appended to it; the loose UID nodes made by uid() are
    // freed separately through owned.
    void TearDown() override { plist_free(root); }

    // The array takes the node over, and the returned index is the new size minus one: with only
    // "$null" present the first call returns 1.
    uint32_t add(plist_t node) {
        plist_array_append_item(root, node);
        return plist_array_get_size(root) - 1;
    }
    uint32_t addString(const char* text) { return add(plist_new_string(text)); }
    // A null name gives a class record with no "$classname", which the tests use for unnamed
    // classes.
    uint32_t addClass(const char* name) {
        plist_t record = plist_new_dict();
        if (name) plist_dict_set_item(record, "$classname", plist_new_string(name));
        return add(record);
    }
    // An archived object of the class, with the given entries (taken over).
    uint32_t addObject(uint32_t classIndex, std::initializer_list<std::pair<const char*, plist_t>> entries) {
        plist_t object = plist_new_dict();
        // The class index is stored unchecked, so a test can point "$class" past the end of the
        // table.
        plist_dict_set_item(object, "$class", plist_new_uid(classIndex));
        for (const auto& [key, value] : entries) plist_dict_set_item(object, key, value);
        return add(object);
    }
    // UID nodes that sit outside the array, kept alive in owned until the fixture goes, so a test
    // can pass them by pointer without freeing them.
    plist_t uid(uint64_t index) {
        owned.emplace_back(plist_new_uid(index), plist_free);
        return owned.back().get();
    }
    // The returned array has no owner until it is handed to addObject, which takes it over as an
    // entry value.
    static plist_t uidArray(std::initializer_list<uint64_t> indexes) {
        plist_t array = plist_new_array();
        for (uint64_t i : indexes) plist_array_append_item(array, plist_new_uid(i));
        return array;
    }
    // Walkers return the stored node itself, so results are compared with this pointer, not by
    // value.
    plist_t object(uint32_t index) { return plist_array_get_item(root, index); }
    // The walkers' table of the objects added so far.
    KeyedArchiveObjects table() const { return KeyedArchiveObjects(root); }

    plist_t root = nullptr;
    // plist_t is a plain pointer, so a unique_ptr of void with plist_free as deleter owns each
    // node.
    std::vector<std::unique_ptr<void, void (*)(plist_t)>> owned;
};

TEST_F(KeyedArchiveTest, UIDsResolveOnlyInsideTheTable) {
    const uint32_t text = addString("hello");
    EXPECT_EQ(commonController::kaGetUIDFromObject(uid(text)), text);
    EXPECT_EQ(commonController::kaGetUIDFromObject(object(text)), 0u);  // not a UID
    EXPECT_EQ(commonController::kaGetUIDFromObject(nullptr), 0u);
    EXPECT_EQ(commonController::kaGetObjectFromUID(uid(text), table()), object(text));
    // Index 0 holds "$null" and is refused even though it lies inside the table.
    EXPECT_EQ(commonController::kaGetObjectFromUID(uid(0), table()), nullptr);
    EXPECT_EQ(commonController::kaGetObjectFromUID(uid(text + 1), table()), nullptr);
    // The largest 32-bit index still lies far past this small table.
    EXPECT_EQ(commonController::kaGetObjectFromUID(uid(0xFFFFFFFFull), table()), nullptr);
    EXPECT_EQ(commonController::kaGetObjectFromUID(uid(0x100000001ull), table()),
              nullptr);  // would wrap to 1
    // A string node is not a UID, so nothing is looked up for it.
    EXPECT_EQ(commonController::kaGetObjectFromUID(object(text), table()), nullptr);
    EXPECT_EQ(commonController::kaGetObjectFromUID(uid(text), KeyedArchiveObjects(object(text))),
              nullptr);  // root not a table
}

TEST_F(KeyedArchiveTest, EveryWalkerRefusesUIDZeroAndOutOfRange) {
    addString("text");
    // UID 0 and UID 99 are both refused: the table holds only "$null" and "text".
    for (uint64_t bad : {uint64_t(0), uint64_t(99)}) {
        std::optional<QString> s;
        std::optional<QDateTime> d;
        std::optional<plist_t> a;
        std::optional<QHash<QString, plist_t>> h;
        std::optional<qint64> i;
        EXPECT_FALSE(commonController::kaGetValueFromUID_NSString(uid(bad), table(), s));
        EXPECT_FALSE(commonController::kaGetValueFromUID_NSURL(uid(bad), table(), s));
        EXPECT_FALSE(commonController::kaGetValueFromUID_NSDate(uid(bad), table(), d));
        EXPECT_FALSE(commonController::kaGetValueFromUID_NSArray(uid(bad), table(), a));
        EXPECT_FALSE(commonController::kaGetValueFromUID_NSDictionary(uid(bad), table(), h));
        EXPECT_FALSE(
            commonController::kaGetValueFromUID_RichLinkImageAttachmentSubstitute(uid(bad), table(), s, i));
        // No walker may set any of its outputs when it fails.
        EXPECT_FALSE(s || d || a || h || i);
    }
}

TEST_F(KeyedArchiveTest, StringsUrlsAndDates) {
    const uint32_t text = addString("https://example.org/a");
    // The URL's text is not stored inline: "NS.relative" is a UID that the URL walker follows to
    // the string.
    const uint32_t url = addObject(addClass("NSURL"), {{"NS.relative", plist_new_uid(text)}});
    const uint32_t date = addObject(addClass("NSDate"), {{"NS.time", plist_new_real(1.75)}});
    const uint32_t wholeDate = addObject(addClass("NSDate"), {{"NS.time", plist_new_uint(86400)}});
    // This object has "NS.time" but the class NSURL, so the date walker must refuse it by its
    // class.
    const uint32_t notADate = addObject(addClass("NSURL"), {{"NS.time", plist_new_real(1)}});
    // 1e300 seconds lies beyond what a QDateTime can hold, so the walker fails rather than give a
    // wrapped date.
    const uint32_t hugeDate = addObject(addClass("NSDate"), {{"NS.time", plist_new_real(1e300)}});

    // s starts out set, to show that a success overwrites it and a failure clears it.
    std::optional<QString> s = QStringLiteral("stale");
    EXPECT_TRUE(commonController::kaGetValueFromUID_NSString(uid(text), table(), s));
    EXPECT_EQ(s, QStringLiteral("https://example.org/a"));
    // The string walker reads only a plain string node, not an archived object of another class.
    EXPECT_FALSE(commonController::kaGetValueFromUID_NSString(uid(url), table(), s));
    EXPECT_FALSE(s);
    EXPECT_TRUE(commonController::kaGetValueFromUID_NSURL(uid(url), table(), s));
    EXPECT_EQ(s, QStringLiteral("https://example.org/a"));
    EXPECT_FALSE(commonController::kaGetValueFromUID_NSURL(uid(date), table(), s));

    std::optional<QDateTime> d;
    ASSERT_TRUE(commonController::kaGetValueFromUID_NSDate(uid(date), table(), d));
    // NS.time is counted from an offset of 978307200 seconds: 978307200 + 1.75 s gives
    // 978307201750 ms since the Unix epoch.
    EXPECT_EQ(d->toMSecsSinceEpoch(), 978307201750);
    // An integer "NS.time" is accepted too: 86400 gives 978307200 + 86400 seconds.
    ASSERT_TRUE(commonController::kaGetValueFromUID_NSDate(uid(wholeDate), table(), d));
    EXPECT_EQ(d->toSecsSinceEpoch(), 978307200 + 86400);
    EXPECT_FALSE(commonController::kaGetValueFromUID_NSDate(uid(notADate), table(), d));
    EXPECT_FALSE(commonController::kaGetValueFromUID_NSDate(uid(hugeDate), table(), d));
    // The last failed call leaves d empty, not holding the earlier date.
    EXPECT_FALSE(d);
}

TEST_F(KeyedArchiveTest, ClassNames) {
    const uint32_t nameless = addObject(addClass(nullptr), {});
    // Class index 5000 lies past the table, so the class record cannot be found.
    const uint32_t dangling = addObject(5000, {});
    const uint32_t named = addObject(addClass("NSArray"), {{"NS.objects", uidArray({})}});
    EXPECT_EQ(commonController::kaGetClassName(object(named), table()), QStringLiteral("NSArray"));
    EXPECT_TRUE(commonController::kaGetClassName(object(nameless), table()).isEmpty());
    EXPECT_TRUE(commonController::kaGetClassName(object(dangling), table()).isEmpty());
    EXPECT_TRUE(commonController::kaGetClassName(object(0), table()).isEmpty());  // not a dictionary

    // A class record without "$classname" fails every class check.
    const uint32_t anonymousArray = addObject(addClass(nullptr), {{"NS.objects", uidArray({})}});
    std::optional<plist_t> a;
    EXPECT_TRUE(commonController::kaGetValueFromUID_NSArray(uid(named), table(), a));
    // The same NSArray layout under a nameless class record is refused.
    EXPECT_FALSE(commonController::kaGetValueFromUID_NSArray(uid(anonymousArray), table(), a));
}

TEST_F(KeyedArchiveTest, ArraysAreGivenAsStored) {
    const uint32_t text = addString("x");
    // The walker returns the "NS.objects" array as stored and does not resolve its items, so the
    // out-of-range UID 9999 stays in it.
    const uint32_t array = addObject(addClass("NSArray"), {{"NS.objects", uidArray({text, 9999})}});
    std::optional<plist_t> a;
    ASSERT_TRUE(commonController::kaGetValueFromUID_NSArray(uid(array), table(), a));
    ASSERT_EQ(plist_array_get_size(*a), 2u);
    EXPECT_EQ(commonController::kaGetUIDFromObject(plist_array_get_item(*a, 1)), 9999u);
}

TEST_F(KeyedArchiveTest, Dictionaries) {
    const uint32_t k1 = addString("title");
    const uint32_t v1 = addString("Hello");
    const uint32_t k2 = addString("count");
    const uint32_t v2 = add(plist_new_uint(3));
    const uint32_t notText = add(plist_new_uint(1));
    const uint32_t dictClass = addClass("NSDictionary");
    // The third key is an integer, not a text, and the fourth pair repeats "title" with object
    // 7777 past the table; both pairs are dropped, so "title" keeps v1.
    const uint32_t dict = addObject(dictClass, {{"NS.keys", uidArray({k1, k2, notText, k1 + 0})},
                                                {"NS.objects", uidArray({v1, v2, v1, 7777})}});
    // NSMutableDictionary is accepted as well, here through the form that takes the object
    // directly instead of a UID.
    const uint32_t mutableDict = addObject(addClass("NSMutableDictionary"),
                                           {{"NS.keys", uidArray({k1})}, {"NS.objects", uidArray({v1})}});
    const uint32_t empty = addObject(dictClass, {{"NS.keys", uidArray({})}, {"NS.objects", uidArray({})}});
    // Two keys against one object is refused as a whole, not truncated to one pair.
    const uint32_t uneven =
        addObject(dictClass, {{"NS.keys", uidArray({k1, k2})}, {"NS.objects", uidArray({v1})}});
    // The layout matches, but NSSet is not a dictionary class.
    const uint32_t wrongClass =
        addObject(addClass("NSSet"), {{"NS.keys", uidArray({k1})}, {"NS.objects", uidArray({v1})}});

    std::optional<QHash<QString, plist_t>> h;
    ASSERT_TRUE(commonController::kaGetValueFromUID_NSDictionary(uid(dict), table(), h));
    // The key that is not a text and the object out of range are left out.
    EXPECT_EQ(h->size(), 2);
    EXPECT_EQ(h->value(QStringLiteral("title")), object(v1));
    EXPECT_EQ(h->value(QStringLiteral("count")), object(v2));
    ASSERT_TRUE(commonController::kaGetValueFromObject_NSDictionary(object(mutableDict), table(), h));
    EXPECT_EQ(h->size(), 1);
    ASSERT_TRUE(commonController::kaGetValueFromUID_NSDictionary(uid(empty), table(), h));
    EXPECT_TRUE(h->isEmpty());
    EXPECT_FALSE(commonController::kaGetValueFromUID_NSDictionary(uid(uneven), table(), h));
    // A failed walk clears the dictionary left by the successful call before it.
    EXPECT_FALSE(h);
    EXPECT_FALSE(commonController::kaGetValueFromUID_NSDictionary(uid(wrongClass), table(), h));
}

TEST_F(KeyedArchiveTest, Data) {
    // A bare data node is taken as it is, with no class record.
    const uint32_t raw = add(plist_new_data("\x01\x02\x03", 3));
    const uint32_t wrapped = addObject(addClass("NSMutableData"), {{"NS.data", plist_new_data("ab", 2)}});
    // "NS.data" must hold a data node; a string with the same bytes is refused.
    const uint32_t noData = addObject(addClass("NSData"), {{"NS.data", plist_new_string("ab")}});
    const uint32_t wrongClass = addObject(addClass("NSString"), {{"NS.data", plist_new_data("ab", 2)}});
    std::optional<QByteArray> d;
    ASSERT_TRUE(commonController::kaGetValueFromObject_NSData(object(raw), table(), d));
    EXPECT_EQ(*d, QByteArray("\x01\x02\x03", 3));
    ASSERT_TRUE(commonController::kaGetValueFromObject_NSData(object(wrapped), table(), d));
    EXPECT_EQ(*d, QByteArray("ab"));
    EXPECT_FALSE(commonController::kaGetValueFromObject_NSData(object(noData), table(), d));
    EXPECT_FALSE(commonController::kaGetValueFromObject_NSData(object(wrongClass), table(), d));
    // A null node fails instead of being looked up.
    EXPECT_FALSE(commonController::kaGetValueFromObject_NSData(nullptr, table(), d));
    EXPECT_FALSE(d);
}

TEST_F(KeyedArchiveTest, RichLinkImageSubstitute) {
    const uint32_t mime = addString("image/png");
    const uint32_t cls = addClass("RichLinkImageAttachmentSubstitute");
    const uint32_t good = addObject(cls, {{"MIMEType", plist_new_uid(mime)},
                                          {"richLinkImageAttachmentSubstituteIndex", plist_new_uint(2)}});
    const uint32_t noIndex = addObject(cls, {{"MIMEType", plist_new_uid(mime)}});
    // The MIME type's UID 4242 lies past the table, so the whole object is refused.
    const uint32_t badMime = addObject(cls, {{"MIMEType", plist_new_uid(4242)},
                                             {"richLinkImageAttachmentSubstituteIndex", plist_new_uint(2)}});
    // The index must be an integer node; the text "2" is refused.
    const uint32_t textIndex =
        addObject(cls, {{"MIMEType", plist_new_uid(mime)},
                        {"richLinkImageAttachmentSubstituteIndex", plist_new_string("2")}});

    std::optional<QString> type;
    std::optional<qint64> index;
    ASSERT_TRUE(commonController::kaGetValueFromUID_RichLinkImageAttachmentSubstitute(uid(good), table(),
                                                                                      type, index));
    EXPECT_EQ(type, QStringLiteral("image/png"));
    EXPECT_EQ(index, 2);
    // The last case passes the UID of a plain string, not an archived object; every case must fail
    // and leave both outputs empty.
    for (uint32_t bad : {noIndex, badMime, textIndex, mime}) {
        EXPECT_FALSE(commonController::kaGetValueFromUID_RichLinkImageAttachmentSubstitute(uid(bad), table(),
                                                                                           type, index))
            << bad;
        EXPECT_FALSE(type || index) << bad;
    }
}

// An archive read from its bytes, as libplist's binary parser builds it: arrays and
// dictionaries without an index, so an item or an entry found by its position or its key is
// walked to from the first one. A dictionary of 200,000 pairs, every value an object of one
// class whose record holds 200,000 other entries before its name: every pair resolves, and every
// value's class name reads (the first of a repeated name, as in a small record), each reference
// and each name found without walking the lists again.
TEST_F(KeyedArchiveTest, AnArchiveOfManyEntriesIsWalkedWhole) {
    constexpr quint64 kPairs = 200000;
    LongPropertyList::Writer w;
    // "$objects": "$null", the dictionary, its class record, the items' class record, the keys,
    // the values.
    const quint64 firstKey = 4;
    const quint64 firstValue = firstKey + kPairs;
    std::vector<quint64> objects = w.keyedDictionaryHead(firstKey, kPairs, "NSDictionary");
    std::vector<quint64> recordKeys, recordValues;
    // One integer node is reused as the value of every filler entry in the class record.
    const quint64 one = w.integer(1);
    for (quint64 i = 0; i < kPairs; ++i) {
        recordKeys.push_back(w.text("k" + QByteArray::number(i)));
        recordValues.push_back(one);
    }
    // "$classname" comes after all 200000 filler entries, so finding it means reading past every
    // one of them.
    recordKeys.push_back(w.text("$classname"));
    recordValues.push_back(w.text("Item"));
    recordKeys.push_back(w.text("$classname"));  // a damaged record repeats it: the first one counts
    recordValues.push_back(w.text("Later"));
    // The items' class record is pushed right after the head entries, at index 3, where itemClass
    // below points.
    objects.push_back(w.dictionary(recordKeys, recordValues));
    for (quint64 i = 0; i < kPairs; ++i) objects.push_back(w.text("key" + QByteArray::number(i)));
    const quint64 classKey = w.text("$class");
    // Every value dictionary shares this one UID to the class record at index 3.
    const quint64 itemClass = w.uid(3);
    for (quint64 i = 0; i < kPairs; ++i) objects.push_back(w.dictionary({classKey}, {itemClass}));
    // The "root" UID 1 names the dictionary at the top of the objects list.
    const quint64 top = w.dictionary({{"root", w.uid(1)}});
    const QByteArray bytes = w.finish(w.dictionary({{"$top", top}, {"$objects", w.array(objects)}}));

    std::unique_ptr<void, void (*)(plist_t)> parsed(PropertyList::parse(bytes), plist_free);
    ASSERT_TRUE(parsed);
    const KeyedArchiveObjects table(plist_dict_get_item(parsed.get(), "$objects"));
    // The table holds 4 + 200000 keys + 200000 values = 400004 entries.
    ASSERT_EQ(table.size(), firstValue + kPairs);
    plist_t rootUID = plist_dict_get_item(plist_dict_get_item(parsed.get(), "$top"), "root");
    std::optional<QHash<QString, plist_t>> dictionary;
    ASSERT_TRUE(commonController::kaGetValueFromUID_NSDictionary(rootUID, table, dictionary));
    ASSERT_EQ(quint64(dictionary->size()), kPairs);
    // The first, middle and last pairs are checked against the value stored at the matching index.
    for (quint64 i : {quint64(0), kPairs / 2, kPairs - 1})
        EXPECT_EQ(dictionary->value(QStringLiteral("key%1").arg(i)), table.at(firstValue + i)) << i;
    quint64 named = 0;
    // Every value must read "Item"; a count short of kPairs would mean some name was missed or the
    // repeated "Later" was taken.
    for (plist_t value : *dictionary) named += commonController::kaGetClassName(value, table) == "Item";
    EXPECT_EQ(named, kPairs);
    // entry() finds a key in a dictionary: "k0", the first filler key, holds the shared integer.
    EXPECT_EQ(plist_get_node_type(table.entry(table.at(3), "k0")), PLIST_UINT);
    EXPECT_EQ(table.entry(table.at(3), "absent"), nullptr);
    EXPECT_EQ(table.entry(table.at(4), "$class"), nullptr);  // a text, no dictionary
}

}  // namespace
