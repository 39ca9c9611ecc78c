// Message rows into records and conversations, in both read modes.

#include "ReadingTestSupport.h"

#include <QFile>

namespace {

using Layout = SmsDbFixture::Layout;
// 2023-11-14 22:13:20 UTC: well in the past, so no record time is clamped.
constexpr qint64 T = 1700000000;

// Builds a record key as prefix-row-clone: key(10) is 1-10-0, key(10, "1") is the subject clone
// 1-10-1, and key(10, "0", "4") is the deleted-list form 4-10-0.
QString key(qint64 rowID, const char* clone = "0", const char* prefix = "1") {
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(prefix)).arg(rowID).arg(QLatin1String(clone));
}

// Conversation key of a person who is not a contact: handle id plus cleaned address, e.g. (1,
// "15550100001") gives NONECONTACT-1-15550100001.
QString unknownPerson(qint64 handle, const QString& cleanedAddress) {
    return QStringLiteral("NONECONTACT-%1-%2").arg(handle).arg(cleanedAddress);
}

}  // namespace

// One whole read of a one-to-one chat with Anna and a three-person group; the test checks records,
// conversations and the owner identities resolved for sent rows.
TEST_F(ReadingTest, AWholeReadBuildsConversationsWithTheirMessagesInDateOrder) {
    SmsDbFixture& sms = makeDatabase();
    const qint64 anna = sms.addHandle(QStringLiteral("+1 555 010 0001"));
    const qint64 ben = sms.addHandle(QStringLiteral("ben@example.com"));
    const qint64 cara = sms.addHandle(QStringLiteral("+15550100003"));
    const qint64 single =
        sms.addChat(QStringLiteral("+15550100001"), {anna}, {}, {}, QStringLiteral("+15550109999"));
    const qint64 group = sms.addChat(QStringLiteral("chat77"), {anna, ben, cara}, QStringLiteral("chat77"),
                                     QStringLiteral("Trip"), QStringLiteral("me@example.com"));
    // Inserted out of order, with both kinds of stored date.
    const qint64 second = sms.addMessage(
        single, {{"text", "second"}, {"date", SmsDbFixture::appleNanoseconds(T + 60)}, {"handle_id", anna}});
    // Stored in Apple seconds while its neighbours use nanoseconds, and inserted after "second":
    // the chain must still come out first, second, third by date.
    const qint64 first = sms.addMessage(single, {{"text", "first"},
                                                 {"date", SmsDbFixture::appleSeconds(T)},
                                                 {"handle_id", anna},
                                                 {"is_from_me", 1},
                                                 {"destination_caller_id", "p:+1 555 010-9999"}});
    const qint64 third = sms.addMessage(single, {{"text", "third"},
                                                 {"date", SmsDbFixture::appleNanoseconds(T + 120)},
                                                 {"handle_id", anna},
                                                 {"is_from_me", 1},
                                                 {"account", "e:me@example.com"}});
    const qint64 hey = sms.addMessage(
        group, {{"text", "hey all"}, {"date", SmsDbFixture::appleNanoseconds(T + 10)}, {"handle_id", ben}});
    const qint64 yo = sms.addMessage(group, {{"text", "yo"},
                                             {"date", SmsDbFixture::appleNanoseconds(T + 20)},
                                             {"handle_id", 0},
                                             {"is_from_me", 1}});

    ASSERT_TRUE(readWhole());

    // The key uses the handle's address with the plus sign and spaces removed, so +1 555 010 0001
    // becomes 15550100001.
    const TMessageIndexRecordPtr one = conversation(unknownPerson(anna, "15550100001"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->IndexType(), 1);
    EXPECT_EQ(chainTexts(one), (QStringList{"first", "second", "third"}));
    const TMessageRecordPtr sent = record(key(first));
    const TMessageRecordPtr received = record(key(second));
    ASSERT_TRUE(sent && received);
    EXPECT_EQ(sent->Direction(), DirectionCode::Sent);
    EXPECT_EQ(received->Direction(), DirectionCode::Received);
    EXPECT_EQ(sent->UnixTime(), double(T));
    EXPECT_EQ(received->UnixTime(), double(T + 60));
    EXPECT_EQ(received->MessageType(), MessageTypeCode::Text);
    EXPECT_TRUE(received->DataBool1());
    EXPECT_EQ(received->GUID(), SmsDbFixture::guidFor(second));
    EXPECT_EQ(received->MessageIndexRecordKey(), one->Key());
    EXPECT_TRUE(received->DataString1().isEmpty());
    // The owner's identities, with their "p:"/"e:" prefixes cut and cleaned.
    EXPECT_EQ(reader.GetMyID(sent->MyIDIndex()), "15550109999");
    EXPECT_EQ(reader.GetMyID(record(key(third))->MyIDIndex()), "me@example.com");
    // With no contact, the name of the received row's sender falls back to the cleaned address.
    EXPECT_EQ(reader.GetContactNames(*received, 4, 0), "15550100001");

    const TMessageIndexRecordPtr trip = conversation(QStringLiteral("NONECONTACTGchat77"));
    ASSERT_TRUE(trip);
    EXPECT_EQ(trip->IndexType(), 2);
    EXPECT_EQ(trip->DisplayName(), "Trip");
    // All three of the chat's handles become participants, although only Ben wrote.
    EXPECT_EQ(trip->MessageAccountRecordDictionary().size(), 3);
    EXPECT_EQ(chainTexts(trip), (QStringList{"hey all", "yo"}));
    const TMessageRecordPtr mine = record(key(yo));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->DataString1(), "chat77");
    EXPECT_EQ(mine->Direction(), DirectionCode::Sent);
    // No identity on the row itself: the chat's last addressed handle names the owner.
    EXPECT_EQ(reader.GetMyID(mine->MyIDIndex()), "me@example.com");
    EXPECT_EQ(reader.GetContactNames(*record(key(hey)), 4, 0), "ben@example.com");

    // Five rows give five records and two conversations; no row is dropped or cloned.
    EXPECT_EQ(reader.GetMessageRecordList(0).size(), 5);
    EXPECT_EQ(reader.GetMessageIndexList(0).size(), 2);
}

