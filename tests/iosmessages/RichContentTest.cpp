/*
 * Exercises two parts of SMSMessageManager's rich-content reading.
 * ParseMessageRecord_attributedBody takes text or an audio transcription from an attributed-string
 * blob built by TypedStreamWriter. ParseMessageRecord_balloon turns a bundle ID plus a
 * keyed-archive payload built by KeyedArchiveBuilder into a balloon record stored in message
 * record list 0. The BalloonTest fixture registers four attachments and one sent message before
 * each test; parse() passes that message, a list of attachment IDs and the sender to the reader,
 * and balloonRecord() fetches the single record produced. Tests that parse more than once clear
 * list 0 in between, since balloonRecord() yields null unless exactly one record is stored.
 */
#include "iosmessages/KeyedArchiveBuilder.h"
#include "iosmessages/SMSMessageManager.h"
#include "support/CrowdedPropertyList.h"
#include "support/TypedStreamWriter.h"

#include <gtest/gtest.h>

namespace {

using TypedStreamTest::attributedString;

TEST(RichContent, AttributedBodyGivesTheTextOrTheTranscription) {
    const QByteArray hello = attributedString("Hello", {{"__kIMMessagePartAttributeName", 0}});
    const QByteArray voice =
        attributedString("\xEF\xBF\xBC", {{"IMAudioTranscription", QStringLiteral("See you at six")}});
    // Carries only the part attribute, so it differs from voice solely in lacking
    // IMAudioTranscription.
    const QByteArray silentVoice = attributedString("\xEF\xBF\xBC", {{"__kIMMessagePartAttributeName", 0}});
    struct Case {
        const char* name;
        QString rowText;
        QByteArray body;
        qint64 isAudio;
        bool result;
        QString expectedText;
        QString expectedTranscription;  // empty: no entry
    };
    // Only an empty byte array makes the call return false; a truncated or non-archive body still
    // returns true but sets neither text nor transcription. Nonempty row text is never replaced by
    // the body's text.
    const Case cases[] = {
        {"no row text: the body's text", "", hello, 0, true, "Hello", ""},
        {"row text is kept", "From the row", hello, 0, true, "From the row", ""},
        {"voice message: transcription, text untouched", "", voice, 1, true, "", "See you at six"},
        {"voice message without transcription", "", silentVoice, 1, true, "", ""},
        {"damaged body changes nothing", "", hello.left(hello.size() - 3), 0, true, "", ""},
        {"not an archive at all", "", "garbage", 0, true, "", ""},
        {"no bytes", "", {}, 0, false, "", ""},
    };
    SMSMessageManager reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<TMessageRecord>();
        // Row text is set before parsing because the parser keeps it when it is nonempty.
        record->setMSG(c.rowText);
        EXPECT_EQ(reader.ParseMessageRecord_attributedBody(record, c.body, c.isAudio), c.result);
        EXPECT_EQ(record->MSG(), c.expectedText);
        EXPECT_EQ(record->GetAdditionalInfo("audiotranscription").toString(), c.expectedTranscription);
        // The entry must be absent, not merely empty: with no transcription the key is not stored
        // at all.
        EXPECT_EQ(record->GetAdditionalInfo("audiotranscription").isValid(),
                  !c.expectedTranscription.isEmpty());
    }
    // The madrid variant, given the same well-formed body, returns false and sets no text.
    auto record = std::make_shared<TMessageRecord>();
    EXPECT_FALSE(reader.ParseMessageRecord_madrid_attributedBody(record, hello));
    EXPECT_EQ(record->MSG(), "");
}

// Balloons of one sent message (ROWID 532) read in conversation-first mode, with four
// attachments known to the reader.
class BalloonTest : public ::testing::Test {
protected:
    void SetUp() override {
        reader_.setMessageReadModeVersion(1);
        // Attachments 11 to 14 are stored under their own IDs; AttachmentFullKey names one of the
        // IDs passed to parse(), so each test can tell which index was chosen.
        for (const char* id : {"11", "12", "13", "14"}) {
            auto entry = std::make_shared<TAttachmentRecord>();
            entry->insert("attachmentpath", QStringLiteral("~/a/%1.jpg").arg(QLatin1String(id)));
            entry->insert("mimetype", "image/jpeg");
            reader_.AttachmentDictionary().insert(QLatin1String(id), entry);
        }
        record_ = std::make_shared<TMessageRecord>();
        record_->setROWID("532");
        record_->setDirection(DirectionCode::Sent);
        sender_ = std::make_shared<TMessageAccountRecord>();
        sender_->addAddress("+15550100");
    }

