/*
 * Tests the reader of the iPhone messenger's databases against SQLite files that each test writes
 * itself. The files cover the newer and older contact books, group members, chats and their
 * messages, media metadata that nests or unfolds past a limit, missing files and tables, a
 * database whose rows sit in its write-ahead log, chat icons and the shared settings file. Each
 * test makes its own iPhoneWhatsappFixture, writes tables into its app folder with makeDatabase or
 * fixture.chat, points a reader from fixture.makeReader() at a path, and only then calls a read
 * method and checks the dictionaries it fills. No state is shared between tests.
 */
#include "WhatsappTestSupport.h"
#include "iPhoneWhatsappFixture.h"

#include "model/PropertyList.h"
#include "support/DeepPropertyList.h"
#include "support/LogOnlyCopy.h"
#include "support/UnfoldingPropertyList.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace WhatsappTestSupport;

namespace {

// Alice and Bob have rows in makeContactsV2's book; the stranger has none, so a name for it can
// only come from its chat or a group member record.
const QString kAlice = QStringLiteral("15550001@s.whatsapp.net");
const QString kBob = QStringLiteral("15550002@s.whatsapp.net");
const QString kStranger = QStringLiteral("15550009@s.whatsapp.net");
// Two owner JIDs, each the receiver of some received messages, so the reader has to register two
// separate owner indexes.
const QString kOwner = QStringLiteral("15559999@s.whatsapp.net");
const QString kOwner2 = QStringLiteral("15558888@s.whatsapp.net");
// A group JID, with the "@g.us" suffix in place of the one used for people.
const QString kGroup = QStringLiteral("120363-1600000000@g.us");

// Looks a message up in the Normal list by "1-<pk>-0", the key form the reader also uses for its
// message links; a dropped message gives a null pointer, because value() returns a default on a
// missing key.
TMessageRecordPtr live(WhatsappMessageManager& reader, int pk) {
    return reader.GetMessageRecordList(DBTypeMainCode::Normal).value(QStringLiteral("1-%1-0").arg(pk));
}

// Chats: 1 with Alice (known), 2 a group, 3 a broadcast list, 4 of type 3 (hidden), 5 with a
// stranger, 6 of an unknown session type with Bob.
QStringList chatRows() {
    using F = iPhoneWhatsappFixture;
    // Chat 4 and message 9 in it must vanish, as must message 13 of chat 77; that leaves 11 of the
    // 13 messages. The fourth column of ZWAGROUPMEMBER is the member's chat, so members 10, 11 and
    // 13 belong to the group (chat 2) and member 12 to hidden chat 4. Message 3 (type 38) and
    // message 12 (type 55) test type mapping; message 6 names a member row 99 that does not exist;
    // message 7 names member 0.
    return {
        QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (1, 0, '%1', 'Alice A')").arg(kAlice),
        QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (2, 1, '%1', 'Hikers')").arg(kGroup),
        QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (3, 2, '1600@broadcast', 'My list')"),
        QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (4, 3, 'status@broadcast', 'Status')"),
        QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (5, 0, '%1', 'Stranger S')").arg(kStranger),
        QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (6, 7, '%1', 'Bob B')").arg(kBob),
        QStringLiteral("INSERT INTO ZWAGROUPINFO VALUES (1, '%1')").arg(kAlice),
        QStringLiteral("INSERT INTO ZWAGROUPMEMBER VALUES (10, 1, 0, 2, 'Bobby', 'Bob', '%1')").arg(kBob),
        QStringLiteral("INSERT INTO ZWAGROUPMEMBER VALUES (11, 1, 1, 2, NULL, NULL, '%1')").arg(kAlice),
        QStringLiteral(
            "INSERT INTO ZWAGROUPMEMBER VALUES (12, 1, 0, 4, 'Hidden', NULL, '15550077@s.whatsapp.net')"),
        QStringLiteral(
            "INSERT INTO ZWAGROUPMEMBER VALUES (13, 1, 0, 2, NULL, NULL, '15550055@s.whatsapp.net')"),
        // Received first: the owner of the phone is the receiver; then sent.
        F::insertMessage(1, 1, false, 0, QStringLiteral("hi"), kAlice, kOwner),
        F::insertMessage(2, 1, true, 0, QStringLiteral("hello"), QString(), kAlice),
        F::insertMessage(3, 1, false, 38, QStringLiteral("x"), kAlice, kOwner2),
        F::insertMessage(4, 1, true, 1, QString(), QString(), kAlice),
        F::insertMessage(5, 2, false, 0, QStringLiteral("from bob"), kGroup, kOwner2, 10),
        F::insertMessage(6, 2, false, 0, QStringLiteral("unknown member row"), kGroup, kOwner2, 99),
        F::insertMessage(7, 2, false, 6, QStringLiteral("x"), kGroup, kOwner2, 0, 6),
        F::insertMessage(8, 3, true, 0, QStringLiteral("to my list"), QString(),
                         QStringLiteral("1600@broadcast")),
        F::insertMessage(9, 4, false, 0, QStringLiteral("status"), kAlice, kOwner),
        F::insertMessage(10, 5, false, 0, QStringLiteral("who is this"), kStranger, kOwner),
        F::insertMessage(11, 5, false, 0, QStringLiteral("again"), kStranger, kOwner),
        F::insertMessage(12, 6, false, 55, QStringLiteral("x"), kBob, kOwner),
        F::insertMessage(13, 77, false, 0, QStringLiteral("no chat"), kBob, kOwner),
    };
}

// Five contacts: row 1 keeps its mixed-case suffix as its key, row 2's bare number is completed to
// kAlice, row 3 is Bob, row 4 has phone status 2 and row 5 has an empty id. Only rows 1 to 3
// should reach the book, under three distinct keys.
bool makeContactsV2(const QString& path) {
    return makeDatabase(
        path,
        {QStringLiteral("CREATE TABLE ZWAADDRESSBOOKCONTACT (Z_PK INTEGER PRIMARY KEY, ZPHONESTATUS INTEGER, "
                        "ZWHATSAPPID TEXT, ZFULLNAME TEXT, ZGIVENNAME TEXT, ZHIGHLIGHTEDNAME TEXT, "
                        "ZPHONENUMBER TEXT)"),
         // The suffix in another case stays as it is; a bare number gets it.
         QStringLiteral("INSERT INTO ZWAADDRESSBOOKCONTACT VALUES (1, 1, '15550001@S.WhatsApp.NET', "
                        "'Alice Adams', 'Alice', 'Ali', '+1 555 0001')"),
         QStringLiteral("INSERT INTO ZWAADDRESSBOOKCONTACT VALUES (2, 1, '15550001', 'Alice Adams', 'Alice', "
                        "'', '+1 555 0001')"),
         QStringLiteral("INSERT INTO ZWAADDRESSBOOKCONTACT VALUES (3, 1, '15550002', 'Bob Brown', 'Bob', "
                        "'', '+1 555 0002')"),
         QStringLiteral("INSERT INTO ZWAADDRESSBOOKCONTACT VALUES (4, 2, '15550003', 'Not On WhatsApp', '', "
                        "'', '+1 555 0003')"),
         QStringLiteral("INSERT INTO ZWAADDRESSBOOKCONTACT VALUES (5, 1, '', 'No Id', '', '', '')")});
}

}  // namespace