// The same message in each database generation must decode to the same Unix time T and the
// expected direction, whichever clock and flag columns that generation uses.
TEST_F(ReadingTest, TimesAndDirectionsFollowEachDatabaseGenerationsClock) {
    using SF = SmsDbFixture;
    const struct {
        const char* name;
        Layout layout;
        QVariantMap columns;
        QString conversation;
        quint64 direction;
    } cases[] = {
        {"seconds since 2001",
         Layout::Handles,
         {{"date", SF::appleSeconds(T)}, {"handle_id", 1}, {"is_from_me", 1}},
         unknownPerson(1, "15550100001"),
         DirectionCode::Sent},
        {"nanoseconds since 2001",
         Layout::Handles,
         {{"date", SF::appleNanoseconds(T)}, {"handle_id", 1}, {"is_from_me", 0}},
         unknownPerson(1, "15550100001"),
         DirectionCode::Received},
        {"older SMS, seconds since 1970",
         Layout::Older,
         {{"date", T}, {"address", "+1 555 010 0002"}, {"flags", 3}},
         QStringLiteral("NONECONTACT--15550100002"),
         DirectionCode::Sent},
        {"older SMS received",
         Layout::Older,
         {{"date", T}, {"address", "+15550100002"}, {"flags", 2}},
         QStringLiteral("NONECONTACT--15550100002"),
         DirectionCode::Received},
        {"older iMessage, seconds since 2001",
         Layout::Older,
         {{"date", SF::appleSeconds(T)},
          {"is_madrid", 1},
          {"madrid_handle", "ann@example.com"},
          {"madrid_flags", 36869}},
         QStringLiteral("NONECONTACT--ann@example.com"),
         DirectionCode::Sent},
        {"older iMessage received",
         Layout::Older,
         {{"date", SF::appleSeconds(T)},
          {"is_madrid", 1},
          {"madrid_handle", "ann@example.com"},
          {"madrid_flags", 12289}},
         QStringLiteral("NONECONTACT--ann@example.com"),
         DirectionCode::Received},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // A fresh database for each case, because the layouts differ in their tables.
        SmsDbFixture sms(dir.path(), c.layout);
        qint64 chat = 0;
        // Only the Handles layout has chats and handles; older rows carry their address on the
        // row, so chat stays 0 and their conversation key has an empty handle part, NONECONTACT--.
        if (c.layout == Layout::Handles)
            chat =
                sms.addChat(QStringLiteral("+15550100001"), {sms.addHandle(QStringLiteral("+15550100001"))});
        QVariantMap columns = c.columns;
        columns.insert(QStringLiteral("text"), QStringLiteral("when?"));
        const qint64 message = sms.addMessage(chat, columns);

        SMSMessageManager fresh;
        fresh.setFMessageDBPath(sms.path());
        ASSERT_TRUE(fresh.readSMSDB_mrmv1(2, 50, 1));
        const TMessageRecordPtr read = fresh.GetMessageRecordList(0).value(key(message));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->UnixTime(), double(T));
        EXPECT_EQ(read->Direction(), c.direction);
        EXPECT_EQ(read->MessageIndexRecordKey(), c.conversation);
    }
}

