/*
 * Drives SMSMessageManager's linking step directly, without a database. The fixture fills the
 * reader's handle, chat and address-book tables and builds message and sender records by hand. It
 * then passes them to AddMessageRecord_mrmv1 (the whole-read path) or to AddMessageRecord_mrmv2
 * (where the record already names its conversation). Each test checks which conversation key,
 * participant key and list a record ended in, and what the call changed in the chat and its
 * participants. A new reader is made for each test, but the grouping setting lives in the shared
 * commonController, so TearDown resets it after every test.
 */
#include "iosmessages/SMSMessageManager.h"

#include "model/commonController.h"

#include <gtest/gtest.h>

namespace {

class Linking : public ::testing::Test {
protected:
    // The controller is one instance for the whole process; without clearing this setting, the
    // grouping chosen in one test would still be in force in every test that runs after it.
    void TearDown() override {
        commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTTHREADUNDER"), QVariant());
    }

    void addHandle(const QString& id, const QString& address) {
        // Registers a handle id with its address, so the linking step can turn a chat's
        // comma-separated handle list, or a sender's handle, into an address.
        auto handle = std::make_shared<THandleRecord>();
        handle->setKey(id);
        handle->setvalue(address);
        reader.HandleIDToAddressDictionary().insert(id, handle);
    }
    TChatRecordPtr addChat(const QString& chatID, const QString& identifier, const QString& handles,
                           const QString& name) {
        // Stores the chat twice: under its id, and from its identifier back to that id, which is
        // how a message's room (DataString1) finds it. The returned pointer lets a test watch the
        // chat's handle list grow.
        auto chat = std::make_shared<TChatRecord>();
        chat->setChatIdentifier(identifier);
        chat->setHandleIDs(handles);
        chat->setDisplayName(name);
        reader.ChatDictionary_mrmv1().insert(chatID, chat);
        reader.ChatIdentifierToChatIDDictionary_mrmv1().insert(identifier, chatID);
        return chat;
    }
    // A person of the address book with one phone number per multi-value id.
    void addContact(const QString& personKey, const QString& name, const QList<QPair<QString, QString>>& numbers) {
        auto person = std::make_shared<TMessagePersonRecord>();
        person->setFirstName(name);
        reader.AddToABPerson(personKey, person);
        for (const auto& [id, number] : numbers) {
            reader.AddToABMultiValue(id, personKey, number, TABMultiValueRecord::FromAddressBook);
            // Each number is also indexed under its last four digits, e.g. "5551234567" under
            // "4567", next to the multi-value id that points back to the person.
            reader.AddToABPhoneLastFour(number.right(4), id);
        }
    }

    struct Message {
        TMessageRecordPtr record;
        TMessageAccountRecordPtr sender;
    };
    // A message row as the row step hands it over: the sender's address (nullptr = none)
    // and handle, the room of a group message.
    static Message message(int rowID, quint64 direction, const char* address, const QString& handle,
                           const QString& room = QString(), quint64 detail = 0) {
        // The time grows with the row id (row 10 gives 1600000010 as the first argument), so later
        // rows are later messages; detail goes to DBTypeDetail, where 1 moves the record to the
        // deleted lists in one test below.
        Message m{std::make_shared<TMessageRecord>(), std::make_shared<TMessageAccountRecord>()};
        m.record->setROWID(QString::number(rowID));
        m.record->setDirection(direction);
        m.record->setDataString1(room);
        m.record->setDBTypeDetail(detail);
        m.record->setUnixTime(1.6e9 + rowID, 2e9);
        // A null address leaves the sender with no address at all, which is not the same as an
        // empty string: the address-less received group row is dropped, while rows with an empty
        // address are kept.
        if (address) m.sender->addAddress(QString::fromUtf8(address));
        m.sender->setHandleID(handle);
        return m;
    }
    // Both return whether the record was stored; add2 relies on the caller to have set the
    // record's conversation key first.
    bool add1(const Message& m) { return reader.AddMessageRecord_mrmv1(m.record, m.sender); }
    bool add2(const Message& m) { return reader.AddMessageRecord_mrmv2(m.record, m.sender); }

