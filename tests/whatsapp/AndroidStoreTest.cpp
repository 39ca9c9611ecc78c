/*
 * Checks how the Android store reader turns the fixture's tables into conversations, messages,
 * media, reactions, quotes, contacts and colours, and how it opens, reads and closes a store file.
 * The AndroidStore fixture reads the whole store once in SetUp, so each TEST_F only inspects an
 * already filled reader through message, info and conversation. The AndroidStoreFrame tests build
 * their own reader to watch progress, a missing path, a store kept in a log and the open handle.
 * The remaining tests call single methods on a bare WhatsappMessageManager with hand-made records
 * and no store behind them.
 */
#include "WhatsappStoreFixture.h"

#include "WhatsappTestSupport.h"

#include "conversation/ReaderViewHost.h"
#include "support/LogOnlyCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Google Test makes a new fixture object for each TEST_F, so each test gets its own store fixture
// and reader, and nothing one test changes reaches the next.
class AndroidStore : public ::testing::Test {
protected:
    // A fatal assertion in SetUp stops the test body from running, so the helpers below never work
    // on a reader that was not built or whose read failed.
    void SetUp() override {
        ASSERT_TRUE(fixture.ok);
        reader = fixture.makeReader();
        ASSERT_TRUE(fixture.read(*reader));
    }
    // Looks a record up by the store's message _id through the fixture; the result is null for a
    // dropped or unknown row, which the dropped-row checks rely on.
    TMessageRecordPtr message(int row) { return fixture.message(*reader, row); }
    // Gives an invalid QVariant both when the row has no record and when the record lacks the key,
    // so an isValid() check cannot tell these two cases apart.
    QVariant info(int row, const char* key) {
        const TMessageRecordPtr record = message(row);
        return record ? record->GetAdditionalInfo(QString::fromLatin1(key)) : QVariant();
    }
    // Conversations sit in the list for index 0, keyed by chat row id as text; value() gives a
    // null pointer for a key that is not listed, such as a hidden chat.
    TMessageIndexRecordPtr conversation(const char* key) {
        return reader->GetMessageIndexList(0).value(QString::fromLatin1(key));
    }

    WhatsappStoreFixture fixture;
    std::shared_ptr<WhatsappMessageManager> reader;
};

}  // namespace

// The progress range is the fixture's message rows plus 17, advanced in 17 fixed steps in section
// 2 with one setup; a store of 27 rows would give a maximum of 44.
TEST(AndroidStoreFrame, ProgressIsCountPlusSeventeenInSeventeenSteps) {
    WhatsappStoreFixture fixture;
    ASSERT_TRUE(fixture.ok);
    RecordingProgress progress;
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    EXPECT_EQ(progress.setups, 1);
    EXPECT_EQ(progress.section, 2u);
    EXPECT_EQ(progress.max, double(fixture.messageRows() + 17));
    EXPECT_EQ(progress.steps, 17.0);
}

// The first path names a Databases folder that does not exist, so the whole read fails; the second
// names a missing file directly, and opening it must fail without creating that file, as the
// exists check shows. Neither refusal may set up progress.
TEST(AndroidStoreFrame, MissingStoreAnswersNoAndCreatesNothing) {
    QTemporaryDir dir;
    RecordingProgress progress;
    WhatsappMessageManager reader;
    reader.setMessageSource(6);
    reader.setFMessageDBPath(dir.path() + QStringLiteral("/Databases/msgstore.db"));
    EXPECT_FALSE(reader.readSMSDBAndroid(2, 100, 1, {}, {}, {}));
    reader.setFMessageDBPath(dir.path() + QStringLiteral("/msgstore.db"));
    EXPECT_FALSE(reader.OpenDBMessage());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/msgstore.db")));
    EXPECT_EQ(progress.setups, 0);
}