    // attachments may be null, as for handwriting, in which case no attachment key is set.
    bool parse(const QString& bundleID, const QByteArray& payload, const QStringList* attachments) {
        return reader_.ParseMessageRecord_balloon(record_, bundleID, payload, attachments, sender_);
    }

    // The one balloon record stored, or null when there is not exactly one.
    TMessageRecordPtr balloonRecord() {
        // Balloons are stored in list 0; when it holds exactly one entry, that entry's value is
        // returned.
        const auto& list = reader_.GetMessageRecordList(0);
        return list.size() == 1 ? list.begin().value() : nullptr;
    }

    // A bare link's metadata under a RichLink, with an optional icon and image at the given
    // attachment indices.
    static QByteArray richLink(std::optional<quint64> iconIndex, std::optional<quint64> imageIndex) {
        // Each field value is a uid reference to an object the builder appends; the metadata is
        // built first so the RichLink root can refer to it.
        KeyedArchiveBuilder a;
        KeyedArchiveBuilder::Fields fields{{"URL", a.uid(a.url("https://www.example.com/a"))}};
        if (iconIndex) fields.append({"icon", a.uid(a.image("image/png", *iconIndex))});
        if (imageIndex) fields.append({"image", a.uid(a.image("image/jpeg", *imageIndex))});
        const quint64 metadata = a.object("LPLinkMetadata", fields);
        return a.finish(a.object("RichLink", {{"richLinkMetadata", a.uid(metadata)}}));
    }

    SMSMessageManager reader_;
    TMessageRecordPtr record_;
    TMessageAccountRecordPtr sender_;
};

TEST_F(BalloonTest, DigitalTouchAndHandwritingTakeTheFirstAttachment) {
    const QStringList two{"11", "12"};
    // Two attachments are given, and the first, "11", becomes the balloon's attachment.
    ASSERT_TRUE(parse("com.apple.DigitalTouchBalloonProvider", "TOUCH", &two));
    TMessageRecordPtr balloon = balloonRecord();
    ASSERT_TRUE(balloon);
    // The key carries the message's ROWID 532 and ends in the image index, 0 here.
    EXPECT_EQ(balloon->Key(), "1-532-3:0");
    EXPECT_EQ(balloon->AttachmentFullKey(), "11");
    EXPECT_EQ(balloon->MessageType(), MessageTypeCode::Event);
    const QVariantHash description = balloon->GetAdditionalInfo("balloon").toHash();
    EXPECT_EQ(description.value("type").toString(), "d");
    EXPECT_EQ(description.value("payloaddata").toByteArray(), "TOUCH");
    // The flag and the raw payload are set on the message record as well as on the balloon.
    EXPECT_TRUE(record_->GetAdditionalInfo("digitaltouchballoonprovider").toBool());
    EXPECT_EQ(record_->GetAdditionalInfo("digitaltouchballoonproviderdata").toByteArray(), "TOUCH");
    EXPECT_TRUE(balloon->GetAdditionalInfo("digitaltouchballoonprovider").toBool());

    // Emptied so balloonRecord() again sees exactly one record.
    reader_.GetMessageRecordList(0).clear();
    // With no attachment list the balloon keeps the same key but gets no attachment key, and its
    // type becomes h.
    ASSERT_TRUE(parse("com.apple.Handwriting.HandwritingProvider", "INK", nullptr));
    balloon = balloonRecord();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->Key(), "1-532-3:0");
    EXPECT_EQ(balloon->AttachmentFullKey(), "");
    EXPECT_EQ(balloon->GetAdditionalInfo("balloon").toHash().value("type").toString(), "h");
}

