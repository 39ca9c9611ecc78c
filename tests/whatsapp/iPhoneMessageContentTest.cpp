/*
 * Checks how the iOS WhatsApp reader turns stored rows into displayed message content: group and
 * system event texts, reaction counts from receipt blobs, media item fields, quoted-reply metadata
 * in protobuf and keyed-archive form, and media rows read from a chat database. Two set-ups are
 * used. GroupReader fills a reader in memory with one group chat and an owner id, so parse methods
 * can be called directly on hand-made records. iPhoneWhatsappFixture writes a real chat database
 * that the reader then reads end to end. Protobuf messages go through bytesOf before they reach
 * the reader or are stored as blobs.
 */
#include "WhatsappMediaMetadata.pb.h"
#include "WhatsappReceiptInfo.pb.h"
#include "WhatsappTestSupport.h"
#include "iPhoneWhatsappFixture.h"

#include "model/PropertyList.h"
#include "model/getSqliteRecords.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace WhatsappTestSupport;

namespace {

// Two chat members, the device owner and a group; the group JID is put in the address book as
// "Hikers", the name the archive test expects in its reply caption.
const QString kAlice = QStringLiteral("15550001@s.whatsapp.net");
const QString kBob = QStringLiteral("15550002@s.whatsapp.net");
const QString kOwner = QStringLiteral("15559999@s.whatsapp.net");
const QString kGroup = QStringLiteral("120363-1600000000@g.us");

// The expected texts show these full names, so a sender's JID is turned into a name through this
// account's person record.
TMessageAccountRecordPtr person(const QString& jid, const QString& fullName) {
    auto account = std::make_shared<TMessageAccountRecord>();
    account->setKey(jid);
    auto p = std::make_shared<TMessagePersonRecord>();
    p->setFullName(fullName);
    account->setABPersonRecord(p);
    return account;
}

// A reader with one group chat "1" of Alice and Bob, and the owner registered.
struct GroupReader {
    // Chat "1" holds Alice and Bob, so their JIDs resolve to full names; AddMyID returns the
    // owner's index, which message() stamps on every record. The group JID is added with a null
    // first argument, only as an address-book name.
    GroupReader() {
        reader.setMessageSource(MessageSourceCode::iOSWhatsApp);
        auto chat = std::make_shared<TMessageIndexRecord>();
        chat->setKey("1");
        chat->setIndexType(2);
        chat->AddAccountRecord(person(kAlice, "Alice Adams"));
        chat->AddAccountRecord(person(kBob, "Bob Brown"));
        reader.GetMessageIndexList(0).insert("1", chat);
        owner = reader.AddMyID(kOwner);
        reader.AddToAddressBookContactDictionary(nullptr, person(kGroup, "Hikers"));
    }
    // Every record is in chat "1" and sent by Bob, which is why Bob Brown appears in most expected
    // texts. A rawType of 0 leaves "MessageType" unset, so such a record takes the path with no
    // raw type.
    TMessageRecord message(qint32 rawType = 0, quint64 type = MessageTypeCode::Text) const {
        TMessageRecord record;
        record.setMessageIndexRecordKey("1");
        record.setMessageAccountRecordKey(kBob);
        record.setMyIDIndex(owner);
        record.setMessageType(type);
        if (rawType > 0) record.SetAdditionalInfo("MessageType", rawType);
        return record;
    }
    WhatsappMessageManager reader;
    // Stays -1 only until the constructor stores the owner's index.
    qint64 owner = -1;
};

// The byte count is passed explicitly, so zero bytes inside the serialized message are kept.
QByteArray bytesOf(const google::protobuf::MessageLite& message) {
    const std::string data = message.SerializeAsString();
    return QByteArray(data.data(), qsizetype(data.size()));
}

}  // namespace