// Reads the newer contact table with makeContactsV2's rows and checks which rows become address
// book entries and how their JIDs are keyed.
TEST(iPhoneWhatsappContacts, NewerDatabaseCompletesJidsAndTakesActiveRowsOnly) {
    iPhoneWhatsappFixture fixture;
    const QString path = fixture.appFolder + QStringLiteral("ContactsV2.sqlite");
    ASSERT_TRUE(makeContactsV2(path));
    auto reader = fixture.makeReader();
    reader->setFAddressBookDBPath(path);
    ASSERT_TRUE(reader->readAddressBookV2(1, 10, 1));
    const auto& book = reader->AddressBookContactTDictionary();
    // Three keys: the mixed-case JID, Alice's completed JID and Bob's. Rows 4 and 5 are left out.
    EXPECT_EQ(book.size(), 3);
    EXPECT_TRUE(book.contains(QStringLiteral("15550001@S.WhatsApp.NET")));
    // The completed key holds row 2 alone; row 1 is not folded into it, because its key differs in
    // case.
    ASSERT_EQ(book.value(kAlice).size(), 1);
    EXPECT_EQ(book.value(kAlice).first()->getAddresses(0), "+1 555 0001");
    EXPECT_EQ(book.value(kAlice).first()->ABPersonRecord()->FirstName(), "Alice");
    EXPECT_EQ(book.value(kBob).first()->ABPersonRecord()->FullName(), "Bob Brown");
    EXPECT_FALSE(book.contains(QStringLiteral("15550003@s.whatsapp.net")));

    // A path with no file fails the read, and the check below shows the read did not create an
    // empty database there.
    reader->setFAddressBookDBPath(fixture.appFolder + QStringLiteral("missing.sqlite"));
    EXPECT_FALSE(reader->readAddressBookV2(1, 10, 1));
    EXPECT_FALSE(QFileInfo::exists(fixture.appFolder + QStringLiteral("missing.sqlite")));
}

