/*
 * Checks SMSMessageManager's link-preview decoders against object graphs built in memory by
 * KeyedArchiveBuilder. Each case builds its objects, passes the metadata node and the builder's
 * object table to a decoder, and checks three things: the returned flag, the balloon hash that was
 * filled, and whether the record gained a "balloon" entry. Case tables run under SCOPED_TRACE, so
 * a failure names its case. The three tests cover bare links, link specialisations, and wrapper
 * objects that must hold link metadata.
 */
#include "iosmessages/KeyedArchiveBuilder.h"
#include "iosmessages/SMSMessageManager.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

using Fields = KeyedArchiveBuilder::Fields;
using Build = std::function<quint64(KeyedArchiveBuilder&)>;

// The form the decoders give a decoded image substitute: its MIME type and its index.
QVariantHash image(const QString& mime, qint64 index) { return {{"mime", mime}, {"index", index}}; }

// Runs the link metadata decoder on the object that `build` makes.
struct Decoded {
    // The decoder's return value.
    bool result = false;
    // The hash the decoder filled in.
    QVariantHash balloon;
    // The record's "balloon" entry, or an invalid QVariant when the decoder left the record alone.
    QVariant recordBalloon;
};
// Each call uses a new builder, reader and record, so no state carries from one case to the next.
// The builder outlives the decoder call, which keeps the nodes it hands out valid.
Decoded decodeMetadata(const Build& build) {
    KeyedArchiveBuilder a;
    const quint64 metadata = build(a);
    SMSMessageManager reader;
    auto record = std::make_shared<TMessageRecord>();
    Decoded d;
    d.result =
        reader.ParseMessageRecord_balloon_LPLinkMetadata(record, a.node(metadata), a.objects(), d.balloon);
    d.recordBalloon = record->GetAdditionalInfo("balloon");
    return d;
}