// The copy holds the fixture with rows 1000 to 3999 added through its log and no index file; the
// read must find them and leave the folder exactly as it was.
TEST(AndroidStoreFrame, AStoreWithALogAndNoIndexIsReadAndLeftAsItWas) {
    WhatsappStoreFixture fixture;
    ASSERT_TRUE(fixture.ok);
    QTemporaryDir copy;
    // Enough rows in the log for the read to split the table over connections of its own.
    ASSERT_TRUE(LogOnlyCopy::make(
        fixture.storePath(), copy.path(),
        {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 3999) "
                        "INSERT INTO message (_id,chat_row_id,from_me,sender_jid_row_id,status,timestamp,"
                        "received_timestamp,message_type,text_data,starred,message_add_on_flags) "
                        "SELECT i,1,0,0,0,1700010000000 + i,NULL,0,'log ' || i,0,0 FROM n")}));
    // Two entries are expected in the copy's folder; comparing the same state after the close
    // catches a read that adds, removes or rewrites any file.
    const auto before = LogOnlyCopy::folderState(copy.path());
    ASSERT_EQ(before.size(), 2);
    RecordingProgress progress;
    auto reader = fixture.makeReader();
    reader->setFMessageDBPath(copy.filePath(QStringLiteral("msgstore.db")));
    ASSERT_TRUE(fixture.read(*reader));
    // Rows from the original store and from the start, middle and end of the added range must all
    // be present, which fails if any part of the split table is lost.
    for (const int id : {1, 1000, 2500, 3999}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(fixture.message(*reader, id));
    }
    // Asserted apart from the loop so that the dereference on the next line cannot run on a null
    // record.
    ASSERT_TRUE(fixture.message(*reader, 3999));
    EXPECT_EQ(fixture.message(*reader, 3999)->MSG(), "log 3999");
    // The folder is compared only after the reader has let go of the store.
    reader->CloseDBMessage();
    EXPECT_EQ(LogOnlyCopy::folderState(copy.path()), before);
}

// Opening succeeds only if the reader expands the leading tilde to the home folder; a second open
// must return the very same handle rather than a new one, and closing sets the handle back to
// null.
TEST(AndroidStoreFrame, OpensOnceAndExpandsTheTilde) {
    WhatsappStoreFixture fixture;
    ASSERT_TRUE(fixture.ok);
    const QString home = QDir::homePath();
    QTemporaryDir dir(home + QStringLiteral("/wa-test-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(fixture.storePath(), dir.path() + QStringLiteral("/m.db")));
    WhatsappMessageManager reader;
    // For a home of /h and a temporary folder /h/wa-test-ab12cd, mid(home.size()) leaves
    // /wa-test-ab12cd, so the path given is ~/wa-test-ab12cd/m.db.
    reader.setFMessageDBPath(QStringLiteral("~") + dir.path().mid(home.size()) + QStringLiteral("/m.db"));
    EXPECT_TRUE(reader.OpenDBMessage());
    sqlite3* first = reader.databaseMessage();
    EXPECT_TRUE(reader.OpenDBMessage());
    EXPECT_EQ(reader.databaseMessage(), first);
    reader.CloseDBMessage();
    EXPECT_EQ(reader.databaseMessage(), nullptr);
}

TEST_F(AndroidStore, ChatsGroupsAndHiddenChats) {
    const auto& conversations = reader->GetMessageIndexList(0);
    EXPECT_EQ(conversations.size(), 3);
    EXPECT_FALSE(conversations.contains(QStringLiteral("4")));  // hidden

    // Chat 1 is expected with index type 1 and the single account 0, and its first and last keys
    // follow the 1-<row>-0 form that message keys use.
    const auto alice = conversation("1");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->IndexType(), 1);
    EXPECT_EQ(alice->DisplayName(), QStringLiteral("Alice"));
    EXPECT_EQ(alice->MessageSource(), 5u);
    ASSERT_EQ(alice->MessageAccountRecordDictionary().size(), 1);
    EXPECT_EQ(alice->MessageAccountRecordDictionary().values()[0]->Key(), QStringLiteral("0"));
    EXPECT_EQ(alice->FirstMessageRecordKey(), QStringLiteral("1-1-0"));
    EXPECT_EQ(alice->LastMessageRecordKey(), QStringLiteral("1-3-0"));

    struct {
        const char* key;
        const char* name;
    } groups[] = {{"2", "Trip"}, {"3", "Alice,Bob,15550003"}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.key);
        const auto group = conversation(g.key);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->IndexType(), 2);
        EXPECT_EQ(group->DisplayName(), QString::fromUtf8(g.name));
        QStringList keys;
        for (const auto& member : group->MessageAccountRecordDictionary().values()) keys << member->Key();
        EXPECT_EQ(keys, QStringList({"1", "2", "3"}));  // the members' `jid` row ids
    }

    // The messenger's address book holds the contacts found through jid_map; Carol is none.
    EXPECT_EQ(reader->AddressBookContactTDictionary().keys().size(), 2);
    EXPECT_TRUE(reader->AddressBookContactTDictionary().contains(QStringLiteral("2")));
    EXPECT_FALSE(reader->AddressBookContactTDictionary().contains(QStringLiteral("3")));
    // JidDictionary maps a jid row id to that row's columns; row 4's raw_string column is checked
    // here.
    ASSERT_TRUE(reader->JidDictionary());
    EXPECT_EQ(reader->JidDictionary()->value(QStringLiteral("4")).value(QStringLiteral("raw_string")),
              QStringLiteral("120363000@g.us"));
}

