/*
 * Exercises how SMSMessageManager turns message rows into event records and attaches reactions to
 * their targets. The fixture maps handle 7 to the address 15550100 and can store target records in
 * record list 0. react() forwards to ParseMessageRecord_AssociatedMessage with a fixed GUID, so
 * each test varies only the reaction type, sender, direction, time, part indices and optional
 * attachments or emoji. Event rows are checked in two steps: ParseMessageRecord_item_type decides
 * whether a row is an event, then ParseMessageRecord_item_type_content writes its text. Reactions
 * are read back through associatedMessages, keyed by sender.
 */
#include "iosmessages/SMSMessageManager.h"

#include <gtest/gtest.h>

namespace {

// A reader that knows handle 7 (an address with no contact) and one group conversation whose
// only participant is that address.
class GroupEvents : public ::testing::Test {
protected:
    void SetUp() override {
        auto handle = std::make_shared<THandleRecord>();
        handle->setKey("7");
        handle->setvalue("15550100");
        reader.HandleIDToAddressDictionary().insert("7", handle);
    }

    // Registers an empty record under key so a reaction naming that key has a target; the returned
    // pointer shares the stored record, so later changes show through it.
    TMessageRecordPtr storeTarget(const QString& key) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(key);
        reader.GetMessageRecordList(0).insert(key, record);
        return record;
    }

    // The defaults describe a reaction on the first part with no attachments or emoji; nullptr for
    // either pointer means none was supplied.
    bool react(const QStringList& keys, qint64 type, const QString& handle, quint64 direction, qint64 time,
               qint64 rangeLocation = 0, qint64 partOffset = 0, const QStringList* attachments = nullptr,
               const QString* emoji = nullptr) {
        return reader.ParseMessageRecord_AssociatedMessage("GUID", keys, type, partOffset, rangeLocation, 1, time,
                                                           QString(), handle, direction, attachments, emoji);
    }

    SMSMessageManager reader;
};

// One row of the event table: the raw column values, the handles to name, the group title and the
// two expected results.
struct EventCase {
    qint64 itemType, groupActionType, messageActionType, shareStatus, shareDirection;
    const char* handleID;
    const char* otherHandleID;
    const char* groupTitle;
    bool isEvent;       // the first check
    const char* text;   // nullptr: the text step declines
};

TEST_F(GroupEvents, EventRowsGetTheirKindAndText) {
    // Across the table, the removal, leaving and sharing rows show handle 7 as its address while
    // "0" and the unknown "99" appear as You. The rename rows say You for a record with no stored
    // conversation. Share status 1 means stopped and 0 started, and message action 1 makes a
    // kept-message row decline its text. Item types 0 and 6, and type 1 without a group action,
    // are not events; the double spaces in the rename text are expected exactly.
    const EventCase cases[] = {
        {1, 1, 0, 0, 0, "7", "0", "", true, "15550100 removed You from the conversation."},
        {1, 0, 0, 0, 0, "7", "0", "", false, nullptr},
        {2, 0, 0, 0, 0, "7", "", "Family", true, "You  named the conversation  Family"},
        {2, 0, 0, 0, 0, "7", "", "", true, "You removed the name from the conversation."},
        {3, 0, 0, 0, 0, "7", "", "", true, "15550100 left the conversation."},
        {3, 0, 0, 0, 0, "99", "", "", true, "You left the conversation."},
        {4, 0, 0, 1, 0, "7", "0", "", true, "15550100 stopped sharing location with You"},
        {4, 0, 0, 0, 1, "0", "7", "", true, "You started sharing location with 15550100"},
        {4, 0, 0, 1, 1, "0", "7", "", true, "You stopped sharing location with 15550100"},
        {5, 0, 0, 0, 0, "7", "", "", true, "15550100 kept a message from you"},
        {5, 0, 2, 0, 0, "7", "", "", true, "15550100 kept a message from you"},
        {5, 0, 1, 0, 0, "7", "", "", true, nullptr},
        {0, 0, 0, 0, 0, "7", "", "", false, nullptr},
        {6, 0, 0, 0, 0, "7", "", "", false, nullptr},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "item_type " << c.itemType << " / " << c.groupActionType << " / "
                                        << c.messageActionType << " / " << c.shareStatus);
        auto record = std::make_shared<TMessageRecord>();
        // ASSERT so a wrong classification ends the test before the text step runs on a record in
        // an unexpected state.
        ASSERT_EQ(reader.ParseMessageRecord_item_type(record, c.itemType, c.groupActionType), c.isEvent);
        if (c.isEvent) {
            EXPECT_EQ(record->MessageType(), MessageTypeCode::Event);
            EXPECT_FALSE(record->DisplayInIndex());
            EXPECT_EQ(record->GetAdditionalInfo("ItemType").toLongLong(), c.itemType);
        } else {
            // A non-event row must leave the record untouched, with no type and no extra info.
            EXPECT_EQ(record->MessageType(), MessageTypeCode::Unset);
            EXPECT_FALSE(record->hasAdditionalInfo());
        }
        const bool wrote = reader.ParseMessageRecord_item_type_content(
            record, c.itemType, c.groupActionType, c.messageActionType, c.shareStatus, c.shareDirection,
            c.handleID, c.otherHandleID, c.groupTitle);
        EXPECT_EQ(wrote, c.text != nullptr);
        EXPECT_EQ(record->MSG().toStdString(), c.text ? std::string(c.text) : std::string());
    }
}