// One database holding a row of each special kind; each is checked for where its record went, or
// for why it has none.
TEST_F(ReadingTest, EachKindOfRowKeepsOrDropsItsRecordByItsOwnRule) {
    SmsDbFixture& sms = makeDatabase();
    const qint64 anna = sms.addHandle(QStringLiteral("+15550100001"));
    const qint64 ben = sms.addHandle(QStringLiteral("+15550100002"));
    const qint64 chat =
        sms.addChat(QStringLiteral("+15550100001"), {anna}, {}, {}, QStringLiteral("+15550109999"));
    const qint64 group = sms.addChat(QStringLiteral("chat5"), {anna, ben}, QStringLiteral("chat5"));
    qint64 date = SmsDbFixture::appleNanoseconds(T);
    // Each call moves the date forward one second before stamping the row, so the rows sort in the
    // order they are added.
    auto at = [&](QVariantMap columns) {
        columns.insert(QStringLiteral("date"), date += 1000000000LL);
        return columns;
    };
    const qint64 target = sms.addMessage(chat, at({{"text", "like me"}, {"handle_id", anna}}));
    const qint64 subjectOnly = sms.addMessage(chat, at({{"subject", "Subject only"}, {"handle_id", anna}}));
    const qint64 deleted =
        sms.addMessage(chat, at({{"text", "regret"}, {"handle_id", anna}, {"is_from_me", 1}}));
    sms.markRecoverable(chat, deleted);
    const qint64 noSender = sms.addMessage(chat, at({{"text", "from this phone"}, {"handle_id", 0}}));
    const qint64 failed = sms.addMessage(chat, at({{"text", "not sent"}, {"handle_id", anna}, {"error", 4}}));
    const qint64 otherError = sms.addMessage(chat, at({{"text", "odd"}, {"handle_id", anna}, {"error", 5}}));
    const qint64 nothing = sms.addMessage(chat, at({{"handle_id", anna}}));
    const qint64 reaction =
        sms.addMessage(chat, at({{"handle_id", anna},
                                 {"associated_message_guid", QString("p:0/" + SmsDbFixture::guidFor(target))},
                                 {"associated_message_type", 2000}}));
    const qint64 lostReaction =
        sms.addMessage(chat, at({{"text", "Loved a message"},
                                 {"handle_id", anna},
                                 {"associated_message_guid", QString("p:0/" + SmsDbFixture::guidFor(9999))},
                                 {"associated_message_type", 2000}}));
    const qint64 left = sms.addMessage(group, at({{"handle_id", ben}, {"item_type", 3}}));

    ASSERT_TRUE(readWhole());
    const QString annaKey = unknownPerson(anna, "15550100001");

    // A row with only a subject gives a record under clone 1 and none under clone 0.
    const TMessageRecordPtr subject = record(key(subjectOnly, "1"));
    ASSERT_TRUE(subject);
    EXPECT_EQ(subject->Subject(), "Subject only");
    EXPECT_EQ(subject->MessageType(), MessageTypeCode::Text);
    EXPECT_FALSE(record(key(subjectOnly)));

    // Listed as recently deleted by the phone: the deleted lists, with a conversation of its own kind.
    EXPECT_FALSE(record(key(deleted)));
    const TMessageRecordPtr regret = record(key(deleted, "0", "4"), 1);
    ASSERT_TRUE(regret);
    EXPECT_EQ(regret->DBTypeDetail(), DBTypeDetailCode::ListedRecoverable);
    EXPECT_TRUE(conversation(annaKey, 1));

    // No handle of its own: sent by the owner into the chat, whose only handle it takes.
    const TMessageRecordPtr own = record(key(noSender));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Direction(), DirectionCode::Sent);
    EXPECT_EQ(own->MessageIndexRecordKey(), annaKey);
    EXPECT_EQ(reader.GetMyID(own->MyIDIndex()), "15550109999");

    // Error 4 is kept in DataInteger1 while error 5 is stored as 0; both rows still become
    // records.
    EXPECT_EQ(record(key(failed))->DataInteger1(), 4);
    EXPECT_EQ(record(key(otherError))->DataInteger1(), 0);
    // A row with neither text nor subject yields no record.
    EXPECT_FALSE(record(key(nothing)));

    // A reaction is no record: it is noted on its target; one whose target is gone leaves nothing.
    EXPECT_FALSE(record(key(reaction)));
    EXPECT_FALSE(record(key(lostReaction)));
    const QVariantHash reactions = record(key(target))->GetAdditionalInfo("associated_message").toHash();
    // The reaction is recorded on its target, keyed by the reacting handle's id.
    EXPECT_EQ(reactions.keys(), QStringList{QString::number(anna)});

    const TMessageRecordPtr event = record(key(left));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->MessageType(), MessageTypeCode::Text);
    EXPECT_TRUE(event->MSG().endsWith("left the conversation."));
    EXPECT_EQ(event->MessageIndexRecordKey(), "NONECONTACTGchat5");

    // The chain holds only the kept one-to-one records, in date order; the empty entry falls where
    // the subject-only row sits, and the deleted row, the empty row and both reactions are
    // missing.
    EXPECT_EQ(chainTexts(conversation(annaKey)),
              (QStringList{"like me", "", "from this phone", "not sent", "odd"}));
}