TEST_F(BalloonTest, LinkPreviewIconAndImageChooseTheAttachments) {
    const QStringList two{"11", "12"};
    struct Case {
        const char* name;
        QByteArray payload;
        QString key;
        QString attachmentFullKey;
        QString iconKey;
    };
    // Album metadata as a specialization; its artwork at index 0 picks the first attachment.
    auto album = [] {
        KeyedArchiveBuilder a;
        const quint64 albumMeta =
            a.object("LPiTunesMediaAlbumMetadata",
                     {{"name", a.uid(a.string("Blue"))}, {"artwork", a.uid(a.image("image/jpeg", 0))}});
        return a.finish(a.object("LPLinkMetadata", {{"URL", a.uid(a.url("https://music.example/x"))},
                                                    {"specialization", a.uid(albumMeta)}}));
    };
    // An app preview: its icon, and its screenshots of which the first is the image.
    auto app = [](quint64 iconIndex, quint64 screenshotIndex) {
        KeyedArchiveBuilder a;
        // The screenshot at screenshotIndex comes first in the array; the second entry, at index
        // 0, must not be chosen.
        const quint64 shots = a.array({a.image("image/png", screenshotIndex), a.image("image/png", 0)});
        const quint64 appMeta =
            a.object("LPiTunesMediaSoftwareMetadata",
                     {{"icon", a.uid(a.image("image/png", iconIndex))}, {"screenshots", a.uid(shots)}});
        return a.finish(a.object("LPLinkMetadata", {{"URL", a.uid(a.url("https://apps.example/x"))},
                                                    {"specialization", a.uid(appMeta)}}));
    };
    // With attachments {"11","12"}, index 0 maps to "11", index 1 to "12", and index 5 to nothing.
    // A bare link skips its image when it has an icon, and falls back to "11" when it has no
    // pictures. An app's out-of-range screenshot still puts its index 5 in the key with no
    // attachment set, whereas a bare link's out-of-range image leaves the key at :0.
    const Case cases[] = {
        {"icon at index 1, no image", richLink(1, std::nullopt), "1-532-3:0", "", "12"},
        {"album artwork at index 0", album(), "1-532-3:0", "11", ""},
        {"image index beyond the list", richLink(std::nullopt, 5), "1-532-3:0", "", ""},
        {"image index beyond the list with an icon", app(0, 5), "1-532-3:5", "", "11"},
        {"app icon and first screenshot", app(0, 1), "1-532-3:1", "12", "11"},
        {"a bare link with an icon takes no image", richLink(0, 1), "1-532-3:0", "", "11"},
        {"bare link without pictures", richLink(std::nullopt, std::nullopt), "1-532-3:0", "11", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader_.GetMessageRecordList(0).clear();
        ASSERT_TRUE(parse("com.apple.messages.URLBalloonProvider", c.payload, &two));
        const TMessageRecordPtr balloon = balloonRecord();
        ASSERT_TRUE(balloon);
        EXPECT_EQ(balloon->Key(), c.key);
        EXPECT_EQ(balloon->AttachmentFullKey(), c.attachmentFullKey);
        // The icon's attachment is kept apart from AttachmentFullKey; empty when no icon index
        // resolves.
        EXPECT_EQ(balloon->GetAdditionalInfo("BalloonIconAttachmentKey").toString(), c.iconKey);
        EXPECT_EQ(balloon->GetAdditionalInfo("balloon").toHash().value("type").toString(), "l");
    }
}

TEST_F(BalloonTest, ALinkWithoutBundleIdNeedsARichLinkRoot) {
    const QStringList none;
    // No bundle ID and no attachments: the RichLink root alone makes this a link balloon.
    ASSERT_TRUE(parse("", richLink(std::nullopt, std::nullopt), &none));
    const TMessageRecordPtr balloon = balloonRecord();
    ASSERT_TRUE(balloon);
    const QVariantHash description = balloon->GetAdditionalInfo("balloon").toHash();
    EXPECT_EQ(description.value("type").toString(), "l");
    EXPECT_EQ(description.value("url").toString(), "https://www.example.com/a");
    EXPECT_EQ(description.value("host").toString(), "example.com");

    KeyedArchiveBuilder a;
    const QByteArray bareMetadata =
        a.finish(a.object("LPLinkMetadata", {{"URL", a.uid(a.url("https://a.example"))}}));
    // Without the RichLink wrapper, the same kind of metadata is refused when no bundle ID names
    // it.
    EXPECT_FALSE(parse("", bareMetadata, &none));
}

TEST_F(BalloonTest, AnExtensionBalloonDescribesTheApp) {
    // The root is a plain dictionary, not an archived object: app name, icon bytes and a userInfo
    // dictionary.
    KeyedArchiveBuilder a;
    const quint64 userInfo = a.dictionary({{"caption", a.string("Your move")},
                                           {"subcaption", a.string("")},
                                           {"image-title", a.string("Board")}});
    const quint64 root =
        a.dictionary({{"an", a.string("Chess")}, {"ai", a.data("ICONBYTES")}, {"userInfo", userInfo}});
    const QStringList one{"13"};
    // The same builder writes one object tree first as binary and then as XML; both must read
    // alike.
    for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML property list" : "binary property list");
        reader_.GetMessageRecordList(0).clear();
        // The bundle ID starts with the extension plugin prefix and carries further
        // colon-separated parts.
        ASSERT_TRUE(
            parse("com.apple.messages.MSMessageExtensionBalloonPlugin:0000000000:com.example.chess.ext",
                  a.finish(root, xml), &one));
        const TMessageRecordPtr balloon = balloonRecord();
        ASSERT_TRUE(balloon);
        EXPECT_EQ(balloon->AttachmentFullKey(), "13");
        const QVariantHash description = balloon->GetAdditionalInfo("balloon").toHash();
        EXPECT_EQ(description.value("type").toString(), "m");
        EXPECT_EQ(description.value("an").toString(), "Chess");
        EXPECT_EQ(description.value("ai").toByteArray(), "ICONBYTES");
        EXPECT_EQ(description.value("caption").toString(), "Your move");
        EXPECT_EQ(description.value("image-title").toString(), "Board");
        // userInfo entries are lifted into the description, except the empty subcaption, which is
        // dropped.
        EXPECT_FALSE(description.contains("subcaption"));
        // The message record receives the identical description hash.
        EXPECT_EQ(record_->GetAdditionalInfo("balloon").toHash(), description);
    }
}