// The older layout keys statuses and contacts by ZWHATSAPPID, completed from the bare number. Its
// contacts are reached through favourites, whose ZPHONE points at a ZWAPHONE row, whose ZCONTACT
// points at a ZWACONTACT row.
TEST(iPhoneWhatsappContacts, OlderDatabaseReadsStatusesAndFavourites) {
    iPhoneWhatsappFixture fixture;
    const QString path = fixture.appFolder + QStringLiteral("Contacts.sqlite");
    ASSERT_TRUE(makeDatabase(
        path,
        {QStringLiteral("CREATE TABLE ZWASTATUS (Z_PK INTEGER PRIMARY KEY, ZPHONE INTEGER, ZWHATSAPPID TEXT, "
                        "ZPICTUREID TEXT, ZPICTUREPATH TEXT, ZTEXT TEXT)"),
         QStringLiteral("CREATE TABLE ZWAFAVORITE (Z_PK INTEGER PRIMARY KEY, ZPHONE INTEGER)"),
         QStringLiteral("CREATE TABLE ZWAPHONE (Z_PK INTEGER PRIMARY KEY, ZLABEL TEXT, ZPHONE TEXT, "
                        "ZWHATSAPPID TEXT, ZCONTACT INTEGER)"),
         QStringLiteral("CREATE TABLE ZWACONTACT (Z_PK INTEGER PRIMARY KEY, ZFIRSTNAME TEXT, ZFULLNAME TEXT, "
                        "ZNICKNAME TEXT)"),
         QStringLiteral(
             "INSERT INTO ZWASTATUS VALUES (1, 5550001, '15550001', 'P1', 'Media/Profile/15550001', "
             "'Hey there')"),
         QStringLiteral("INSERT INTO ZWASTATUS VALUES (2, 5550001, '15550001', '', '', 'second')"),
         QStringLiteral("INSERT INTO ZWASTATUS VALUES (3, 0, '', 'P', 'x', 'no id')"),
         QStringLiteral("INSERT INTO ZWAPHONE VALUES (1, 'mobile', '+1 555 0001', '15550001', 1)"),
         QStringLiteral("INSERT INTO ZWAPHONE VALUES (2, 'work', '+1 555 0101', '15550001', 2)"),
         QStringLiteral("INSERT INTO ZWACONTACT VALUES (1, 'Alice', 'Alice Adams', 'Al')"),
         QStringLiteral("INSERT INTO ZWACONTACT VALUES (2, 'Alicia', 'Alicia Work', '')"),
         // Two favourites of one JID: one entry of two records, the first names it.
         QStringLiteral("INSERT INTO ZWAFAVORITE VALUES (1, 1)"),
         QStringLiteral("INSERT INTO ZWAFAVORITE VALUES (2, 2)")}));
    auto reader = fixture.makeReader();
    reader->setFAddressBookDBPath(path);
    ASSERT_TRUE(reader->readAddressBook(1, 10, 1));
    // Both status rows of 15550001 are kept under kAlice in table order. Row 3, with an empty id,
    // is not expected under this key.
    const QList<TWhatsappPhoneStatus> statuses = reader->PhoneStatusDictionary().value(kAlice);
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses[0].ZPHONE, 5550001u);
    EXPECT_EQ(statuses[0].ZPICTUREPATH, "Media/Profile/15550001");
    EXPECT_EQ(statuses[1].ZTEXT, "second");
    const auto entry = reader->AddressBookContactTDictionary().value(kAlice);
    // Favourites 1 and 2 lead to two phones with the same WhatsApp id, so one entry holds two
    // records: the first carries contact 1's nickname, the second phone 2's work number.
    ASSERT_EQ(entry.size(), 2);
    EXPECT_EQ(entry[0]->ABPersonRecord()->NickName(), "Al");
    EXPECT_EQ(entry[1]->getAddresses(0), "+1 555 0101");
    // The name for the JID comes from the first record's nickname, "Al", rather than its full
    // name.
    EXPECT_EQ(reader->GetContactNamesFrom(kAlice, 0, 20), "Al");

    // Without the status table nothing is read.
    const QString bare = fixture.appFolder + QStringLiteral("Bare.sqlite");
    // A file with a favourites table but no status table: the read fails and the book stays empty.
    ASSERT_TRUE(makeDatabase(bare, {QStringLiteral("CREATE TABLE ZWAFAVORITE (Z_PK INTEGER PRIMARY KEY)")}));
    auto other = fixture.makeReader();
    other->setFAddressBookDBPath(bare);
    EXPECT_FALSE(other->readAddressBook(1, 10, 1));
    EXPECT_TRUE(other->AddressBookContactTDictionary().isEmpty());
}