// Mode 1: the index read builds only the conversation list; a conversation's messages are read
// when it is opened, and only the first time.
TEST_F(ReadingTest, TheConversationListComesFirstAndEachConversationIsReadOnceOnDemand) {
    SmsDbFixture& sms = makeDatabase();
    const qint64 annaIMessage = sms.addHandle(QStringLiteral("+15550100001"));
    const qint64 annaSMS = sms.addHandle(QStringLiteral("+1 555 010 0001"), QStringLiteral("SMS"));
    const qint64 ben = sms.addHandle(QStringLiteral("ben@example.com"));
    const qint64 viaIMessage = sms.addChat(QStringLiteral("+15550100001"), {annaIMessage});
    const qint64 viaSMS = sms.addChat(QStringLiteral("+15550100001"), {annaSMS}, {}, {}, {},
                                      {{"account_login", "P:+15550109999"}});
    const qint64 club = sms.addChat(QStringLiteral("chat88"), {annaIMessage, ben}, QStringLiteral("chat88"),
                                    QStringLiteral("Book club"), QStringLiteral("+1 555 010 9999"));
    // A blackholed chat is left out, which is why the list holds two conversations, not three.
    const qint64 blackholed = sms.addChat(QStringLiteral("+15550100009"), {sms.addHandle("+15550100009")}, {},
                                          {}, {}, {{"is_blackholed", 1}});
    using SF = SmsDbFixture;
    sms.addMessage(viaSMS, {{"text", "sms one"},
                            {"date", SF::appleNanoseconds(T)},
                            {"handle_id", annaSMS},
                            {"service", "SMS"},
                            {"destination_caller_id", "+15550109999"}});
    sms.addMessage(viaIMessage, {{"text", "imsg one"},
                                 {"date", SF::appleNanoseconds(T + 50)},
                                 {"handle_id", annaIMessage},
                                 {"is_from_me", 1},
                                 {"destination_caller_id", "e:me@example.com"}});
    sms.addMessage(viaSMS, {{"text", "sms two"},
                            {"date", SF::appleNanoseconds(T + 100)},
                            {"handle_id", annaSMS},
                            {"service", "SMS"}});
    sms.addMessage(
        viaIMessage,
        {{"text", "imsg two"}, {"date", SF::appleNanoseconds(T + 200)}, {"handle_id", annaIMessage}});
    sms.addMessage(club,
                   {{"text", "chapter 3?"}, {"date", SF::appleNanoseconds(T + 30)}, {"handle_id", ben}});
    sms.addMessage(blackholed, {{"text", "spam"}, {"date", SF::appleNanoseconds(T + 300)}, {"handle_id", 4}});

    ASSERT_TRUE(readIndex());
    // The reader closes the database after the read, and the index read makes no message records.
    EXPECT_EQ(reader.database(), nullptr);
    EXPECT_TRUE(reader.GetMessageRecordList(0).isEmpty());
    ASSERT_EQ(reader.GetMessageIndexList(0).size(), 2);
    const ProgressSpy::Section index = progress.sections.value(2);
    EXPECT_EQ(index.max, 4 + 0 + 4 + 1);
    EXPECT_EQ(index.filled, index.max);

    // Two chats with one person: one conversation, the chat with the newer message first.
    const TMessageIndexRecordPtr anna = conversation(unknownPerson(annaIMessage, "15550100001"));
    ASSERT_TRUE(anna);
    // Status 1 marks a conversation whose messages have not been read yet; reading them sets it to
    // 0.
    EXPECT_EQ(anna->ReadMessageStatus(), 1u);
    EXPECT_EQ(anna->IndexType(), 1);
    // Chat ids are joined in DataString3 with the iMessage chat first, because its newest message
    // (T+200) is newer than the SMS chat's (T+100).
    EXPECT_EQ(anna->DataString3(), QStringLiteral("%1,%2").arg(viaIMessage).arg(viaSMS));
    EXPECT_EQ(anna->UnixTime(), quint64(T + 200));
    EXPECT_EQ(anna->MSG(), "sms two");  // the chat read last
    EXPECT_EQ(anna->DataString2(), "15550109999");
    EXPECT_EQ(anna->MessageAccountRecordDictionary().size(), 2);
    // Either chat id leads back to Anna's single conversation.
    EXPECT_EQ(reader.ChatIDToMessageIndexRecordKeyDictionary().value(QString::number(viaSMS)), anna->Key());

    const TMessageIndexRecordPtr bookClub = conversation(QStringLiteral("NONECONTACTGchat88"));
    ASSERT_TRUE(bookClub);
    EXPECT_EQ(bookClub->IndexType(), 2);
    EXPECT_EQ(bookClub->DisplayName(), "Book club");
    EXPECT_EQ(bookClub->MSG(), "chapter 3?");
    EXPECT_EQ(bookClub->DataString2(), "15550109999");
    EXPECT_EQ(bookClub->UnixTime(), quint64(T + 30));

    reader.setMessageReadModeVersion(1);
    progress.sections.clear();
    ASSERT_TRUE(reader.readSMSDB_mrmv2_Message(anna, 1, 50, 1));
    EXPECT_EQ(reader.database(), nullptr);
    EXPECT_EQ(anna->ReadMessageStatus(), 0u);
    EXPECT_EQ(chainTexts(anna), (QStringList{"sms one", "imsg one", "sms two", "imsg two"}));
    EXPECT_EQ(progress.sections.value(1).max, 4 + 6);
    EXPECT_EQ(progress.sections.value(1).filled, 4);
    // Sent rows name the owner's identity; received ones do not in this mode.
    const TMessageRecordDictionary& records = reader.GetMessageRecordList(0);
    for (const TMessageRecordPtr& r : records) {
        SCOPED_TRACE(r->MSG().toStdString());
        EXPECT_EQ(r->MessageIndexRecordKey(), anna->Key());
        if (r->Direction() == DirectionCode::Sent)
            EXPECT_EQ(reader.GetMyID(r->MyIDIndex()), "me@example.com");
        else
            EXPECT_EQ(r->MyIDIndex(), -1);
    }
    EXPECT_EQ(bookClub->ReadMessageStatus(), 1u);

    // Read once: with the database gone the second opening still succeeds and changes nothing.
    ASSERT_TRUE(QFile::remove(reader.FMessageDBPath()));
    // The conversation has already been read, so this call returns true without opening the file
    // and adds no records.
    EXPECT_TRUE(reader.readSMSDB_mrmv2_Message(anna, 1, 50, 1));
    EXPECT_EQ(records.size(), 4);
    // The book club was never read, so it needs the removed file; the call fails and the book
    // club's status stays unread.
    EXPECT_FALSE(reader.readSMSDB_mrmv2_Message(bookClub, 1, 50, 1));
    EXPECT_EQ(bookClub->ReadMessageStatus(), 1u);
}