// Each case sets a raw type and group event on a record from Bob, with its text and a fixed time
// of 10:15 UTC, then parses it. The cases show the rules: an unknown event (6/99, 10/7) or no raw
// type keeps the stored text. For event 6/2 a member JID in the text names who added the sender,
// while an unknown JID gives only "was added". For event 12, a JSON "subject" or plain text
// becomes the group name, JSON without a subject gives an empty name, and empty text gives
// "created this group".
TEST(iPhoneWhatsappSystemTexts, EventsCallsAndNotices) {
    GroupReader group;
    const QString security = QStringLiteral("https://www.whatsapp.com/security?lg=en&lc=CN&eea=0");
    struct {
        qint32 rawType;
        qint32 event;
        QString in;
        QString out;
        QString url;
    } cases[] = {
        {6, 1, "New Name", "Bob Brown changed the group name to \"New Name\"", ""},
        {6, 2, kAlice, "Alice Adams added Bob Brown to this list", ""},
        {6, 2, "15550077@s.whatsapp.net", "Bob Brown was added", ""},
        {6, 3, "", "Bob Brown Left", ""},
        {6, 4, "", "Bob Brown changed this group's icon", ""},
        {6, 8, "5", "You Created a broadcast list with 5 receipients", ""},
        {6, 9, "kept", "kept", ""},
        {6, 11, "", "You're nolonger an admin", ""},
        {6, 12, "{\"subject\":\"Trip\"}", "Bob Brown created group \"Trip\"", ""},
        {6, 12, "Trip plans", "Bob Brown created group \"Trip plans\"", ""},
        {6, 12, "{\"other\":\"x\"}", "Bob Brown created group \"\"", ""},
        {6, 12, "{\"subject\":\"Caf\u00e9\"}", "Bob Brown created group \"{\"subject\":\"Caf\u00e9\"}\"", ""},
        {6, 12, "", "Bob Brown created this group", ""},
        {6, 20, "",
         "\U0001F509 Bob Brown changed this group's settings to allow only admins to send messages to "
         "this group",
         ""},
        {6, 99, "as stored", "as stored", ""},
        {10, 1, "", "  Missed voice call at 10:15", ""},
        {10, 2, "",
         "\U0001F512 Messages and calls are end-to-end encrypted. No one outside of this chat, not even "
         "WhatsApp, "
         "can read or listen to them. Tap for more info.",
         security},
        {10, 3, "", "Your security code with Bob Brown changed.\r\nTap to learn more.", ""},
        {10, 4, "", "  Missed video call at 10:15", ""},
        {10, 26, "", "This chat is with a business account. Tap to learn more.", ""},
        {10, 56, "", "Bob Brown is a contact.", ""},
        {10, 7, "as stored", "as stored", ""},
        {12, 3, "", "Waiting for this message. This may take a while.", ""},
        {0, 3, "plain", "plain", ""},
    };
    // Each record is built fresh, so no case sees values left by another.
    for (const auto& c : cases) {
        // Labels any failure with raw type, event and input text.
        SCOPED_TRACE(QStringLiteral("%1/%2 %3").arg(c.rawType).arg(c.event).arg(c.in).toStdString());
        TMessageRecord record = group.message(c.rawType);
        if (c.event > 0) record.SetAdditionalInfo("GroupEventType", c.event);
        record.setMSG(c.in);
        // The missed-call cases expect this time to show as 10:15.
        record.setUnixTime(QDateTime::fromString("2023-05-01T10:15:00Z", Qt::ISODate).toSecsSinceEpoch());
        group.reader.ParseMessageTypeContent_iOS(record);
        EXPECT_EQ(record.MSG(), c.out);
        EXPECT_EQ(record.URL(), c.url);
        // Only raw type 12 changes the type, to AttachmentMissing; every other case stays Text.
        EXPECT_EQ(record.MessageType(),
                  c.rawType == 12 ? MessageTypeCode::AttachmentMissing : MessageTypeCode::Text);
    }
    // The subject lookup gives empty text for empty input, for JSON that is not an object and for
    // a subject that is not a string.
    EXPECT_EQ(WhatsappMessageManager::ParseMessageTypeContent_iOS_GetValueFromMSG("", "subject"), "");
    EXPECT_EQ(WhatsappMessageManager::ParseMessageTypeContent_iOS_GetValueFromMSG("[1]", "subject"), "");
    EXPECT_EQ(
        WhatsappMessageManager::ParseMessageTypeContent_iOS_GetValueFromMSG("{\"subject\":3}", "subject"),
        "");
}

