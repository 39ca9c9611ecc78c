// Both read modes before any message becomes a record: what a missing or damaged database
// gives, the lookup tables of a whole read, and the progress sections.

#include "ReadingTestSupport.h"
#include "support/HostileView.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace {

using Layout = SmsDbFixture::Layout;

// Pairs a label with a call to one of the three read entry points, so each test can run every mode
// over the same input. The conversation argument is used only by the conversation read.
struct ReadCase {
    const char* name;
    std::function<bool(SMSMessageManager&, const TMessageIndexRecordPtr&)> read;
};

// Holds the whole read, the index pass and the read of one conversation's messages. The tests that
// loop over this table expect the three modes to fail in the same way on a broken database.
const ReadCase kReads[] = {
    {"whole",
     [](SMSMessageManager& r, const TMessageIndexRecordPtr&) { return r.readSMSDB_mrmv1(2, 50, 1); }},
    {"index",
     [](SMSMessageManager& r, const TMessageIndexRecordPtr&) { return r.readSMSDB_mrmv2_Index(2, 50, 1); }},
    {"conversation", [](SMSMessageManager& r,
                        const TMessageIndexRecordPtr& c) { return r.readSMSDB_mrmv2_Message(c, 1, 50, 1); }},
};

// Builds an index record whose data string 3 holds the given chats value and whose read status is
// 1. The tests check that the status is still 1 afterwards, which shows a failed read leaves the
// conversation untouched.
TMessageIndexRecordPtr unreadConversation(const QString& chats) {
    auto conversation = std::make_shared<TMessageIndexRecord>();
    conversation->setKey(QStringLiteral("NONECONTACTGchat1"));
    conversation->setDataString3(chats);
    conversation->setReadMessageStatus(1);
    return conversation;
}

}  // namespace

// Runs each of three unusable paths through all three modes. Every pair must return false, make no
// progress call, leave no open database, no handles and no conversations, set no recently deleted
// list, and keep the conversation's status.
TEST_F(ReadingTest, AMissingOrUnopenableDatabaseGivesNoAndTouchesNothing) {
    const struct {
        const char* name;
        std::function<QString(const QString&)> prepare;
    } places[] = {
        {"no file", [](const QString& f) { return QDir(f).filePath(QStringLiteral("absent.db")); }},
        {"a folder",
         [](const QString& f) {
             // A folder named like a database makes a path that exists but cannot be opened as a
             // file.
             QDir(f).mkdir(QStringLiteral("folder.db"));
             return QDir(f).filePath(QStringLiteral("folder.db"));
         }},
        {"no path", [](const QString&) { return QString(); }},
    };
    for (const auto& place : places) {
        for (const ReadCase& read : kReads) {
            SCOPED_TRACE(std::string(place.name) + " / " + read.name);
            // Each pair uses a new manager, so tables left over from an earlier pair cannot hide a
            // failure.
            SMSMessageManager fresh;
            fresh.setFMessageDBPath(place.prepare(folder.path()));
            const TMessageIndexRecordPtr conversation = unreadConversation(QStringLiteral("1"));
            // The spy is shared by every iteration, so its count is reset before each read.
            progress.calls = 0;
            EXPECT_FALSE(read.read(fresh, conversation));
            EXPECT_EQ(progress.calls, 0);
            EXPECT_EQ(fresh.database(), nullptr);
            EXPECT_TRUE(fresh.HandleIDToAddressDictionary().isEmpty());
            EXPECT_TRUE(fresh.GetMessageIndexList(0).isEmpty());
            EXPECT_FALSE(fresh.RecoverableMessageDictionary_mrmv1().has_value());
            EXPECT_EQ(conversation->ReadMessageStatus(), 1u);
        }
    }
    // Trying to open the absent path must not create the file.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("absent.db"))));
}