TEST(LinkPreview, BareLinksTakeTheirHostAndKindFromWhatTheyHold) {
    struct Case {
        const char* name;
        Build build;
        bool result;
        QVariantHash expected;
    };
    const Case cases[] = {
        {"link with an image",
         [](KeyedArchiveBuilder& a) {
             return a.object("LPLinkMetadata", {{"URL", a.uid(a.url("https://www.example.com/page"))},
                                                {"image", a.uid(a.image("image/jpeg", 0))}});
         },
         true,
         {{"url", "https://www.example.com/page"},
          {"image", image("image/jpeg", 0)},
          {"host", "example.com"},
          {"type2", "onlyurl3"}}},
        {"link with an icon and an image",
         [](KeyedArchiveBuilder& a) {
             return a.object("LPLinkMetadata", {{"URL", a.uid(a.url("https://m.www.example.com/"))},
                                                {"icon", a.uid(a.image("image/png", 1))},
                                                {"image", a.uid(a.image("image/jpeg", 0))}});
         },
         true,
         {{"url", "https://m.www.example.com/"},
          {"icon", image("image/png", 1)},
          {"image", image("image/jpeg", 0)},
          {"host", "example.com"},
          {"type2", "onlyurl1"}}},
        {"link alone, with title and summary",
         [](KeyedArchiveBuilder& a) {
             // The empty summary is still copied, as "", so empty strings survive here.
             return a.object("LPLinkMetadata", {{"URL", a.uid(a.url("http://example.org"))},
                                                {"title", a.uid(a.string("Example"))},
                                                {"summary", a.uid(a.string(""))}});
         },
         true,
         {{"url", "http://example.org"},
          {"title", "Example"},
          {"summary", ""},
          {"host", "example.org"},
          {"type2", "onlyurl2"}}},
        {"an icon list, even an empty one, counts as an icon",
         [](KeyedArchiveBuilder& a) {
             // An empty icon list still gives onlyurl1, but no "icons" key is written.
             return a.object("LPLinkMetadata",
                             {{"URL", a.uid(a.url("https://example.net"))}, {"icons", a.uid(a.array({}))}});
         },
         true,
         {{"url", "https://example.net"}, {"host", "example.net"}, {"type2", "onlyurl1"}}},
        {"icon links are collected",
         [](KeyedArchiveBuilder& a) {
             // The middle icon has no URL and is skipped, so the expected list holds only the
             // first and third links, in order.
             const quint64 i1 =
                 a.object("LPIconMetadata", {{"URL", a.uid(a.url("https://example.net/1.png"))}});
             const quint64 i2 = a.object("LPIconMetadata", {});  // no link: left out
             const quint64 i3 =
                 a.object("LPIconMetadata", {{"URL", a.uid(a.url("https://example.net/3.png"))}});
             return a.object("LPLinkMetadata", {{"originalURL", a.uid(a.url("https://example.net"))},
                                                {"icons", a.uid(a.array({i1, i2, i3}))}});
         },
         true,
         {{"originalURL", "https://example.net"},
          {"icons", QStringList{"https://example.net/1.png", "https://example.net/3.png"}},
          {"host", "example.net"},
          {"type2", "onlyurl1"}}},
        {"an address without host takes the original's",
         [](KeyedArchiveBuilder& a) {
             return a.object("LPLinkMetadata", {{"URL", a.uid(a.url("not a link"))},
                                                {"originalURL", a.uid(a.url("http://www.foo.org/x"))}});
         },
         true,
         {{"url", "not a link"},
          {"originalURL", "http://www.foo.org/x"},
          {"host", "foo.org"},
          {"type2", "onlyurl2"}}},
        {"neither link nor specialisation",
         [](KeyedArchiveBuilder& a) {
             // With no link, the decoder returns false, yet the title is still copied into the
             // hash.
             return a.object("LPLinkMetadata", {{"title", a.uid(a.string("T"))}});
         },
         false,
         {{"title", "T"}}},
        {"a link of the wrong class does not count",
         [](KeyedArchiveBuilder& a) {
             // A "URL" that is a plain string instead of an NSURL makes the decoder return false
             // and leaves the hash empty.
             return a.object("LPLinkMetadata", {{"URL", a.uid(a.string("https://x"))}});
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeMetadata(c.build);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.balloon, c.expected);
        EXPECT_FALSE(d.recordBalloon.isValid());  // bare links leave the record alone
    }
}

TEST(LinkPreview, SpecialisationsNameTheKindAndCopyTheirFields) {
    // Wraps the inner object under the given key, beside a fixed URL, so every expected hash below
    // also gets that "url".
    auto withSpecialization = [](const char* key, const Build& inner) -> Build {
        return [=](KeyedArchiveBuilder& a) {
            const quint64 s = inner(a);
            return a.object("LPLinkMetadata",
                            {{"URL", a.uid(a.url("https://www.example.com"))}, {key, a.uid(s)}});
        };
    };
    struct Case {
        const char* name;
        Build build;
        bool result;
        QVariantHash expected;  // besides "url"
    };
    const Case cases[] = {
        {"song",
         withSpecialization("specialization",
                            [](KeyedArchiveBuilder& a) {
                                return a.object("LPiTunesMediaSongMetadata",
                                                {{"name", a.uid(a.string("Song"))},
                                                 {"artist", a.uid(a.string("Band"))},
                                                 {"album", a.uid(a.string(""))},
                                                 {"artwork", a.uid(a.image("image/jpeg", 2))}});
                            }),
         true,
         {{"type2", "LPiTunesMediaSongMetadata"},
          {"name", "Song"},
          {"artist", "Band"},
          {"album", ""},
          {"artwork", image("image/jpeg", 2)}}},
        {"app whose screenshots hold one reference that does not decode",
         withSpecialization("specialization",
                            [](KeyedArchiveBuilder& a) {
                                // The string in the middle does not decode as an image and is
                                // dropped; the two images stay in order.
                                const quint64 shots = a.array(
                                    {a.image("image/png", 1), a.string("broken"), a.image("image/png", 2)});
                                return a.object("LPiTunesMediaSoftwareMetadata",
                                                {{"name", a.uid(a.string("App"))},
                                                 {"icon", a.uid(a.image("image/png", 0))},
                                                 {"screenshots", a.uid(shots)}});
                            }),
         true,
         {{"type2", "LPiTunesMediaSoftwareMetadata"},
          {"name", "App"},
          {"icon", image("image/png", 0)},
          {"screenshots", QVariantList{image("image/png", 1), image("image/png", 2)}}}},
        {"unknown first specialisation: no host",
         withSpecialization("specialization",
                            [](KeyedArchiveBuilder& a) { return a.object("LPSomethingNewMetadata", {}); }),
         true,
         {{"type2", "onlyurl1"}}},
        {"shared object holding an album",
         withSpecialization("specialization2",
                            [](KeyedArchiveBuilder& a) {
                                const quint64 album =
                                    a.object("LPiTunesMediaAlbumMetadata",
                                             {{"name", a.uid(a.string("LP"))},
                                              {"artist", a.uid(a.string("Who"))},
                                              {"artwork", a.uid(a.image("image/jpeg", 0))}});
                                // The album sits inside a shared object, and the kind reported is
                                // the album's class, not the wrapper's.
                                return a.object("LPSharedObjectMetadata", {{"specialization", a.uid(album)}});
                            }),
         true,
         {{"type2", "LPiTunesMediaAlbumMetadata"},
          {"name", "LP"},
          {"artist", "Who"},
          {"artwork", image("image/jpeg", 0)}}},
        {"stocks",
         withSpecialization("specialization2",
                            [](KeyedArchiveBuilder& a) { return a.object("LPStocksMetadata", {}); }),
         true,
         {}},
        {"photo moment",
         withSpecialization("specialization2",
                            [](KeyedArchiveBuilder& a) {
                                // The zero videoCount is absent from the expected hash.
                                // expirationDate moves from the 2001 epoch to Unix time: 700000000
                                // + 978307200 = 1678307200.
                                return a.object("LPApplePhotosMomentMetadata",
                                                {{"title", a.uid(a.string("Trip"))},
                                                 {"photoCount", plist_new_uint(12)},
                                                 {"videoCount", plist_new_uint(0)},
                                                 {"expirationDate", a.uid(a.date(700000000.0))},
                                                 {"keyPhoto", a.uid(a.image("image/jpeg", 1))}});
                            }),
         true,
         {{"type2", "LPApplePhotosMomentMetadata"},
          {"title", "Trip"},
          {"photoCount", qint64(12)},
          {"expirationDate", qint64(700000000 + 978307200)},
          {"keyPhoto", image("image/jpeg", 1)}}},
        {"map",
         withSpecialization("specialization2",
                            [](KeyedArchiveBuilder& a) {
                                // Here the empty address is dropped, unlike the empty summary and
                                // album kept in the other cases.
                                return a.object("LPMapMetadata", {{"name", a.uid(a.string("Harbour"))},
                                                                  {"address", a.uid(a.string(""))},
                                                                  {"image", a.uid(a.image("image/png", 0))}});
                            }),
         true,
         {{"type2", "LPMapMetadata"}, {"name", "Harbour"}, {"image", image("image/png", 0)}}},
        {"unknown second specialisation",
         withSpecialization("specialization2",
                            [](KeyedArchiveBuilder& a) { return a.object("LPSomethingElse", {}); }),
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeMetadata(c.build);
        EXPECT_EQ(d.result, c.result);
        // The expected hash is copied so that the shared "url" entry can be added.
        QVariantHash expected = c.expected;
        expected.insert("url", "https://www.example.com");
        EXPECT_EQ(d.balloon, expected);
        // A specialisation that is understood also files the description on the record.
        if (c.result)
            EXPECT_EQ(d.recordBalloon.toHash(), expected);
        else
            EXPECT_FALSE(d.recordBalloon.isValid());
    }
}

// Both wrappers decode only when they point at LPLinkMetadata. Icon metadata inside a wrapper, or
// a reference past the end of the table, makes them return false.
TEST(LinkPreview, WrappersNeedLinkMetadataInside) {
    KeyedArchiveBuilder a;
    const quint64 metadata = a.object("LPLinkMetadata", {{"URL", a.uid(a.url("https://example.com"))}});
    const quint64 other = a.object("LPIconMetadata", {});
    const quint64 wrapper = a.object("LPSharingMetadataWrapper", {{"metadata", a.uid(metadata)}});
    const quint64 emptyWrapper = a.object("LPSharingMetadataWrapper", {{"metadata", a.uid(other)}});
    const quint64 richLink = a.object("RichLink", {{"richLinkMetadata", a.uid(metadata)}});
    // UID 999 lies past the end of "$objects", so it resolves to nothing.
    const quint64 badRichLink = a.object("RichLink", {{"richLinkMetadata", a.uid(999)}});

    SMSMessageManager reader;
    auto record = std::make_shared<TMessageRecord>();
    QVariantHash b;
    EXPECT_TRUE(
        reader.ParseMessageRecord_balloon_LPSharingMetadataWrapper(record, a.node(wrapper), a.objects(), b));
    // The host comes from the wrapped metadata's URL.
    EXPECT_EQ(b.value("host").toString(), "example.com");
    b.clear();
    EXPECT_FALSE(reader.ParseMessageRecord_balloon_LPSharingMetadataWrapper(record, a.node(emptyWrapper),
                                                                            a.objects(), b));
    EXPECT_TRUE(reader.ParseMessageRecord_balloon_RichLink(record, a.node(richLink), a.objects(), b));
    b.clear();
    EXPECT_FALSE(reader.ParseMessageRecord_balloon_RichLink(record, a.node(badRichLink), a.objects(), b));
    // The failed RichLink call leaves the hash that was cleared before it empty.
    EXPECT_TRUE(b.isEmpty());
}

}  // namespace