TEST_F(ReadingTest, ConversationReadingTakesTheOtherHandleForARowWithoutItsOwn) {
    SmsDbFixture& sms = makeDatabase();
    const qint64 dora = sms.addHandle(QStringLiteral("+15550100004"));
    const qint64 chat =
        sms.addChat(QStringLiteral("chat9"), {dora}, QStringLiteral("chat9"), QStringLiteral("Us"));
    // Location-sharing events without a sender handle: the other person's address keeps the
    // received one; with neither it names nobody and is dropped.
    const qint64 withOther = sms.addMessage(chat, {{"handle_id", QVariant()},
                                                   {"other_handle", dora},
                                                   {"item_type", 4},
                                                   {"date", SmsDbFixture::appleNanoseconds(T)}});
    const qint64 withNobody = sms.addMessage(chat, {{"handle_id", QVariant()},
                                                    {"other_handle", 0},
                                                    {"item_type", 4},
                                                    {"date", SmsDbFixture::appleNanoseconds(T + 1)}});
    ASSERT_TRUE(readIndex());
    const TMessageIndexRecordPtr us = conversation(QStringLiteral("NONECONTACTGchat9"));
    ASSERT_TRUE(us);
    ASSERT_TRUE(reader.readSMSDB_mrmv2_Message(us, 1, 50, 1));
    const TMessageRecordPtr event = record(key(withOther));
    ASSERT_TRUE(event);
    // Taken from the other handle, the event is placed in the group's room and counts as received.
    EXPECT_EQ(event->DataString1(), "chat9");
    EXPECT_EQ(event->Direction(), DirectionCode::Received);
    EXPECT_TRUE(event->MSG().contains("sharing location"));
    EXPECT_FALSE(record(key(withNobody)));
}