TEST_F(ReadingTest, ADamagedDatabaseIsClosedAgainWhateverTheResult) {
    // Overwrites the fixture's sms.db path with 4096 bytes of 'x', so the file exists but holds no
    // database schema.
    QFile damaged(reader.FMessageDBPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();

    const TMessageIndexRecordPtr conversation = unreadConversation(QStringLiteral("1"));
    // Opening reads the schema, so a file that is no database cannot be opened: every read
    // reports NO instead of an empty success.
    const bool expected[] = {false, false, false};
    for (size_t i = 0; i < std::size(kReads); ++i) {
        SCOPED_TRACE(kReads[i].name);
        EXPECT_EQ(kReads[i].read(reader, conversation), expected[i]);
        // Checked after each mode, so a connection left open by one read cannot go unnoticed by
        // the next.
        EXPECT_EQ(reader.database(), nullptr);
    }
    EXPECT_TRUE(reader.GetMessageIndexList(0).isEmpty());
    EXPECT_EQ(conversation->ReadMessageStatus(), 1u);
}

// A view, or a table whose columns are computed at each read, in place of a table the reader
// reads is read as a damaged database in every mode: no reading, nothing listed. Computed
// columns of a few hundred microseconds a value held a reading for seconds per hundred messages.
TEST_F(ReadingTest, AViewOrComputedColumnsInPlaceOfATableReadAsADamagedDatabase) {
    // Fills one chat with 200 messages, so a slow computed column would show up as a long reading
    // time.
    const qint64 alice = makeDatabase().addHandle(QStringLiteral("+15550100"));
    const qint64 chat = db->addChat(QStringLiteral("+15550100"), {alice});
    // Wrapping the 200 inserts in one transaction makes them commit once instead of once per
    // message.
    ASSERT_TRUE(db->exec(QStringLiteral("BEGIN")));
    for (int n = 1; n <= 200; ++n)
        db->addMessage(chat, {{QStringLiteral("text"), QStringLiteral("message %1").arg(n)},
                              {QStringLiteral("handle_id"), alice},
                              {QStringLiteral("date"), SmsDbFixture::appleNanoseconds(1700000000 + n)}});
    ASSERT_TRUE(db->exec(QStringLiteral("COMMIT")));
    // Closes the fixture's connection before the file is copied and later removed.
    db.reset();
    const QString path = reader.FMessageDBPath();
    const QString whole = folder.filePath(QStringLiteral("whole.db"));
    // whole.db keeps an unaltered copy, so each table and kind below starts from the same good
    // database.
    ASSERT_TRUE(QFile::copy(path, whole));
    ASSERT_TRUE(readWhole());
    // Baseline: the unaltered file yields one conversation, so an empty list later comes only from
    // the replaced table.
    ASSERT_EQ(reader.GetMessageIndexList(0).size(), 1);

    for (const char* table : {"message", "chat", "handle", "chat_message_join"})
        for (const HostileView::Kind kind : HostileView::kKinds) {
            SCOPED_TRACE(std::string(table) + ", " + HostileView::name(kind));
            // QFile::copy does not overwrite an existing file, so the altered copy is removed
            // first.
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QFile::copy(whole, path));
            ASSERT_TRUE(HostileView::replaceTable(path, table, kind,
                                                  {QStringLiteral("ROWID"), QStringLiteral("guid")}));
            for (const ReadCase& read : kReads) {
                SCOPED_TRACE(read.name);
                // Clearing the reader between modes keeps lists from the previous mode from
                // masking an empty result.
                reader.clear();
                reader.setFMessageDBPath(path);
                EXPECT_FALSE(read.read(reader, unreadConversation(QStringLiteral("1"))));
                EXPECT_EQ(reader.database(), nullptr);
                EXPECT_TRUE(reader.GetMessageIndexList(0).isEmpty());
            }
        }
}