// Link previews listing many icons read whole, every icon counted, in either form of property
// list. libplist builds a binary list's arrays without an index: 150,000 icons, each naming an
// address stored after all of them. It reads an XML list's references as dictionaries, which
// are turned into references: 300,000 references to one icon.
TEST_F(BalloonTest, ALinkPreviewListingManyIconsReadsWhole) {
    // Builds an LPLinkMetadata whose icons array lists icons references: in XML they all point at
    // one icon object, in binary each is a distinct icon.
    const auto preview = [](int icons, bool xml) {
        KeyedArchiveBuilder a;
        QList<quint64> listed;
        if (xml) {
            const quint64 icon =
                a.object("LPIconMetadata", {{"URL", a.uid(a.url("https://www.example.com/i"))}});
            listed = QList<quint64>(icons, icon);
        } else {
            // "$null", the icons' class record, the icons, then the address's text, class, object.
            const quint64 url = quint64(icons) + 4;
            for (int i = 0; i < icons; ++i) listed.append(a.object("LPIconMetadata", {{"URL", a.uid(url)}}));
            // If the builder placed the address elsewhere, the icons would point at the wrong
            // object, so an empty payload is returned and the assertion below fails.
            if (a.url("https://www.example.com/i") != url) return QByteArray();
        }
        return a.finish(a.object("LPLinkMetadata", {{"URL", a.uid(a.url("https://www.example.com/a"))},
                                                    {"icons", a.uid(a.array(listed))}}),
                        xml);
    };
    const QStringList none;
    for (const auto& [xml, icons] : {std::pair{false, 150000}, std::pair{true, 300000}}) {
        SCOPED_TRACE(xml ? "XML property list" : "binary property list");
        const QByteArray payload = preview(icons, xml);
        ASSERT_FALSE(payload.isEmpty());
        reader_.GetMessageRecordList(0).clear();
        ASSERT_TRUE(parse("com.apple.messages.URLBalloonProvider", payload, &none));
        const TMessageRecordPtr balloon = balloonRecord();
        ASSERT_TRUE(balloon);
        const QVariantHash description = balloon->GetAdditionalInfo("balloon").toHash();
        EXPECT_EQ(description.value("type2").toString(), "onlyurl1");
        const QStringList urls = description.value("icons").toStringList();
        // Each listed icon yields one URL, duplicates included, so the count equals the number
        // listed.
        ASSERT_EQ(urls.size(), icons);
        EXPECT_EQ(urls.last(), "https://www.example.com/i");
    }
}