// Each record's key is 1-<row>-0 and its ROWID the row itself; row 15 has no account key, and rows
// 3 and 15 have empty text.
TEST_F(AndroidStore, MessagesDirectionsTimesAndDropped) {
    struct Row {
        int id;
        quint64 direction;
        double time;
        double delivered;
        const char* msg;
        const char* account;
    } rows[] = {
        {1, 2, 1700000000, 0, "Hello there", "0"},
        {2, 1, 1700000100, 1700000105, "Hi 100% sure", "0"},
        {3, 2, 1700000200, 0, "", "0"},
        {4, 2, 1700000300, 0, "Bob here", "2"},
        {5, 2, 1700000400, 0, "Carol here", "3"},
        {15, 1, 1700001300, 0, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const TMessageRecordPtr record = message(r.id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->Key(), QStringLiteral("1-%1-0").arg(r.id));
        EXPECT_EQ(record->ROWID(), QString::number(r.id));
        EXPECT_EQ(record->Direction(), r.direction);
        EXPECT_EQ(record->UnixTime(), r.time);
        EXPECT_EQ(record->UnixTimeDelivered(), r.delivered);
        EXPECT_EQ(record->MSG(), QString::fromUtf8(r.msg));
        EXPECT_EQ(record->MyIDIndex(), 0);
        EXPECT_EQ(record->MessageAccountRecordKey(), QString::fromLatin1(r.account));
    }
    // Additional info is present only where the row gives it: row 2 has status and starred, row 1
    // has no status, type or sender, and row 4 names sender jid row 2.
    EXPECT_EQ(info(2, "MessageStatus").toInt(), 13);
    EXPECT_EQ(info(2, "Starred").toInt(), 1);
    EXPECT_FALSE(info(1, "MessageStatus").isValid());
    EXPECT_FALSE(info(1, "MessageType").isValid());
    EXPECT_FALSE(info(1, "FromJid").isValid());  // sender "0"
    EXPECT_EQ(info(4, "FromJid").toString(), QStringLiteral("2"));
    // Rows 21, 22 and 23 yield no record, and the list holds the 27 rows less those three.
    for (const int dropped : {21, 22, 23}) {
        EXPECT_FALSE(message(dropped)) << dropped;
    }
    EXPECT_EQ(reader->GetMessageRecordList(0).size(), 27 - 3);
}

// Expected type codes per row; row 19 shares its code with rows 7 and 15 but still keeps its raw
// type 66 in the MessageType info.
TEST_F(AndroidStore, TypeTableTemplatesCallsAndLocations) {
    struct {
        int id;
        quint64 type;
    } types[] = {{1, 2}, {3, 4}, {7, 512}, {13, 2}, {15, 512}, {16, 64}, {18, 128}, {19, 512}, {20, 1024}};
    for (const auto& t : types) {
        EXPECT_EQ(message(t.id)->MessageType(), t.type) << t.id;
    }
    EXPECT_EQ(info(19, "MessageType").toInt(), 66);

    // Row 13's text joins its parts with CRLF, and row 14 keeps only its footer text.
    EXPECT_EQ(message(13)->MSG(), QStringLiteral("Order 42\r\nThanks"));
    EXPECT_EQ(message(14)->MSG(), QStringLiteral("Only footer"));

    // Row 15 keeps its call type and duration in additional info, and CallLogIndexList entry 1
    // records message source 5 as text; entry 2 has no videocall field at all.
    EXPECT_EQ(info(15, "ZWAMEDIAITEM_ZMETADATA_CALL_CALLTYPE").toInt(), 1);
    EXPECT_EQ(info(15, "ZWAMEDIAITEM_ZMETADATA_CALL_DURATION").toInt(), 65);
    EXPECT_EQ(reader->CallLogIndexList()
                  .value(QStringLiteral("1"))
                  .value(QStringLiteral("messagesource"))
                  .toString(),
              QStringLiteral("5"));
    EXPECT_FALSE(reader->CallLogIndexList().value(QStringLiteral("2")).contains(QStringLiteral("videocall")));

    // A location row's latitude and longitude end up in the URL's q=loc: part.
    EXPECT_EQ(message(16)->URL(), QStringLiteral("http://maps.google.com/maps?z=12&t=m&q=loc:51.5+-0.12"));
    EXPECT_TRUE(message(17)->URL().isEmpty());  // 0, 0
}

// ActionType keeps the raw action code as text, while MSG holds the sentence built from it; row 27
// has no action and keeps its own text.
TEST_F(AndroidStore, SystemRows) {
    struct {
        int id;
        const char* action;
        const char* msg;
    } rows[] = {
        {7, "12", "Alice added 15550003"},  // Alice, not the member whose count key is 1
        {8, "11", "Alice created group \"Trip\""},
        {12, "11", "Alice created this group"},
        {9, "4", "Bob were added"},
        {10, "6", "15550003 changed this group's icon"},
        {11, "67",
         "🔒︎ Messages and calls are end-to-end encrypted. No one outside of this chat, not even "
         "WhatsApp, "
         "can read or listen to them. Tap for more info."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(info(r.id, "ActionType").toString(), QString::fromLatin1(r.action));
        EXPECT_EQ(message(r.id)->MSG(), QString::fromUtf8(r.msg));
    }
    EXPECT_EQ(message(11)->URL(), QStringLiteral("https://www.whatsapp.com/security?lg=en&lc=CN&eea=0"));
    EXPECT_FALSE(info(27, "ActionType").isValid());
    EXPECT_EQ(message(27)->MSG(), QStringLiteral("here system"));
}

TEST_F(AndroidStore, MediaReactionsAndQuotes) {
    // Row 3's media is keyed by its own row id; row 18 is a document whose MIME subtype goes to
    // ZVCARDSTRING and whose size text comes from fileSizeText.
    EXPECT_EQ(message(3)->AttachmentFullKey(), QStringLiteral("3"));
    EXPECT_EQ(info(3, "ZFILESIZE").toString(), QStringLiteral("1023 Bytes"));
    EXPECT_EQ(info(18, "ZFILESIZE").toString(), QStringLiteral("1 MB"));
    EXPECT_EQ(info(18, "ZVCARDSTRING").toString(), QStringLiteral("pdf"));
    EXPECT_EQ(info(18, "MEDIANAME").toString(), QStringLiteral("doc.pdf"));
    EXPECT_EQ(message(18)->MSG(), QString());                // no caption: not the row's text
    EXPECT_TRUE(message(4)->AttachmentFullKey().isEmpty());  // a text message takes no media
    QVariantHash media;
    // GetAttachmentRecord_Android fills the map with the media row's columns for row 18 and
    // answers false for row 1, which has no media.
    EXPECT_TRUE(reader->GetAttachmentRecord_Android(QStringLiteral("18"), media));
    EXPECT_EQ(media.value(QStringLiteral("file_path")).toString(),
              QStringLiteral("Media/WhatsApp Documents/doc.pdf"));
    EXPECT_FALSE(reader->GetAttachmentRecord_Android(QStringLiteral("1"), media));
    TAttachmentRecordPtr attachment;
    EXPECT_TRUE(reader->GetAttachmentRecord(QStringLiteral("3"), attachment));

    // Row 4 carries one reaction counted twice; row 5 has no reaction entry at all.
    const QVariantMap reactions = info(4, "MessageReaction").toMap();
    EXPECT_EQ(reactions.size(), 1);
    EXPECT_EQ(reactions.value(QStringLiteral("👍")).toInt(), 2);
    EXPECT_FALSE(info(5, "MessageReaction").isValid());

    // Row 6 quotes row 5's text and names its author's jid row 3; row 24 also carries the quoted
    // thumbnail's bytes, and row 26 has no quote.
    EXPECT_EQ(info(6, "Reply_Type").toString(), QStringLiteral("<0a>"));
    EXPECT_EQ(info(6, "Reply_Content_Caption").toString(), QStringLiteral("Carol here"));
    EXPECT_EQ(info(6, "ZWAMEDIAITEM_ZMETADATA_Jid").toString(), QStringLiteral("3"));
    EXPECT_EQ(info(24, "Reply_Type").toString(), QStringLiteral("<1a>"));
    EXPECT_EQ(info(24, "Reply_Content_Caption").toString(), QStringLiteral("Photo"));
    EXPECT_EQ(info(24, "Reply_Content_ThumbData").toByteArray(), QByteArray("\xFF\xD8\xFF", 3));
    EXPECT_EQ(info(25, "Reply_Type").toString(), QStringLiteral("<4a>"));
    EXPECT_EQ(info(25, "Reply_Content_Caption").toString(), QStringLiteral("Video"));
    EXPECT_FALSE(info(26, "Reply_Type").isValid());
}

TEST(AndroidStoreMedia, SizeEdgesAndTypes) {
    struct {
        qint64 length;
        const char* text;
    } sizes[] = {{1, "1 Bytes"},    {1023, "1023 Bytes"},    {1024, "1 KB"},       {1048575, "1023 KB"},
                 {1048576, "1 MB"}, {1073741823, "1023 MB"}, {1073741824, "1 GB"}, {5368709120LL, "5 GB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(WhatsappMessageManager::fileSizeText(s.length), QString::fromLatin1(s.text)) << s.length;

    // With no store behind it, a text/plain file of length 0 sets neither ZVCARDSTRING nor
    // ZFILESIZE, and its caption replaces the MSG set before the call.
    WhatsappMessageManager reader;
    TMessageRecord plain;
    plain.setMessageType(MessageTypeCode::File);
    plain.setMSG(QStringLiteral("text"));
    reader.ParseMessageMediaItem_Android(plain, {{QStringLiteral("mime_type"), QStringLiteral("text/plain")},
                                                 {QStringLiteral("file_length"), qint64(0)},
                                                 {QStringLiteral("media_caption"), QStringLiteral("cap")}});
    EXPECT_FALSE(plain.GetAdditionalInfo(QStringLiteral("ZVCARDSTRING")).isValid());
    EXPECT_FALSE(plain.GetAdditionalInfo(QStringLiteral("ZFILESIZE")).isValid());
    EXPECT_EQ(plain.MSG(), QStringLiteral("cap"));
}

TEST_F(AndroidStore, GroupMemberOutsideTheContactsIsNamedAndColoured) {
    // Six colours are listed, the first built from 8-bit components; a sender's colour follows the
    // sender's position among the group's members.
    const QList<QColor>& colours = reader->ContactColorsList();
    ASSERT_EQ(colours.size(), 6);
    EXPECT_EQ(colours[0], QColor::fromRgbF(178 / 255.0f, 50 / 255.0f, 3 / 255.0f));
    EXPECT_EQ(colours[0].red(), 178);

    struct {
        int id;
        const char* name;
        int colour;
    } senders[] = {{1, "Alice", 0}, {2, "Alice", 0}, {4, "Bob", 1}, {5, "15550003", 2}, {6, "Alice", 0}};
    for (const auto& s : senders) {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(reader->GetContactNames(*message(s.id), 0, 0), QString::fromUtf8(s.name));
        EXPECT_EQ(reader->GetContactColor(false, *message(s.id)), colours[s.colour]);
    }
    // The quoted author: by row id in the group, outside the contacts.
    EXPECT_EQ(reader->GetContactNameFromJID(*message(6), QStringLiteral("3"), 0, 20),
              QStringLiteral("15550003"));
    // With true the colour is taken for row 6's quoted author, member jid row 3, which gets the
    // third colour.
    EXPECT_EQ(reader->GetContactColor(true, *message(6)), colours[2]);
    // A row id no member has: the address book, then the number of its row.
    EXPECT_EQ(reader->GetContactNameFromJID(*message(1), QStringLiteral("2"), 0, 20), QStringLiteral("Bob"));
    EXPECT_EQ(reader->GetContactNameFromJID(*message(1), QStringLiteral("6"), 0, 20),
              QStringLiteral("15550006"));
    EXPECT_EQ(reader->GetContactNamesFrom(QStringLiteral("6"), 0, 0), QString());
    // The bubbles ask the same through the view's host: a number, never the row id.
    ReaderViewHost host;
    // The host passes calls for message source 5 to this reader and must return the same numbers.
    host.setReader(5, reader);
    EXPECT_EQ(host.GetContactNameFromJID(5, *message(6), QStringLiteral("3"), 0, 20), QStringLiteral("15550003"));
    EXPECT_EQ(host.GetContactNameFromJID(5, *message(1), QStringLiteral("6"), 0, 20), QStringLiteral("15550006"));
    // Sent in a group: the group's members.
    EXPECT_EQ(reader->GetContactNames(*message(24), 0, 0), QStringLiteral("Alice, Bob, 15550003"));
}

// Eight members against six colours: the member at position 7 gets colour 1 and the one at
// position 6 gets colour 0, so colours wrap by position modulo the list size; an empty account key
// also gets colour 1.
TEST(AndroidStoreNames, ColoursRepeatInAGroupLargerThanTheList) {
    WhatsappMessageManager reader;
    reader.setMessageSource(5);
    auto group = std::make_shared<TMessageIndexRecord>();
    group->setKey(QStringLiteral("9"));
    group->setIndexType(2);
    for (int i = 0; i < 8; ++i) {
        auto member = std::make_shared<TMessageAccountRecord>();
        member->setKey(QString::number(100 + i));
        group->AddAccountRecord(member);
    }
    reader.GetMessageIndexList(0).insert(group->Key(), group);
    TMessageRecord record;
    record.setDirection(2);
    record.setMessageIndexRecordKey(QStringLiteral("9"));
    record.setMessageAccountRecordKey(QStringLiteral("107"));
    EXPECT_EQ(reader.GetContactColor(false, record), reader.ContactColorsList()[1]);
    record.setMessageAccountRecordKey(QStringLiteral("106"));
    EXPECT_EQ(reader.GetContactColor(false, record), reader.ContactColorsList()[0]);
    record.setMessageAccountRecordKey(QString());
    EXPECT_EQ(reader.GetContactColor(false, record), reader.ContactColorsList()[1]);
    // The owner is "You" by the JID operation only.
    reader.AddMyID(QStringLiteral("me@s.whatsapp.net"));
    record.setMyIDIndex(0);
    EXPECT_EQ(reader.GetContactNameFromJID(record, QStringLiteral("me@s.whatsapp.net"), 0, 20),
              QStringLiteral("You"));
}