    // Renders each participant as key=address, with a trailing + when AppAdd is set, e.g. "3=444+"
    // for a sender who joined after the chat's own handles.
    QStringList participantAddresses(const TMessageIndexRecordPtr& conversation) {
        QStringList addresses;
        for (const auto& p : conversation->MessageAccountRecordDictionary().values())
            addresses << p->Key() + QLatin1Char('=') + p->getAddresses(0) + (p->AppAdd() ? "+" : "");
        return addresses;
    }

    SMSMessageManager reader;
};

// The chat's handles 3,5,7 become participants 0,1,2 in that order, so the sender at 222 (handle
// 5) links to participant 1, and the record key 1-10-0 is built from prefix 1, row 10 and clone 0.
TEST_F(Linking, AGroupTakesTheChatsHandlesAndAnUnlistedSenderJoinsIt) {
    addHandle("3", "111");
    addHandle("5", "222");
    addHandle("7", "333");
    addHandle("9", "444");
    const TChatRecordPtr chat = addChat("1", "chat1", "3,5,7", "Friends");

    const Message first = message(10, 2, "222", "5", "chat1");
    ASSERT_TRUE(add1(first));
    const TMessageIndexRecordPtr group = reader.GetMessageIndexList(0).value("NONECONTACTGchat1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->IndexType(), 2);
    EXPECT_EQ(group->DisplayName(), "Friends");
    EXPECT_EQ(group->Key(), "NONECONTACTGchat1");
    EXPECT_EQ(participantAddresses(group), QStringList({"0=111", "1=222", "2=333"}));
    EXPECT_EQ(first.record->Key(), "1-10-0");
    EXPECT_EQ(first.record->MessageAccountRecordKey(), "1");
    EXPECT_EQ(first.record->MessageIndexRecordKey(), "NONECONTACTGchat1");
    EXPECT_FALSE(first.sender->AppAdd());

    // Handle 9 is not in the chat: its sender is added as participant 3 with AppAdd set, and ",9"
    // is appended to the chat's handle list.
    const Message newcomer = message(11, 2, "444", "9", "chat1");
    ASSERT_TRUE(add1(newcomer));
    EXPECT_EQ(newcomer.record->MessageAccountRecordKey(), "3");
    EXPECT_EQ(participantAddresses(group).last(), "3=444+");
    EXPECT_EQ(chat->HandleIDs(), "3,5,7,9");
    // Both rows stay in list 0; being unlisted does not get the newcomer dropped.
    EXPECT_EQ(reader.GetMessageRecordList(0).size(), 2);
}

// Handle 4 has the same address as handle 3, so the second sender is matched by address to
// participant 0 and no new participant is made.
TEST_F(Linking, ASecondHandleOfTheSameAddressMatchesTheFirstParticipant) {
    addHandle("3", "5551234567");
    addHandle("4", "5551234567");
    addChat("1", "chat1", "3", "");
    ASSERT_TRUE(add1(message(10, 2, "5551234567", "3", "chat1")));
    const Message other = message(11, 2, "5551234567", "4", "chat1");
    ASSERT_TRUE(add1(other));
    EXPECT_EQ(other.record->MessageAccountRecordKey(), "0");
    EXPECT_EQ(reader.GetMessageIndexList(0).value("NONECONTACTGchat1")->MessageAccountRecordDictionary().size(), 1);
}

TEST_F(Linking, GroupMessagesWithoutSenderAreDroppedOnlyWhenReceived) {
    // No chat known: the room names the conversation and its first participant is the sender.
    EXPECT_FALSE(add1(message(10, 2, nullptr, "", "room")));
    EXPECT_TRUE(reader.GetMessageRecordList(0).isEmpty());

    // The same room with direction 1 is kept, but with no address it matches no participant, so
    // its participant key stays empty.
    const Message sent = message(11, 1, nullptr, "", "room");
    ASSERT_TRUE(add1(sent));
    EXPECT_EQ(sent.record->MessageAccountRecordKey(), "");
    const TMessageIndexRecordPtr group = reader.GetMessageIndexList(0).value("NONECONTACTGroom");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->DisplayName(), "room");
    EXPECT_EQ(reader.GetMessageRecordList(0).value("1-11-0"), sent.record);
}

TEST_F(Linking, OneToOneMessagesOfAContactGroupPerPersonOrPerAddress) {
    addContact("1", "Ann", {{"11", "5551234567"}, {"12", "5559876543"}});
    addHandle("3", "5551234567");
    addHandle("4", "5559876543");

    // Each pass clears both lists and sets the grouping: "1" gathers both of Ann's numbers into
    // one conversation keyed by her person key, "2" keeps one conversation per multi-value id (11
    // and 12).
    for (const char* grouping : {"1", "2"}) {
        SCOPED_TRACE(grouping);
        // The reader lives on between passes; without clearing, the second pass would find the
        // conversations made by the first.
        reader.GetMessageIndexList(0).clear();
        reader.GetMessageRecordList(0).clear();
        commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTTHREADUNDER"), QString::fromLatin1(grouping));
        const Message a = message(10, 2, "5551234567", "3");
        const Message b = message(11, 1, "5559876543", "4");
        ASSERT_TRUE(add1(a));
        ASSERT_TRUE(add1(b));
        const auto& conversations = reader.GetMessageIndexList(0);
        if (QLatin1String(grouping) == QLatin1String("1")) {
            ASSERT_EQ(conversations.keys(), QStringList({"1"}));
            const TMessageIndexRecordPtr ann = conversations.value("1");
            EXPECT_EQ(ann->IndexType(), 1);
            EXPECT_EQ(a.record->MessageAccountRecordKey(), "0");
            EXPECT_EQ(b.record->MessageAccountRecordKey(), "1");  // the second number joins as added
            EXPECT_TRUE(b.sender->AppAdd());
            EXPECT_EQ(ann->MessageAccountRecordDictionary().value("0")->ABPersonRecord()->FirstName(), "Ann");
        } else {
            QStringList keys = conversations.keys();
            keys.sort();
            EXPECT_EQ(keys, QStringList({"11", "12"}));
            EXPECT_EQ(b.record->MessageIndexRecordKey(), "12");
        }
    }
}

// An unknown one-to-one sender gets a conversation keyed by its handle and address,
// NONECONTACT-3-5550001111, and becomes its participant 0.
TEST_F(Linking, AnUnknownOneToOneSenderWithoutAKnownHandleGetsNoParticipantKeyLater) {
    const Message first = message(10, 2, "5550001111", "3");
    ASSERT_TRUE(add1(first));
    EXPECT_EQ(first.record->MessageIndexRecordKey(), "NONECONTACT-3-5550001111");
    EXPECT_EQ(first.record->MessageAccountRecordKey(), "0");

    // The number written otherwise under a handle the table does not know: the same
    // conversation, but no participant key.
    const Message second = message(11, 2, "+1 555 000 1111", "8");
    ASSERT_TRUE(add1(second));
    EXPECT_EQ(second.record->MessageIndexRecordKey(), "NONECONTACT-3-5550001111");
    EXPECT_EQ(second.record->MessageAccountRecordKey(), "");
    EXPECT_TRUE(second.sender->AppAdd());

    // Written as the participant's address, under yet another handle: that participant.
    const Message third = message(12, 2, "5550001111", "9");
    ASSERT_TRUE(add1(third));
    EXPECT_EQ(third.record->MessageAccountRecordKey(), "0");
    EXPECT_FALSE(third.sender->AppAdd());

    EXPECT_FALSE(add1(message(13, 1, nullptr, "")));  // one-to-one: dropped whatever the direction
}

// Two rows with an empty (not null) address and no handle are both kept and share one
// conversation, whose first and last record keys follow row ids 10 and 11.
TEST_F(Linking, MessagesWithAnEmptyAddressAndNoHandleShareOneConversation) {
    const Message a = message(10, 2, "", "");
    const Message b = message(11, 2, "", "");
    ASSERT_TRUE(add1(a));
    ASSERT_TRUE(add1(b));
    EXPECT_FALSE(a.record->MessageIndexRecordKey().isEmpty());
    EXPECT_EQ(a.record->MessageIndexRecordKey(), b.record->MessageIndexRecordKey());
    const TMessageIndexRecordPtr shared = reader.GetMessageIndexList(0).value(a.record->MessageIndexRecordKey());
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->FirstMessageRecordKey(), "1-10-0");
    EXPECT_EQ(shared->LastMessageRecordKey(), "1-11-0");
}