// Receipt blobs in ZWAMESSAGEINFO become per-message reaction counts. Message 1 has both a single
// reaction (u7.u2) and a list entry, and only the single one is counted. Message 2 counts the list
// by emoji, two and one, and skips the entry with no u3. The same one-reaction content gives
// nothing at 32 bytes but is counted at 33. Rows for message 0, and for 5 and 6 that hold a
// property list and 0xff bytes with no inserted message, add no key, so exactly three keys remain.
TEST(iPhoneWhatsappReceipts, ReactionsFromReceiptBlobs) {
    iPhoneWhatsappFixture fixture;
    ASSERT_TRUE(fixture.ok);
    // A blob of exactly `size` bytes: the padding field fills it up.
    const auto sized = [](ZWAMESSAGEINFOZRECEIPTINFO info, int size) {
        // The padding is emptied first so that base is the size of the rest; size - base padding
        // bytes then bring the blob to the target, which the ASSERTs check for 32 and 33.
        info.set_u10("");
        const int base = int(info.ByteSizeLong());
        info.set_u10(std::string(size_t(size - base), 'p'));
        return bytesOf(info);
    };
    ZWAMESSAGEINFOZRECEIPTINFO single;
    single.mutable_u7()->mutable_u2()->set_u2("\U0001F44D");
    single.mutable_u7()->add_u1()->set_u3("\u2764");
    ZWAMESSAGEINFOZRECEIPTINFO list;
    for (const char* r : {"\U0001F602", "\U0001F602", "\U0001F62E"}) list.mutable_u7()->add_u1()->set_u3(r);
    list.mutable_u7()->add_u1()->set_u1("no reaction");
    ZWAMESSAGEINFOZRECEIPTINFO one;
    one.mutable_u7()->add_u1()->set_u3("\U0001F525");
    const QByteArray at32 = sized(one, 32);
    const QByteArray at33 = sized(one, 33);
    ASSERT_EQ(at32.size(), 32);
    ASSERT_EQ(at33.size(), 33);
    // A binary property list, not a protobuf, used as one of the blobs that must yield no
    // reactions.
    const QByteArray plist = PropertyList::toBinary(QVariantMap{{"u7", QString(40, QLatin1Char('x'))}});

    // Session 1 with Alice and four received messages, 1 to 4, for the receipt rows to point at.
    ASSERT_TRUE(fixture.chat({"INSERT INTO ZWACHATSESSION VALUES (1, 0, '" + kAlice + "', 'A')",
                              iPhoneWhatsappFixture::insertMessage(1, 1, false, 0, "a", kAlice, kOwner),
                              iPhoneWhatsappFixture::insertMessage(2, 1, false, 0, "b", kAlice, kOwner),
                              iPhoneWhatsappFixture::insertMessage(3, 1, false, 0, "c", kAlice, kOwner),
                              iPhoneWhatsappFixture::insertMessage(4, 1, false, 0, "d", kAlice, kOwner)}));
    // Blobs need bound parameters, which the fixture's SQL-text statements cannot carry, so the
    // file is opened directly here.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(fixture.chatPath.toUtf8().constData(), &db), SQLITE_OK);
    const auto insert = [&](int message, const QByteArray& blob) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO ZWAMESSAGEINFO (ZMESSAGE, ZRECEIPTINFO) VALUES (?, ?)", -1,
                           &statement, nullptr);
        sqlite3_bind_int(statement, 1, message);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since several blobs are temporaries that
        // die after the call.
        sqlite3_bind_blob(statement, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    };
    insert(1, sized(single, 60));
    insert(2, sized(list, 80));
    insert(3, at32);
    insert(4, at33);
    insert(0, sized(single, 60));  // no message: skipped
    insert(5, plist);
    insert(6, QByteArray(40, '\xff'));
    // Closed before the reader opens the same file.
    sqlite3_close(db);

    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    const auto* reactions = reader->MessageReactionsTDictionary();
    ASSERT_TRUE(reactions);
    EXPECT_EQ(reactions->keys().size(), 3);
    EXPECT_EQ(reactions->value("1"), (WhatsappMessageManager::TReactionCounts{{"\U0001F44D", 1}}));
    EXPECT_EQ(reactions->value("2"),
              (WhatsappMessageManager::TReactionCounts{{"\U0001F602", 2}, {"\U0001F62E", 1}}));
    EXPECT_FALSE(reactions->contains("3"));
    EXPECT_EQ(reactions->value("4"), (WhatsappMessageManager::TReactionCounts{{"\U0001F525", 1}}));
    // Message 2 of session 1, keyed "1-2-0", carries its counts as a "MessageReaction" map;
    // message 3, which got no counts, has no such entry.
    const auto second = reader->GetMessageRecordList(0).value("1-2-0");
    ASSERT_TRUE(second);
    const QVariantMap shown = second->GetAdditionalInfo("MessageReaction").toMap();
    EXPECT_EQ(shown.value("\U0001F602").toLongLong(), 2);
    EXPECT_FALSE(
        reader->GetMessageRecordList(0).value("1-3-0")->GetAdditionalInfo("MessageReaction").isValid());
}