TEST_F(ReadingTest, AWholeReadFillsHandlesChatsAndTheRecentlyDeletedList) {
    // Builds a group chat with two handles, a one-handle chat, a chat with no handles, and one
    // group message marked recoverable.
    SmsDbFixture& sms = makeDatabase();
    const qint64 anna = sms.addHandle(QStringLiteral("+1 (555) 010-0001"));
    const qint64 ben = sms.addHandle(QStringLiteral("ben@example.com"));
    const qint64 group = sms.addChat(QStringLiteral("chat900"), {anna, ben}, QStringLiteral("chat900"),
                                     QStringLiteral("Climbing"), QStringLiteral("+44 7700-900123"));
    const qint64 single = sms.addChat(QStringLiteral("+1 555 010 0001"), {anna});
    const qint64 lonely = sms.addChat(QStringLiteral("nobody"), {});
    const qint64 gone = sms.addMessage(group, {{"text", "oops"}, {"date", 5}});
    sms.addMessage(single, {{"text", "hi"}, {"date", 6}});
    sms.markRecoverable(group, gone);

    ASSERT_TRUE(readWhole());
    // A successful read also closes the database afterwards.
    EXPECT_EQ(reader.database(), nullptr);

    ASSERT_EQ(reader.HandleIDToAddressDictionary().size(), 2);
    const THandleRecordPtr annaHandle = reader.HandleIDToAddressDictionary().value(QString::number(anna));
    ASSERT_TRUE(annaHandle);
    EXPECT_EQ(annaHandle->Key(), QString::number(anna));
    // A phone handle is kept as digits only, with the plus sign, spaces, brackets and dashes
    // removed.
    EXPECT_EQ(annaHandle->value(), "15550100001");
    EXPECT_EQ(reader.HandleIDToAddressDictionary().value(QString::number(ben))->value(), "ben@example.com");

    const TChatRecordPtr groupChat = reader.ChatDictionary_mrmv1().value(QString::number(group));
    ASSERT_TRUE(groupChat);
    // Handle ids are joined by commas in the order they were added; for ids 1 and 2 the result is
    // 1,2.
    EXPECT_EQ(groupChat->HandleIDs(), QStringLiteral("%1,%2").arg(anna).arg(ben));
    EXPECT_EQ(groupChat->DisplayName(), "Climbing");
    // The last addressed handle is reduced to digits the same way handle values are.
    EXPECT_EQ(groupChat->LastAddressedHandle(), "447700900123");
    EXPECT_EQ(groupChat->ChatIdentifier(), "chat900");
    EXPECT_EQ(groupChat->GroupID(), "group-chat900");
    ASSERT_TRUE(reader.ChatDictionary_mrmv1().value(QString::number(lonely)));
    // A chat with no handles is still listed, with an empty handle list.
    EXPECT_EQ(reader.ChatDictionary_mrmv1().value(QString::number(lonely))->HandleIDs(), "");

    // The identifier map is keyed on the digits-only form, so the one-handle chat, whose
    // identifier has spaces and a plus sign, is found by digits alone.
    EXPECT_EQ(reader.ChatIdentifierToChatIDDictionary_mrmv1().value("15550100001"), QString::number(single));
    EXPECT_EQ(reader.ChatIdentifierToChatIDDictionary_mrmv1().value("chat900"), QString::number(group));

    ASSERT_TRUE(reader.RecoverableMessageDictionary_mrmv1().has_value());
    // The list maps the deleted message's id to 0 and holds nothing else.
    EXPECT_EQ(*reader.RecoverableMessageDictionary_mrmv1(),
              (QHash<QString, qint64>{{QString::number(gone), 0}}));
}