// Turns group member rows into address records. Known JIDs come from the book unchanged; unknown
// ones are made from the row and added to the book once.
TEST(iPhoneWhatsappContacts, GroupMembersKnownAndUnknown) {
    iPhoneWhatsappFixture fixture;
    const QString path = fixture.appFolder + QStringLiteral("ContactsV2.sqlite");
    ASSERT_TRUE(makeContactsV2(path));
    auto reader = fixture.makeReader();
    reader->setFAddressBookDBPath(path);
    ASSERT_TRUE(reader->readAddressBookV2(1, 10, 1));
    // The book's size is kept, so the known member can be shown not to add an entry.
    const qsizetype before = reader->AddressBookContactTDictionary().size();

    // Bob is in the book, so his record comes from there: his phone number and full name, not the
    // row's "Bobby".
    const auto known = reader->GroupMemberRecordToAddressRecord(
        {{QStringLiteral("ZMEMBERJID"), kBob}, {QStringLiteral("ZCONTACTNAME"), QStringLiteral("Bobby")}});
    EXPECT_EQ(known->getAddresses(0), "+1 555 0002");
    EXPECT_EQ(known->ABPersonRecord()->FullName(), "Bob Brown");
    EXPECT_EQ(reader->AddressBookContactTDictionary().size(), before);

    // An unknown JID with a contact name: the name stands in the address slot, and ZFIRSTNAME
    // becomes the first name.
    const auto named =
        reader->GroupMemberRecordToAddressRecord({{QStringLiteral("ZMEMBERJID"), kStranger},
                                                  {QStringLiteral("ZCONTACTNAME"), QStringLiteral("Sam")},
                                                  {QStringLiteral("ZFIRSTNAME"), QStringLiteral("Samuel")}});
    EXPECT_EQ(named->getAddresses(0), "Sam");
    EXPECT_EQ(named->ABPersonRecord()->FirstName(), "Samuel");
    // The made record is stored in the book under the stranger's JID, one record long.
    EXPECT_EQ(reader->AddressBookContactTDictionary().value(kStranger).size(), 1);
    // The next call for the same JID finds it in the address book.
    const auto again = reader->GroupMemberRecordToAddressRecord({{QStringLiteral("ZMEMBERJID"), kStranger}});
    EXPECT_EQ(again->getAddresses(0), "Sam");
    EXPECT_EQ(reader->AddressBookContactTDictionary().value(kStranger).size(), 1);

    // With neither the book nor a name to go on, the address is the part of the JID before "@".
    const auto bare = reader->GroupMemberRecordToAddressRecord(
        {{QStringLiteral("ZMEMBERJID"), QStringLiteral("15550044@s.whatsapp.net")}});
    EXPECT_EQ(bare->getAddresses(0), "15550044");
}