// A media row fills the message by its type. A title becomes the text of an image but not of a
// text message. In a vCard name the separator becomes CRLF, so "Ann" and "Lee" end up on two
// lines, and the vCard string is kept. A location gets a map URL with six decimals only when
// neither coordinate is zero. A file size is shown in whole units: 1023 stays in bytes, while
// 1024, 1048576 and 1073741824 give 1 KB, 1 MB and 1 GB, and 0 gives empty text. The MIME type
// keeps only "pdf".
TEST(iPhoneWhatsappMedia, MediaRowsApplyToTheirMessages) {
    GroupReader group;
    TWhatsappMediaItemRecord media;
    media.ZTITLE = "caption";
    TMessageRecord image = group.message(1, MessageTypeCode::Image);
    group.reader.ParseMessageMediaItem_iOS(image, media);
    EXPECT_EQ(image.MSG(), "caption");
    TMessageRecord text = group.message(0, MessageTypeCode::Text);
    group.reader.ParseMessageMediaItem_iOS(text, media);
    EXPECT_EQ(text.MSG(), "");

    TWhatsappMediaItemRecord card;
    card.ZVCARDNAME = "Ann_$!<Name-Separator>!$_Lee";
    card.ZVCARDSTRING = "BEGIN:VCARD";
    TMessageRecord contact = group.message(4, MessageTypeCode::ContactCard);
    group.reader.ParseMessageMediaItem_iOS(contact, card);
    EXPECT_EQ(contact.MSG(), "Ann\r\nLee");
    EXPECT_EQ(contact.GetAdditionalInfo("ZVCARDSTRING").toString(), "BEGIN:VCARD");

    // The first two places each have one zero coordinate and expect no URL.
    for (const auto& [latitude, longitude, url] :
         {std::tuple{0.0, 2.5, ""}, std::tuple{1.5, 0.0, ""},
          std::tuple{48.5, 2.25, "http://maps.google.com/maps?z=12&t=m&q=loc:48.500000+2.250000"}}) {
        TWhatsappMediaItemRecord place;
        place.ZLATITUDE = latitude;
        place.ZLONGITUDE = longitude;
        TMessageRecord location = group.message(5, MessageTypeCode::Location);
        group.reader.ParseMessageMediaItem_iOS(location, place);
        EXPECT_EQ(location.URL(), QString::fromLatin1(url));
    }

    for (const auto& [size, shown] : {std::pair{qint64(1023), "1023 Bytes"}, std::pair{qint64(1024), "1 KB"},
                                      std::pair{qint64(1048576), "1 MB"},
                                      std::pair{qint64(1073741824), "1 GB"}, std::pair{qint64(0), ""}}) {
        TWhatsappMediaItemRecord document;
        document.ZTITLE = "report.pdf";
        document.ZVCARDSTRING = "application/pdf";
        document.ZFILESIZE = size;
        TMessageRecord file = group.message(8, MessageTypeCode::File);
        group.reader.ParseMessageMediaItem_iOS(file, document);
        EXPECT_EQ(file.GetAdditionalInfo("ZFILESIZE").toString(), QString::fromLatin1(shown));
        EXPECT_EQ(file.GetAdditionalInfo("MEDIANAME").toString(), "report.pdf");
        EXPECT_EQ(file.GetAdditionalInfo("ZVCARDSTRING").toString(), "pdf");
    }
}