// Runs the same database through both modes, each pass with its own reader and temporary folder.
TEST_F(ReadingTest, AttachmentsBecomeRecordsOfTheirOwnInBothModes) {
    for (const quint64 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        SmsDbFixture sms(dir.path());
        const qint64 anna = sms.addHandle(QStringLiteral("+15550100001"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100001"), {anna});
        // The text ends in U+FFFC, the object placeholder, which the text record drops, leaving
        // "Look".
        const qint64 photo = sms.addMessage(chat, {{"text", QString(QStringLiteral("Look") + QChar(0xFFFC))},
                                                   {"handle_id", anna},
                                                   {"date", SmsDbFixture::appleNanoseconds(T)}});
        const qint64 file = sms.addAttachment(photo, QStringLiteral("~/Library/SMS/Attachments/ab/01/a.jpg"),
                                              QStringLiteral("image/jpeg"));

        SMSMessageManager fresh;
        fresh.setFMessageDBPath(sms.path());
        fresh.setMessageReadModeVersion(mode);
        progress.sections.clear();
        const QString conversationKey = unknownPerson(anna, "15550100001");
        if (mode == 0) {
            ASSERT_TRUE(fresh.readSMSDB_mrmv1(2, 50, 1));
        } else {
            ASSERT_TRUE(fresh.readSMSDB_mrmv2_Index(2, 50, 1));
            EXPECT_EQ(progress.sections.value(2).max, 1 + 1 + 1 + 1);
            EXPECT_EQ(progress.sections.value(2).filled, progress.sections.value(2).max);
            const TMessageIndexRecordPtr index = fresh.GetMessageIndexList(0).value(conversationKey);
            ASSERT_TRUE(index);
            // The index read already counts the conversation's attachment rows before any message
            // is read.
            EXPECT_EQ(index->MMSCountInTable(), 1);
            ASSERT_TRUE(fresh.readSMSDB_mrmv2_Message(index, 1, 50, 1));
        }
        EXPECT_EQ(progress.sections.value(mode == 0 ? 2 : 1).filled, mode == 0 ? 8 : 1);

        const TMessageRecordDictionary& records = fresh.GetMessageRecordList(0);
        const TMessageRecordPtr text = records.value(key(photo));
        // The attachment becomes a separate record under clone 3:0 of the same row, pointing at
        // the attachment's row id and sharing the text's conversation.
        const TMessageRecordPtr image = records.value(key(photo, "3:0"));
        ASSERT_TRUE(text && image);
        EXPECT_EQ(text->MSG(), "Look");
        EXPECT_EQ(image->MessageType(), MessageTypeCode::Image);
        EXPECT_EQ(image->AttachmentFullKey(), QString::number(file));
        EXPECT_EQ(image->MessageIndexRecordKey(), conversationKey);
        EXPECT_TRUE(fresh.AttachmentDictionary().contains(QString::number(file)));
    }
}