TEST_F(GroupEvents, ANamedGroupUsesTheSendersNameFromItsConversation) {
    auto participant = std::make_shared<TMessageAccountRecord>();
    participant->setKey("0");
    participant->addAddress("15550100");
    participant->setHandleID("7");
    auto conversation = std::make_shared<TMessageIndexRecord>();
    conversation->setKey("NONECONTACTGchat1");
    conversation->AddAccountRecord(participant);
    reader.GetMessageIndexList(0).insert(conversation->Key(), conversation);

    // Unlike the plain type 2 case above, this record belongs to a stored conversation whose
    // account has handle 7, so the received rename names that participant's address instead of
    // You.
    auto record = std::make_shared<TMessageRecord>();
    record->setMessageIndexRecordKey("NONECONTACTGchat1");
    record->setMessageAccountRecordKey("0");
    record->setDirection(DirectionCode::Received);
    ASSERT_TRUE(reader.ParseMessageRecord_item_type(record, 2, 0));
    ASSERT_TRUE(reader.ParseMessageRecord_item_type_content(record, 2, 0, 0, 0, 0, "7", "", "Family"));
    EXPECT_EQ(record->MSG(), "15550100  named the conversation  Family");
}

TEST_F(GroupEvents, ASendersReactionsFollowTheirOrder) {
    const TMessageRecordPtr target = storeTarget("1-5-0");
    const QStringList keys{"1-5-0"};

    ASSERT_TRUE(react(keys, 2001, "7", DirectionCode::Received, 100));
    ASSERT_TRUE(react(keys, 2001, "7", DirectionCode::Received, 200));  // the first one stays
    // associatedMessages reads the table stored on the target, one entry per sender key.
    auto entries = SMSMessageManager::associatedMessages(*target);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.value("7").UnixTime(), 100);
    EXPECT_EQ(entries.value("7").MessageType(), 2001);
    EXPECT_EQ(entries.value("7").MessageDirection(), DirectionCode::Received);
    EXPECT_EQ(entries.value("7").MessageHandleID(), "7");

    // The owner's reaction is kept under "0", whatever handle the row names.
    ASSERT_TRUE(react(keys, 2003, "7", DirectionCode::Sent, 150));
    EXPECT_EQ(SMSMessageManager::associatedMessages(*target).value("0").MessageType(), 2003);

    // Type 3001 removes handle 7's 2001 entry and leaves the owner's entry under "0".
    ASSERT_TRUE(react(keys, 3001, "7", DirectionCode::Received, 300));
    entries = SMSMessageManager::associatedMessages(*target);
    EXPECT_FALSE(entries.contains("7"));
    EXPECT_TRUE(entries.contains("0"));

    // After the removal the same handle can react again, here with type 2000.
    ASSERT_TRUE(react(keys, 2000, "7", DirectionCode::Received, 400));
    EXPECT_EQ(SMSMessageManager::associatedMessages(*target).value("7").MessageType(), 2000);

    // A removal with nothing to remove still leaves the (empty) table on its target.
    const TMessageRecordPtr other = storeTarget("1-6-0");
    ASSERT_TRUE(react({"1-6-0"}, 3000, "7", DirectionCode::Received, 500));
    EXPECT_TRUE(other->GetAdditionalInfo("associated_message").isValid());
    EXPECT_TRUE(SMSMessageManager::associatedMessages(*other).isEmpty());
}