// Reads chatRows() with makeContactsV2's book in place and checks chats, group members, message
// fields, owner indexes, senders and the order of the message links.
TEST(iPhoneWhatsappChats, ConversationsMessagesAndParticipants) {
    iPhoneWhatsappFixture fixture;
    ASSERT_TRUE(fixture.ok);
    ASSERT_TRUE(makeContactsV2(fixture.appFolder + QStringLiteral("ContactsV2.sqlite")));
    ASSERT_TRUE(fixture.chat(chatRows()));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));

    const auto& chats = reader->GetMessageIndexList(DBTypeMainCode::Normal);
    // Chats 1, 2, 3, 5 and 6 are read; chat 4, of session type 3, is left out of both lists.
    EXPECT_EQ(chats.keys().size(), 5);
    EXPECT_FALSE(chats.contains(QStringLiteral("4")));
    EXPECT_EQ(reader->GetMessageIndexList(DBTypeMainCode::Deleted).size(), 5);
    // Session types 0, 1 and 2 map to index types 1, 2 and 3. Chat 6, of type 7, keeps the default
    // of 1.
    EXPECT_EQ(chats.value("1")->IndexType(), 1);
    EXPECT_EQ(chats.value("2")->IndexType(), 2);
    EXPECT_EQ(chats.value("3")->IndexType(), 3);
    EXPECT_EQ(chats.value("6")->IndexType(), 1);  // an unknown session type keeps the default
    EXPECT_EQ(chats.value("1")->DisplayName(), "Alice A");
    EXPECT_EQ(chats.value("1")->MessageSource(), MessageSourceCode::iOSWhatsApp);
    EXPECT_EQ(chats.value("1")->IconResourceKey(), "png-whatsappcontact2x");
    EXPECT_EQ(chats.value("2")->IconResourceKey(), "png-whatsappgroup2x");
    EXPECT_EQ(chats.value("3")->IconResourceKey(), "");
    // The ZWAGROUPINFO row naming Alice is stored under the key spelled "Creater", and the test
    // reads it back by that spelling.
    EXPECT_EQ(reader->GroupsDictionary().value("1").toHash().value("Creater").toString(), kAlice);

    // The group is named in the address book; its members joined the chat and its copy.
    EXPECT_EQ(reader->GetContactNamesFrom(kGroup, 0, 20), "Hikers");
    // Members 10, 11 and 13 name chat 2, so the group and its copy in the Deleted list have three
    // participants. Member 12 names hidden chat 4.
    EXPECT_EQ(chats.value("2")->MessageAccountRecordDictionary().size(), 3);
    EXPECT_EQ(reader->GetMessageIndexList(DBTypeMainCode::Deleted)
                  .value("2")
                  ->MessageAccountRecordDictionary()
                  .size(),
              3);
    // Member rows are kept by their Z_PK. A NULL contact name, as in row 11, leaves the key out
    // instead of storing an empty value.
    const QVariantHash bobMember = reader->GroupMemberDictionary().value("10").toHash();
    EXPECT_EQ(bobMember.value("ZCONTACTNAME").toString(), "Bobby");
    EXPECT_EQ(bobMember.value("ZISADMIN").toInt(), 0);
    EXPECT_EQ(reader->GroupMemberDictionary().value("11").toHash().value("ZISADMIN").toInt(), 1);
    EXPECT_FALSE(reader->GroupMemberDictionary().value("11").toHash().contains("ZCONTACTNAME"));
    EXPECT_FALSE(reader->GroupMemberDictionary().contains("12"));  // its chat was not read

    // Messages of hidden chats and of no chat are dropped.
    EXPECT_EQ(reader->GetMessageRecordList(DBTypeMainCode::Normal).size(), 11);
    EXPECT_FALSE(live(*reader, 9));
    EXPECT_FALSE(live(*reader, 13));

    const auto first = live(*reader, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Direction(), DirectionCode::Received);
    EXPECT_EQ(first->MSG(), "hi");
    EXPECT_EQ(first->MessageType(), MessageTypeCode::Text);
    // The stored time counts seconds from the Core Data reference date. The reader adds 978307200,
    // the seconds between that date and the Unix epoch, so a stored 700000000 reads as 1678307200.
    EXPECT_DOUBLE_EQ(first->UnixTime(), 700000000.0 + 978307200.0);
    EXPECT_EQ(first->MessageAccountRecordKey(), kAlice);
    EXPECT_EQ(first->GetAdditionalInfo("StanzaID").toString(), "ST1");
    EXPECT_EQ(first->GetAdditionalInfo("FromJid").toString(), kAlice);
    // Message type 0 leaves the "MessageType" extra unset, so the extra only appears for other
    // types.
    EXPECT_FALSE(first->GetAdditionalInfo("MessageType").isValid());  // 0 is not stored
    // The running owner index: a new owner JID is registered, later sent messages keep it.
    EXPECT_EQ(reader->GetMyID(first->MyIDIndex()), kOwner);
    EXPECT_EQ(live(*reader, 2)->MyIDIndex(), first->MyIDIndex());
    EXPECT_EQ(live(*reader, 2)->Direction(), DirectionCode::Sent);
    EXPECT_EQ(live(*reader, 2)->MessageAccountRecordKey(), kAlice);
    const auto opened = live(*reader, 3);
    EXPECT_EQ(reader->GetMyID(opened->MyIDIndex()), kOwner2);
    EXPECT_NE(opened->MyIDIndex(), first->MyIDIndex());
    EXPECT_EQ(live(*reader, 4)->MyIDIndex(), opened->MyIDIndex());
    // Type 38 replaces its body "x" with "Opened" and reads as text. Type 1 reads as an image, and
    // type 55 as an event.
    EXPECT_EQ(opened->MSG(), "Opened");
    EXPECT_EQ(opened->MessageType(), MessageTypeCode::Text);
    EXPECT_EQ(live(*reader, 4)->MessageType(), MessageTypeCode::Image);
    EXPECT_EQ(live(*reader, 12)->MessageType(), MessageTypeCode::Event);

    // Group senders: the member's JID, the owner without a member, nothing for an unknown row.
    EXPECT_EQ(live(*reader, 5)->MessageAccountRecordKey(), kBob);
    EXPECT_EQ(live(*reader, 5)->GetAdditionalInfo("GroupMember").toInt(), 10);
    EXPECT_EQ(live(*reader, 6)->MessageAccountRecordKey(), "");
    EXPECT_EQ(live(*reader, 7)->MessageAccountRecordKey(), kOwner2);
    // The shown name comes from the book ("Bob Brown"), not from the member row's "Bobby".
    EXPECT_EQ(reader->GetContactNames(*live(*reader, 5), 0, 20), "Bob Brown");

    // A broadcast list gets no participant; a stranger one named after the chat, kept for later.
    EXPECT_EQ(live(*reader, 8)->MessageAccountRecordKey(), "");
    EXPECT_TRUE(chats.value("3")->MessageAccountRecordDictionary().isEmpty());
    // The stranger's chat adds one book record named after the chat's partner name, "Stranger S",
    // which the later message 11 then uses.
    EXPECT_EQ(reader->AddressBookContactTDictionary().value(kStranger).size(), 1);
    EXPECT_EQ(reader->GetContactNamesFrom(kStranger, 0, 20), "Stranger S");
    EXPECT_EQ(live(*reader, 11)->MessageAccountRecordKey(), kStranger);

    // Linked in query order.
    EXPECT_EQ(chats.value("1")->FirstMessageRecordKey(), "1-1-0");
    EXPECT_EQ(first->NextMessageRecordKey(), "1-2-0");
}