TEST_F(ReadingTest, AWholeReadCopesWithTablesAndColumnsADeviceVersionLacks) {
    // Each case changes the same small database in one way and states whether chats and a recently
    // deleted list should still come out.
    const struct {
        const char* name;
        const char* change;
        bool chats;
        bool recoverable;
    } cases[] = {
        {"complete", "", true, true},
        {"no recently deleted list", "DROP TABLE chat_recoverable_message_join", true, false},
        {"chats without group ids", "ALTER TABLE chat DROP COLUMN group_id", false, true},
        {"no chat table", "DROP TABLE chat", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so one case's dropped table or column does not carry into
        // the next.
        QTemporaryDir dir;
        SmsDbFixture sms(dir.path());
        const qint64 handle = sms.addHandle(QStringLiteral("+15550100002"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100002"), {handle});
        const qint64 message = sms.addMessage(chat, {{"text", "hello"}, {"date", 10}});
        sms.markRecoverable(chat, message);
        // The complete case has an empty change string and leaves the schema as built.
        if (*c.change) {
            ASSERT_TRUE(sms.exec(QString::fromUtf8(c.change)));
        }

        SMSMessageManager fresh;
        fresh.setFMessageDBPath(sms.path());
        EXPECT_TRUE(fresh.readSMSDB_mrmv1(2, 50, 1));
        // Without group_id or without the chat table the read still succeeds but lists no chats.
        // Without the join table the recently deleted list is unset rather than empty.
        EXPECT_EQ(fresh.ChatDictionary_mrmv1().size(), c.chats ? 1 : 0);
        EXPECT_EQ(fresh.RecoverableMessageDictionary_mrmv1().has_value(), c.recoverable);
        EXPECT_EQ(fresh.HandleIDToAddressDictionary().size(), 1);
    }
}

TEST_F(ReadingTest, AnOlderDatabaseHasNoHandleTableAndIsStillRead) {
    SmsDbFixture& sms = makeDatabase(Layout::Older);
    // The older layout stores the address on the message itself, so the message is added with chat
    // 0 and no handle.
    sms.addMessage(0, {{"text", "old times"}, {"address", "+15550100003"}, {"flags", 2}, {"date", 1000}});
    EXPECT_TRUE(readWhole());
    EXPECT_TRUE(reader.HandleIDToAddressDictionary().isEmpty());
    EXPECT_TRUE(reader.ChatDictionary_mrmv1().isEmpty());
    EXPECT_EQ(reader.database(), nullptr);
}

TEST_F(ReadingTest, AWholeReadFillsItsProgressSectionExactly) {
    // Each case states the progress maximum that one whole read should set and then reach exactly.
    const struct {
        const char* name;
        int messages;
        int orphanJoins;  // chat-message rows whose message is gone
        double max;
    } cases[] = {
        {"empty message table", 0, 0, 6},
        {"empty message table, leftover joins", 0, 2, 8},
        {"three messages", 3, 0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        SmsDbFixture sms(dir.path());
        const qint64 handle = sms.addHandle(QStringLiteral("+15550100004"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100004"), {handle});
        for (int i = 0; i < c.messages; ++i) sms.addMessage(chat, {{"text", "m"}, {"date", 100 + i}});
        for (int i = 0; i < c.orphanJoins; ++i)
            sms.insert(QStringLiteral("chat_message_join"), {{"chat_id", chat}, {"message_id", 1000 + i}});

        SMSMessageManager fresh;
        fresh.setFMessageDBPath(sms.path());
        progress.sections.clear();
        // Section 3 is passed in here, so the spy's entry for 3 is the one checked.
        ASSERT_TRUE(fresh.readSMSDB_mrmv1(3, 40, 1));
        const ProgressSpy::Section section = progress.sections.value(3);
        EXPECT_EQ(section.setups, 1);
        EXPECT_EQ(section.max, c.max);
        // The bar ends exactly at its maximum, neither short of it nor past it.
        EXPECT_EQ(section.filled, c.max);
    }
}

TEST_F(ReadingTest, TheIndexPassCountsHandlesAttachmentsAndChatsWithMessages) {
    SmsDbFixture& sms = makeDatabase();
    const qint64 a = sms.addHandle(QStringLiteral("+15550100005"));
    const qint64 b = sms.addHandle(QStringLiteral("+15550100006"));
    sms.addHandle(QStringLiteral("+15550100007"));
    const qint64 chatA = sms.addChat(QStringLiteral("+15550100005"), {a});
    const qint64 chatB = sms.addChat(QStringLiteral("+15550100006"), {b});
    sms.addChat(QStringLiteral("+15550100007"), {});  // no messages: not counted
    sms.addMessage(chatA, {{"text", "one"}, {"date", 1}});
    sms.addMessage(chatB, {{"text", "two"}, {"date", 2}});

    ASSERT_TRUE(readIndex());
    const ProgressSpy::Section section = progress.sections.value(2);
    EXPECT_EQ(section.setups, 1);
    // The terms are three handles, no attachments, two chats that have messages, and one more
    // step.
    EXPECT_EQ(section.max, 3 + 0 + 2 + 1);
    EXPECT_EQ(section.filled, section.max);
    EXPECT_EQ(reader.HandleIDToAddressDictionary().size(), 3);
    EXPECT_EQ(reader.database(), nullptr);
}