// Each case fills one kind of quoted data and expects its reply-type code, caption and thumbnail.
// A location with only a media URL and a catalogue entry give no code, while field 26 shares the
// image code. Stanza id and sender JID are stored in every case, and audio also stores its
// duration.
TEST(iPhoneWhatsappMedia, QuotedMessagesOfEveryKind) {
    GroupReader group;
    struct Case {
        const char* name;
        std::function<void(ZQuotedMessageData&)> fill;
        QString code;
        QString caption;
        QByteArray thumb;
    };
    const Case cases[] = {
        {"text", [](ZQuotedMessageData& q) { q.set_u1("quoted words"); }, "<0a>", "quoted words", {}},
        {"image",
         [](ZQuotedMessageData& q) { q.mutable_u3()->set_notsure("look"), q.mutable_u3()->set_thumb("T3"); },
         "<1a>", "look", "T3"},
        {"image without caption", [](ZQuotedMessageData& q) { q.mutable_u3()->set_thumb("T3"); }, "<1a>", "",
         "T3"},
        {"card",
         [](ZQuotedMessageData& q) { q.mutable_u4()->set_u1("Ann"), q.mutable_u4()->set_thumb("T4"); },
         "<22>", "Ann", "T4"},
        {"location", [](ZQuotedMessageData& q) { q.mutable_u5()->set_latitude(1.5); }, "<2a>", "", {}},
        {"empty location", [](ZQuotedMessageData& q) { q.mutable_u5()->set_mediaurl("u"); }, "", "", {}},
        {"document",
         [](ZQuotedMessageData& q) {
             // The comma operator runs both setters in order, as in the other two-field cases.
             q.mutable_u7()->set_filename("a.pdf"), q.mutable_u7()->set_thumb("T7");
         },
         "<3a>", "a.pdf", "T7"},
        {"audio", [](ZQuotedMessageData& q) { q.mutable_u8()->set_movieduration(12); }, "<42>", "", {}},
        {"video",
         [](ZQuotedMessageData& q) { q.mutable_u9()->set_u7("clip"), q.mutable_u9()->set_thumb("T9"); },
         "<4a>", "clip", "T9"},
        {"field 18", [](ZQuotedMessageData& q) { q.mutable_u18()->set_u1(1); }, "<4c>", "", {}},
        {"field 26", [](ZQuotedMessageData& q) { q.mutable_u26()->set_mime("image/jpeg"); }, "<1a>", "", {}},
        {"field 66", [](ZQuotedMessageData& q) { q.mutable_u66()->set_thumb("T66"); }, "<4b>", "", "T66"},
        {"catalogue", [](ZQuotedMessageData& q) { q.mutable_catalog()->set_jid("shop"); }, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh ZMETADATA per case, so no quoted field leaks into the next case.
        ZMETADATA metadata;
        c.fill(*metadata.mutable_quotedmessagedata());
        metadata.set_stanzaid("QUOTED-ID");
        metadata.set_senderjidmaybe(kAlice.toStdString());
        TMessageRecord record = group.message();
        // The parse must report success for every kind, even the ones that yield no reply type.
        EXPECT_TRUE(group.reader.parseMessageMediaItem_iOS_ZMETADATAProtobuffer(record, bytesOf(metadata)));
        EXPECT_EQ(record.GetAdditionalInfo("Reply_Type").toString(), c.code);
        EXPECT_EQ(record.GetAdditionalInfo("Reply_Content_Caption").toString(), c.caption);
        EXPECT_EQ(record.GetAdditionalInfo("Reply_Content_ThumbData").toByteArray(), c.thumb);
        EXPECT_EQ(record.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_StanzaID").toString(), "QUOTED-ID");
        EXPECT_EQ(record.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_Jid").toString(), kAlice);
        if (QString::fromLatin1(c.name) == "audio") {
            EXPECT_EQ(record.GetAdditionalInfo("Reply_Content_MOVIEDURATION").toLongLong(), 12);
        }
    }
}

// apply puts the bytes into a media row's ZMETADATA and parses a fresh record of the given type.
// Metadata with no sender falls back to the owner's JID. The group-call count is 3, matching the
// three u5 entries rather than the flag value 1. A call part with only call type 0 stores none of
// the three call keys.
TEST(iPhoneWhatsappMedia, MetadataFormsCallsAndArchives) {
    GroupReader group;
    const auto apply = [&](const QByteArray& metadata, quint64 type = MessageTypeCode::Text) {
        TWhatsappMediaItemRecord media;
        media.ZMETADATA = metadata;
        TMessageRecord record = group.message(0, type);
        group.reader.ParseMessageMediaItem_iOS(record, media);
        return record;
    };
    // Five bytes are read as protobuf (a stanza id of three letters), never as an archive.
    const TMessageRecord shortOne =
        apply(QByteArray("\x2a\x03"
                         "abc",
                         5));
    EXPECT_EQ(shortOne.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_StanzaID").toString(), "abc");
    EXPECT_EQ(shortOne.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_Jid").toString(), kOwner);
    // Three 0xff bytes decode as neither form, so not even the owner's JID is set.
    EXPECT_FALSE(apply(QByteArray("\xff\xff\xff")).GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_Jid").isValid());

    ZMETADATA call;
    call.mutable_u87()->set_groupcall(1);
    call.mutable_u87()->mutable_u1()->set_calltype(1);
    call.mutable_u87()->mutable_u1()->set_duration(42);
    for (int i = 0; i < 3; ++i) call.mutable_u87()->mutable_u1()->add_u5()->set_u2(i);
    const TMessageRecord called = apply(bytesOf(call), MessageTypeCode::Event);
    EXPECT_EQ(called.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_CALL_GROUPCALL").toInt(), 3);
    EXPECT_EQ(called.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_CALL_CALLTYPE").toInt(), 1);
    EXPECT_EQ(called.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_CALL_DURATION").toLongLong(), 42);
    ZMETADATA voice;
    voice.mutable_u87()->mutable_u1()->set_calltype(0);
    const TMessageRecord plain = apply(bytesOf(voice), MessageTypeCode::Event);
    EXPECT_FALSE(plain.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_CALL_GROUPCALL").isValid());
    EXPECT_FALSE(plain.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_CALL_CALLTYPE").isValid());
    EXPECT_FALSE(plain.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_CALL_DURATION").isValid());

    // A keyed archive of a group message without quoted data names the group.
    const TMessageRecord grouped = apply(metadataArchive(
        "WAMediaItemMetadata", {{"remoteJID", kGroup}, {"stanzaID", "S1"}, {"senderJID", kBob}}));
    EXPECT_EQ(grouped.GetAdditionalInfo("Reply_Content_Caption").toString(), "Group\u00B7Hikers");
    EXPECT_EQ(grouped.GetAdditionalInfo("Reply_Type").toString(), "<01>");
    EXPECT_EQ(grouped.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_StanzaID").toString(), "S1");
    EXPECT_EQ(grouped.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_Jid").toString(), kBob);

    ZQuotedMessageData quoted;
    quoted.set_u1("earlier words");
    // The quoted data inside the archive is a serialized protobuf and is read like the protobuf
    // form. This archive has no sender, so the JID falls back to the owner. For a Link message,
    // matchedText becomes the URL and snippet becomes the subject.
    const TMessageRecord replied =
        apply(metadataArchive("WAMediaItemMetadata", {{"quotedMessageData", bytesOf(quoted)},
                                                      {"remoteJID", kGroup},
                                                      {"matchedText", "https://example.org"},
                                                      {"snippet", "Example"}}),
              MessageTypeCode::Link);
    EXPECT_EQ(replied.GetAdditionalInfo("Reply_Type").toString(), "<0a>");
    EXPECT_EQ(replied.GetAdditionalInfo("Reply_Content_Caption").toString(), "earlier words");
    EXPECT_EQ(replied.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_Jid").toString(), kOwner);
    EXPECT_EQ(replied.URL(), "https://example.org");
    EXPECT_EQ(replied.Subject(), "Example");

    // Another class is not decoded: only the owner is set.
    const TMessageRecord foreign =
        apply(metadataArchive("NSSomethingElse", {{"remoteJID", kGroup}, {"senderJID", kBob}}));
    EXPECT_FALSE(foreign.GetAdditionalInfo("Reply_Type").isValid());
    EXPECT_EQ(foreign.GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_Jid").toString(), kOwner);
}

// Media item 7 exists and message 1 points to it, while message 2 points to item 8, which has no
// row. The database is read twice, once per backup flag, each time by a new reader.
// BackupExtractStatus follows the flag as "1" or "0". A failed lookup returns false and leaves the
// pointer null. The generic attachment lookup exposes the same row by column name, and message 1
// takes the key "7" and the title as its text.
TEST(iPhoneWhatsappMedia, ChatDatabaseMediaRowsAndBackupState) {
    iPhoneWhatsappFixture fixture;
    ASSERT_TRUE(
        fixture.chat({"INSERT INTO ZWACHATSESSION VALUES (1, 0, '" + kAlice + "', 'A')",
                      "INSERT INTO ZWAMEDIAITEM VALUES (7, 0, 0, 'Media/a.jpg', 'https://m', 'sunset', '', "
                      "'', 'Media/a.thumb', "
                      "NULL, 2048)",
                      iPhoneWhatsappFixture::insertMessage(1, 1, false, 1, "", kAlice, kOwner, 0, 0, 7),
                      iPhoneWhatsappFixture::insertMessage(2, 1, false, 1, "", kAlice, kOwner, 0, 0, 8)}));
    for (const bool fromBackup : {false, true}) {
        auto reader = fixture.makeReader();
        reader->setFMessageDBPath(fixture.chatPath);
        ASSERT_TRUE(reader->readSMSDBiOS(1, 100, 1, fromBackup));
        TWhatsappMediaItemRecordPtr media;
        ASSERT_TRUE(reader->GetAttachmentRecord_iOS("7", media));
        EXPECT_EQ(media->ZMEDIALOCALPATH, "Media/a.jpg");
        EXPECT_EQ(media->ZFILESIZE, 2048);
        EXPECT_EQ(media->BackupExtractStatus, fromBackup ? "1" : "0");
        EXPECT_FALSE(reader->GetAttachmentRecord_iOS("8", media));
        EXPECT_FALSE(media);
        TAttachmentRecordPtr attachment;
        ASSERT_TRUE(reader->GetAttachmentRecord("7", attachment));
        EXPECT_EQ(attachment->value("ZMEDIALOCALPATH").toString(), "Media/a.jpg");
        const auto first = reader->GetMessageRecordList(0).value("1-1-0");
        EXPECT_EQ(first->AttachmentFullKey(), "7");
        EXPECT_EQ(first->MSG(), "sunset");
        EXPECT_EQ(reader->GetMessageRecordList(0).value("1-2-0")->AttachmentFullKey(), "");
    }
}