// Media metadata nesting tens of thousands of arrays (the archived form starts "bplist"; the
// text form is no archive and goes to the other decoder) is left out; its message is read.
TEST(iPhoneWhatsappChats, MediaMetadataNestingTooDeeplyIsLeftOutAndItsMessageRead) {
    using F = iPhoneWhatsappFixture;
    iPhoneWhatsappFixture fixture;
    ASSERT_TRUE(fixture.ok);
    QStringList rows{QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (1, 0, '%1', 'Alice A')").arg(kAlice)};
    int pk = 0;
    // Two forms times two depths make four media items, pk 1 to 4. Each is paired with a type 1
    // message whose last argument names that media item.
    for (const bool binary : {true, false}) {
        for (const int levels : {50000, 100000}) {
            ++pk;
            rows << QStringLiteral("INSERT INTO ZWAMEDIAITEM (Z_PK, ZMETADATA) VALUES (%1, X'%2')")
                        .arg(pk)
                        .arg(QString::fromLatin1(DeepPropertyList::of(binary, levels).toHex()))
                 << F::insertMessage(pk, 1, false, 1, QStringLiteral("picture %1").arg(pk), kAlice, kOwner, 0,
                                     0, pk);
        }
    }
    ASSERT_TRUE(fixture.chat(rows));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    for (int i = 1; i <= pk; ++i) {
        SCOPED_TRACE(i);
        const auto message = live(*reader, i);
        ASSERT_TRUE(message);
        // None of the four metadata blobs yields a stanza ID, yet every message is still read.
        EXPECT_FALSE(message->GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_StanzaID").isValid());
    }
}

// Media metadata naming one text, key or data object 40,000 times (some 70 kilobytes that would
// unfold into 1.3 GB), each otherwise a good archive of its kind, is left out before it is built;
// its message is read. The good archive itself is applied.
TEST(iPhoneWhatsappChats, MediaMetadataUnfoldingPastItsSizeIsLeftOutAndItsMessageRead) {
    using F = iPhoneWhatsappFixture;
    using UnfoldingPropertyList::Kind;
    iPhoneWhatsappFixture fixture;
    ASSERT_TRUE(fixture.ok);
    // An archive of class WAMediaItemMetadata with stanzaID "S1". Row 1 stores it as is; rows 2 to
    // 4 store it grown by repeating a text, a key and a data object.
    const QByteArray good = metadataArchive(QStringLiteral("WAMediaItemMetadata"), {{"stanzaID", "S1"}});
    const QList<QByteArray> metadata{good, UnfoldingPropertyList::grow(good, Kind::Text),
                                     UnfoldingPropertyList::grow(good, Kind::Key),
                                     UnfoldingPropertyList::grow(good, Kind::Data)};
    QStringList rows{QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (1, 0, '%1', 'Alice A')").arg(kAlice)};
    for (int pk = 1; pk <= metadata.size(); ++pk) {
        // An empty blob would fail for the wrong reason, so each one is checked to hold bytes
        // first.
        ASSERT_FALSE(metadata[pk - 1].isEmpty());
        rows << QStringLiteral("INSERT INTO ZWAMEDIAITEM (Z_PK, ZMETADATA) VALUES (%1, X'%2')")
                    .arg(pk)
                    .arg(QString::fromLatin1(metadata[pk - 1].toHex()))
             << F::insertMessage(pk, 1, false, 1, QStringLiteral("picture %1").arg(pk), kAlice, kOwner, 0, 0,
                                 pk);
    }
    ASSERT_TRUE(fixture.chat(rows));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    for (int pk = 1; pk <= metadata.size(); ++pk) {
        SCOPED_TRACE(pk);
        const auto message = live(*reader, pk);
        ASSERT_TRUE(message);
        // Only pk 1 gets "S1". The grown archives give no stanza ID, though their messages are
        // still read.
        EXPECT_EQ(message->GetAdditionalInfo("ZWAMEDIAITEM_ZMETADATA_StanzaID").toString(),
                  pk == 1 ? QStringLiteral("S1") : QString());
    }
}

// Covers a missing database file, a file without the message info table, and a file without the
// message table after its chats were read.
TEST(iPhoneWhatsappChats, UnreadableDatabasesAndMissingTables) {
    iPhoneWhatsappFixture fixture;
    auto reader = fixture.makeReader();
    reader->setFMessageDBPath(fixture.appFolder + QStringLiteral("none.sqlite"));
    // A missing file fails the read and, as the check below shows, is not created by it.
    EXPECT_FALSE(reader->readSMSDBiOS(1, 100, 1, false));
    EXPECT_FALSE(QFileInfo::exists(fixture.appFolder + QStringLiteral("none.sqlite")));

    // Without ZWAMESSAGEINFO the messages read without receipts; without ZWAMESSAGE: NO.
    const QString path = fixture.appFolder + QStringLiteral("Small.sqlite");
    // Chats and messages only, with no ZWAMESSAGEINFO table: the read succeeds with its one
    // message.
    ASSERT_TRUE(
        makeDatabase(path, {QStringLiteral("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, "
                                           "ZSESSIONTYPE INTEGER, ZCONTACTJID TEXT, ZPARTNERNAME TEXT)"),
                            QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (1, 0, '%1', 'A')").arg(kAlice),
                            iPhoneWhatsappFixture::messageTable(),
                            iPhoneWhatsappFixture::insertMessage(1, 1, false, 0, "hi", kAlice, kOwner)}));
    reader->setFMessageDBPath(path);
    EXPECT_TRUE(reader->readSMSDBiOS(1, 100, 1, false));
    EXPECT_EQ(reader->GetMessageRecordList(0).size(), 1);

    // Drops ZWAMESSAGE from the same file; a fresh reader is used so that nothing from the first
    // read remains.
    ASSERT_TRUE(makeDatabase(path, {QStringLiteral("DROP TABLE ZWAMESSAGE")}));
    auto other = fixture.makeReader();
    other->setFMessageDBPath(path);
    EXPECT_FALSE(other->readSMSDBiOS(1, 100, 1, false));
    // The read fails, but chat 1, read before the missing table was reached, stays in the index
    // list.
    EXPECT_EQ(other->GetMessageIndexList(0).size(), 1);  // the chats read before stay
}

// The copy's rows 2 and 3 exist only in its write-ahead log; the reader must see them and must
// leave the folder's files exactly as they were.
TEST(iPhoneWhatsappChats, AChatDatabaseWithALogAndNoIndexIsReadAndLeftAsItWas) {
    iPhoneWhatsappFixture fixture;
    const QString path = fixture.appFolder + QStringLiteral("Source.sqlite");
    ASSERT_TRUE(makeDatabase(
        path, {QStringLiteral("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, "
                              "ZSESSIONTYPE INTEGER, ZCONTACTJID TEXT, ZPARTNERNAME TEXT)"),
               QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (1, 0, '%1', 'A')").arg(kAlice),
               iPhoneWhatsappFixture::messageTable(),
               iPhoneWhatsappFixture::insertMessage(1, 1, false, 0, "in the file", kAlice, kOwner)}));
    const QString copy = fixture.dir.filePath(QStringLiteral("copy"));
    // The copy holds the database file with message 1 and a "-wal" file with messages 2 and 3, and
    // no other file.
    ASSERT_TRUE(LogOnlyCopy::make(
        path, copy,
        {iPhoneWhatsappFixture::insertMessage(2, 1, false, 0, "in the log", kAlice, kOwner),
         iPhoneWhatsappFixture::insertMessage(3, 1, true, 0, "also in the log", kOwner, kAlice)}));
    const auto before = LogOnlyCopy::folderState(copy);
    ASSERT_EQ(before.keys(),
              QStringList({QStringLiteral("Source.sqlite"), QStringLiteral("Source.sqlite-wal")}));
    auto reader = fixture.makeReader();
    reader->setFMessageDBPath(copy + QStringLiteral("/Source.sqlite"));
    ASSERT_TRUE(reader->readSMSDBiOS(1, 100, 1, false));
    // Three messages means the log was read along with the main file.
    EXPECT_EQ(reader->GetMessageRecordList(0).size(), 3);
    ASSERT_TRUE(live(*reader, 2));
    EXPECT_EQ(live(*reader, 2)->MSG(), "in the log");
    // The folder is compared after the reader closes its database, so anything written or removed
    // on close also counts.
    reader->CloseDBMessage();
    EXPECT_EQ(LogOnlyCopy::folderState(copy), before);
}

// Profile picture rows give a path and a picture id. Chats 1 and 2 match "<path>-<id>.thumb" and
// "<path>-<id>.jpg". Chats 3 and 4 have no file with their id and fall back to "<path>.thumb" and
// "<path>.jpg". Chat 5's path climbs out of the app folder.
TEST(iPhoneWhatsappChats, IconsFromTheFourNamePatternsStayInsideTheAppFolder) {
    iPhoneWhatsappFixture fixture;
    ASSERT_TRUE(QDir().mkpath(fixture.appFolder + "Media/Profile"));
    const auto touch = [&](const QString& name) { return writeFile(fixture.appFolder + name, "jpg"); };
    ASSERT_TRUE(touch("Media/Profile/a-P1.thumb"));
    ASSERT_TRUE(touch("Media/Profile/b-P2.jpg"));
    ASSERT_TRUE(touch("Media/Profile/c.thumb"));
    ASSERT_TRUE(touch("Media/Profile/d.jpg"));
    // A real file outside the app folder, so a path that escapes it would find something if it
    // were followed.
    ASSERT_TRUE(writeFile(fixture.dataFolder + "secret.jpg", "outside"));
    QStringList rows;
    const char* paths[][2] = {{"Media/Profile/a", "P1"},
                              {"Media/Profile/b", "P2"},
                              {"Media/Profile/c", "P3"},
                              {"Media/Profile/d", "P4"},
                              {"../secret", ""}};
    // Chats 1 to 5 get the JIDs 15550000 to 15550004 and the five path and id pairs in order.
    for (int i = 0; i < 5; ++i) {
        const QString jid = QStringLiteral("1555000%1@s.whatsapp.net").arg(i);
        rows << QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (%1, 0, '%2', 'C%1')").arg(i + 1).arg(jid)
             << QStringLiteral("INSERT INTO ZWAPROFILEPICTUREITEM VALUES (%1, '%2', '%3', '%4')")
                    .arg(i + 1)
                    .arg(jid, QString::fromLatin1(paths[i][0]), QString::fromLatin1(paths[i][1]));
    }
    ASSERT_TRUE(fixture.chat(rows));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    const auto& chats = reader->GetMessageIndexList(0);
    // Icon names are compared against the app folder's canonical path, so links in the temporary
    // folder do not cause a mismatch.
    const QString base = QDir(fixture.appFolder).canonicalPath() + "/Media/Profile/";
    EXPECT_EQ(chats.value("1")->IconFileName(), base + "a-P1.thumb");
    EXPECT_EQ(chats.value("2")->IconFileName(), base + "b-P2.jpg");
    EXPECT_EQ(chats.value("3")->IconFileName(), base + "c.thumb");
    EXPECT_EQ(chats.value("4")->IconFileName(), base + "d.jpg");
    // A path that leaves the app folder is not used: the chat keeps its resource icon.
    EXPECT_EQ(chats.value("5")->IconFileName(), "");
    EXPECT_EQ(chats.value("5")->IconResourceKey(), "png-whatsappcontact2x");
}

TEST(iPhoneWhatsappSettings, ClientVersionAndBackupMode) {
    iPhoneWhatsappFixture fixture;
    const QString folder = fixture.appFolder + "Library/Preferences/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "group.net.whatsapp.WhatsApp.shared.plist";
    // Key "69" holding {"a": 2} sets backup mode 2, and a string SPClientVersion is read. A text
    // "a", or a "69" that is not a dictionary, gives mode 0, and a number as the version gives an
    // empty one. Every case starts from mode 7, so the 0s show the mode was reset, and every read
    // returns true.
    struct {
        QVariantMap settings;
        qint32 mode;
        QString version;
    } cases[] = {
        {{{"SPClientVersion", "2.23.10"}, {"69", QVariantMap{{"a", qint64(2)}}}}, 2, "2.23.10"},
        {{{"69", QVariantMap{{"a", "text"}}}}, 0, ""},
        {{{"69", "not a dictionary"}, {"SPClientVersion", qint64(5)}}, 0, ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(file, PropertyList::toBinary(c.settings)));
        auto reader = fixture.makeReader();
        reader->setChatBackupMode(7);
        EXPECT_TRUE(reader->readSettingsiDevice(fixture.appFolder));
        EXPECT_EQ(reader->ChatBackupMode(), c.mode);
        EXPECT_EQ(reader->SPClientVersion(), c.version);
    }
    // The business app reads its own file; a missing one leaves the mode 0.
    auto business = fixture.makeReader();
    business->setMessageSource(MessageSourceCode::iOSWhatsAppBusiness);
    business->setChatBackupMode(3);
    EXPECT_TRUE(business->readSettingsiDevice(fixture.appFolder));
    EXPECT_EQ(business->ChatBackupMode(), 0);
}