// Detail 1 changes the key prefix from 1 to 4 and puts both the record and its conversation in
// list 1; list 0 stays empty.
TEST_F(Linking, ARecentlyDeletedRecordGoesToTheDeletedList) {
    const Message m = message(10, 2, "5550001111", "3", QString(), 1);
    ASSERT_TRUE(add1(m));
    EXPECT_EQ(m.record->Key(), "4-10-0");
    EXPECT_TRUE(reader.GetMessageIndexList(0).isEmpty());
    const TMessageIndexRecordPtr deleted = reader.GetMessageIndexList(1).value("NONECONTACT-3-5550001111");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->DBTypeMain(), 1u);
    EXPECT_EQ(reader.GetMessageRecordList(1).value("4-10-0"), m.record);
}

// Conversation-first mode: the test builds the conversations itself, Ann's with a single
// participant 0 at handle 3 and an empty group, and each case sets the record's conversation key
// before add2.
TEST_F(Linking, ConversationFirstModeLinksIntoTheNamedConversation) {
    addContact("1", "Ann", {{"11", "5551234567"}});
    addHandle("3", "5551234567");
    addHandle("4", "5551234567");
    addHandle("9", "444");
    auto ann = std::make_shared<TMessageIndexRecord>();
    ann->setKey("1");
    auto first = std::make_shared<TMessageAccountRecord>();
    first->addAddress("5551234567");
    first->setHandleID("3");
    first->setKey("0");
    ann->AddAccountRecord(first);
    reader.GetMessageIndexList(0).insert("1", ann);
    auto group = std::make_shared<TMessageIndexRecord>();
    group->setKey("NONECONTACTGchat1");
    group->setIndexType(2);
    reader.GetMessageIndexList(0).insert(group->Key(), group);

    struct Case {
        const char* conversation;
        const char* room;
        const char* handle;
        const char* address;
        quint64 direction;
        bool stored;
        const char* participantKey;
    } cases[] = {
        {"1", "", "3", "5551234567", 2, true, "0"},        // the listed participant
        {"1", "", "4", "5551234567", 2, true, "0"},        // another handle, same address
        {"1", "", "7", "777", 2, true, ""},                // unknown handle: no participant
        {"NONECONTACTGchat1", "chat1", "9", "444", 2, true, "0"},  // a new group sender joins
        {"NONECONTACTGchat1", "chat1", "9", "444", 2, true, "0"},  // and is matched next time
        {"NONECONTACTGchat1", "chat1", "", nullptr, 2, false, ""},
        {"NONECONTACTGchat1", "chat1", "", nullptr, 1, true, ""},
    };
    // Row ids start at 20 and rise by one per case, so the trace names the failing case.
    int rowID = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(rowID);
        Message m = message(rowID++, c.direction, c.address, QString::fromLatin1(c.handle), QString::fromLatin1(c.room));
        m.record->setMessageIndexRecordKey(QString::fromLatin1(c.conversation));
        EXPECT_EQ(add2(m), c.stored);
        EXPECT_EQ(m.record->MessageAccountRecordKey(), c.participantKey);
        if (c.stored) {
            EXPECT_EQ(m.record->MessageIndexRecordKey(), c.conversation);
        }
    }
    EXPECT_EQ(ann->MessageAccountRecordDictionary().size(), 1);
    // The repeated group sender was matched, not added again: the group holds exactly one
    // participant, flagged as added.
    EXPECT_EQ(participantAddresses(group), QStringList({"0=444+"}));
    EXPECT_EQ(ann->MessageAccountRecordDictionary().value("0")->ABPersonRecord(), nullptr);  // made by the caller
}

}  // namespace