// A link preview's payload in XML holding, beside the archive, a dictionary of 150,000 distinct
// keys in one bucket of libplist's hash and one repeating a key 100,000 times behind a quoted
// '>': libplist's parser (and a copy of its tree key by key) would take many minutes. The link is
// drawn.
TEST_F(BalloonTest, ALinkPreviewWhoseKeysCrowdTheParserReadsWhole) {
    KeyedArchiveBuilder a;
    const quint64 metadata = a.object("LPLinkMetadata", {{"URL", a.uid(a.url("https://www.example.com/a"))}});
    QByteArray payload = a.finish(a.object("RichLink", {{"richLinkMetadata", a.uid(metadata)}}), true);
    // The extra dictionaries go right after the first "<dict>", 6 characters long, so they become
    // keys of the top-level dictionary beside the archive's own entries.
    const qsizetype top = payload.indexOf("<dict>");
    ASSERT_GT(top, 0);
    using CrowdedPropertyList::Kind;
    payload.insert(top + 6, "<key>crowded</key><dict>" +
                                CrowdedPropertyList::entries(Kind::OneBucket, 150000) +
                                "</dict><key>repeated</key><dict>" +
                                CrowdedPropertyList::entries(Kind::QuotedRepeats, 200000) + "</dict>");
    const QStringList none;
    // Despite the crowded keys, the payload parses and a link balloon is produced.
    ASSERT_TRUE(parse("com.apple.messages.URLBalloonProvider", payload, &none));
    const TMessageRecordPtr balloon = balloonRecord();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->GetAdditionalInfo("balloon").toHash().value("type2").toString(), "onlyurl2");
}

TEST_F(BalloonTest, PayloadsThatCannotBeReadGiveNoBalloon) {
    // One builder supplies several bad roots: a string, and an object of class NSString, which is
    // neither a link nor a dictionary.
    KeyedArchiveBuilder a;
    const quint64 text = a.string("not an object");
    const quint64 other = a.object("NSString", {});
    const QByteArray good = richLink(std::nullopt, std::nullopt);
    struct Case {
        const char* name;
        QString bundleID;
        QByteArray payload;
    };
    // Each case must fail before anything is stored: an unknown bundle, an empty or unreadable
    // payload, a root reference of 0 or out of range at 999, or a root of the wrong kind.
    const Case cases[] = {
        {"unknown bundle", "com.example.balloon", good},
        {"link without payload", "com.apple.messages.URLBalloonProvider", {}},
        {"no property list", "com.apple.messages.URLBalloonProvider", "definitely not a plist"},
        {"truncated binary list", "com.apple.messages.URLBalloonProvider", good.left(good.size() / 2)},
        {"root is the null reference", "com.apple.messages.URLBalloonProvider", a.finish(0)},
        {"root outside the objects", "com.apple.messages.URLBalloonProvider", a.finish(999)},
        {"root of another class", "com.apple.messages.URLBalloonProvider", a.finish(other)},
        {"root is no object", "com.apple.messages.URLBalloonProvider", a.finish(text)},
        {"extension without payload", "com.apple.messages.MSMessageExtensionBalloonPlugin:x", {}},
        {"extension root is no dictionary", "com.apple.messages.MSMessageExtensionBalloonPlugin:x",
         a.finish(other)},
    };
    const QStringList one{"11"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parse(c.bundleID, c.payload, &one));
        // A failed parse adds no record, so no clearing between cases is needed.
        EXPECT_TRUE(reader_.GetMessageRecordList(0).isEmpty());
    }
}

}  // namespace