TEST_F(GroupEvents, AReactionFindsThePartOfItsTarget) {
    struct Case {
        QStringList keys;
        qint64 rangeLocation, partOffset;
        const char* attachedTo;  // nullptr: nothing is attached
    };
    // A reaction attaches only to the target its range location and part offset select, and the
    // call returns true only then. "1-404-0" is listed but never stored, and an empty key list has
    // nothing to select.
    const Case cases[] = {
        {{"1-5-0"}, 0, 0, "1-5-0"},
        {{"1-5-1", "1-5-0"}, 0, 0, "1-5-0"},                  // past the subject copy
        {{"1-8-0", "1-9-0", "1-5-0"}, 2, 0, "1-5-0"},          // two attachments, then the text
        {{"1-8-0", "1-9-0", "1-5-0"}, 3, 0, nullptr},          // beyond the stored parts
        {{"1-8-0", "1-9-0", "1-5-0"}, -1, 0, nullptr},         // a negative range names nothing
        {{"1-5-1", "1-5-0"}, 0, -1, "1-5-1"},                  // no part offset: the subject copy
        {{"1-5-0"}, 0, -1, nullptr},
        {{"1-404-0"}, 0, 0, nullptr},                          // target not stored
        {{}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join(',').toStdString() + " at " + std::to_string(c.rangeLocation));
        // Emptied for every case so a table attached in an earlier case cannot look like a match.
        reader.GetMessageRecordList(0).clear();
        for (const QString& key : c.keys)
            if (key != "1-404-0") storeTarget(key);
        EXPECT_EQ(react(c.keys, 2000, "7", DirectionCode::Received, 1, c.rangeLocation, c.partOffset),
                  c.attachedTo != nullptr);
        for (const QString& key : c.keys) {
            const TMessageRecordPtr record = reader.GetMessageRecordList(0).value(key);
            // Keys that were never stored have no record to check.
            if (!record) continue;
            EXPECT_EQ(record->GetAdditionalInfo("associated_message").isValid(),
                      c.attachedTo && key == QLatin1String(c.attachedTo))
                << key.toStdString();
        }
    }
}

TEST_F(GroupEvents, EmojiAndStickerReactionsCarryTheirContent) {
    const TMessageRecordPtr target = storeTarget("1-5-0");
    const QString emoji = QStringLiteral("\U0001F389");
    // Type 2006 stores the supplied emoji as the content of the sender's entry.
    ASSERT_TRUE(react({"1-5-0"}, 2006, "7", DirectionCode::Received, 1, 0, 0, nullptr, &emoji));
    EXPECT_EQ(SMSMessageManager::associatedMessages(*target).value("7").Content(), emoji);

    // Unknown kinds and stickers without an attachment attach nothing.
    const QStringList none;
    // Each of these types is refused and attaches nothing under sender 8.
    for (qint64 type : {1000, 1999, 2008, 3006}) EXPECT_FALSE(react({"1-5-0"}, type, "8", 2, 1)) << type;
    // Type 2007 needs a non-empty attachment list; both a null list and an empty one are refused.
    EXPECT_FALSE(react({"1-5-0"}, 2007, "8", 2, 1, 0, 0, nullptr));
    EXPECT_FALSE(react({"1-5-0"}, 2007, "8", 2, 1, 0, 0, &none));
    EXPECT_FALSE(SMSMessageManager::associatedMessages(*target).contains("8"));

    // Without a loader the sticker still counts, without a preview.
    const QStringList attachments{"att-1", "att-2"};
    ASSERT_TRUE(react({"1-5-0"}, 2007, "8", 2, 1, 0, 0, &attachments));
    EXPECT_TRUE(SMSMessageManager::associatedMessages(*target).value("8").Content().isEmpty());

    QStringList asked;
    // Recording the loader's calls shows that only the first attachment key is asked for, and the
    // path it returns becomes the sticker entry's content.
    reader.setStickerPreviewLoader([&](const QString& key) {
        asked << key;
        return QStringLiteral("/previews/%1@1x.png").arg(key);
    });
    ASSERT_TRUE(react({"1-5-0"}, 2007, "9", 2, 1, 0, 0, &attachments));
    EXPECT_EQ(asked, QStringList{"att-1"});
    EXPECT_EQ(SMSMessageManager::associatedMessages(*target).value("9").Content(), "/previews/att-1@1x.png");
}

}  // namespace
