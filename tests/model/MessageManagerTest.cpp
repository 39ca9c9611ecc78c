/*
 * Tests the shared reader behaviour of MessageManager: record keys built from a row id, a type
 * detail and an optional clone, owner identities, address cleaning and C string decoding.
 * Conversation lists are sorted newest first once the data for their type is flagged loaded, and
 * they stay cached until clear. Records are filed by type detail, and subclasses are driven
 * through the base. Two tests run work on Dispatch::global and pump the Qt event loop for up to 10
 * seconds until the worker sets done, then check the result on the main thread.
 */
#include "model/MessageManager.h"

#include "model/MessageRecordListProvider.h"
#include "model/ProgressBarTarget.h"
#include "model/ProgressRouter.h"
#include "model/SectionedProgress.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>

namespace {

TEST(MessageManager, RecordKeyForEveryDeletedDetail) {
    struct Case {
        quint64 detail;
        bool ignorePrefix;
        const char* expected;
    };
    // The key is a prefix for the detail, then "57", then "0", joined by dashes: detail 0 gives
    // prefix 1, detail 1 gives 4, details 2 and 3 keep their own number, details 4 and 7 get none,
    // and ignorePrefix drops the prefix for any detail.
    const Case cases[] = {
        {0, false, "1-57-0"}, {1, false, "4-57-0"}, {2, false, "2-57-0"}, {3, false, "3-57-0"},
        {4, false, "-57-0"},  {7, false, "-57-0"},  {1, true, "-57-0"},   {0, true, "-57-0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageManager::GetMessageRecordKey(QStringLiteral("0"), QStringLiteral("57"), c.detail,
                                                      c.ignorePrefix),
                  QString::fromLatin1(c.expected))
            << c.detail << c.ignorePrefix;
    }
}

TEST(MessageManager, RecordKeyOfARecordUsesItsClone) {
    TMessageRecord record;
    record.setROWID(QStringLiteral("12"));
    record.setDBTypeDetail(DBTypeDetailCode::FreeBlock);
    // FreeBlock gives prefix 2, and with no clone the key ends in "0".
    EXPECT_EQ(MessageManager::GetMessageRecordKey(record, false), QStringLiteral("2-12-0"));
    // A "Clone" entry in the additional info replaces that trailing "0" with its own text.
    record.SetAdditionalInfo(QStringLiteral("Clone"), QStringLiteral("5:0"));
    EXPECT_EQ(MessageManager::GetMessageRecordKey(record, false), QStringLiteral("2-12-5:0"));
    EXPECT_EQ(MessageManager::GetMessageRecordKey(record, true), QStringLiteral("-12-5:0"));
}

TEST(MessageManager, OwnerIdentitiesAreNumberedInOrderOfFirstMeeting) {
    MessageManager reader;
    // Identities are numbered from 0 in order of first arrival; a repeat returns its first number
    // and an empty identity gets -1.
    EXPECT_EQ(reader.AddMyID(QStringLiteral("A")), 0);
    EXPECT_EQ(reader.AddMyID(QStringLiteral("B")), 1);
    EXPECT_EQ(reader.AddMyID(QStringLiteral("A")), 0);
    EXPECT_EQ(reader.AddMyID(QString()), -1);
    EXPECT_EQ(reader.GetMyID(1), QStringLiteral("B"));
    EXPECT_EQ(reader.GetMyID(0), QStringLiteral("A"));
    // An out-of-range or negative number gives an empty string, not an error.
    EXPECT_TRUE(reader.GetMyID(2).isEmpty());
    EXPECT_TRUE(reader.GetMyID(-1).isEmpty());
    // clear forgets every identity, so numbering restarts at 0.
    reader.clear();
    EXPECT_EQ(reader.AddMyID(QStringLiteral("B")), 0);
}

TEST(MessageManager, AddressCleaning) {
    const std::pair<const char*, const char*> cases[] = {
        {"+1 (555) 123-4567", "15551234567"},
        {" a (b) @x.org", " a (b) @x.org"},  // e-mail addresses stay as they are
        {"0049-30 1234", "0049301234"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MessageManager::addressClean(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(MessageManager, CStringDecoding) {
    // A null pointer gives an empty string that is present, unlike invalid bytes, which give no
    // value.
    EXPECT_EQ(MessageManager::cstringToNSString(nullptr), QString());
    EXPECT_EQ(MessageManager::cstringToNSString("h\xc3\xa9"), QString::fromUtf8("h\xc3\xa9"));
    EXPECT_FALSE(MessageManager::cstringToNSString("bad \xff\xfe").has_value());
    // A multi-byte sequence cut short at the end is refused like invalid bytes.
    EXPECT_FALSE(MessageManager::cstringToNSString("cut \xc3").has_value());
}

// Builds a conversation with the given key and time and counts the given number of text messages
// in it.
TMessageIndexRecordPtr conversation(const char* key, quint64 time, int messages) {
    auto c = std::make_shared<TMessageIndexRecord>();
    c->setKey(QString::fromLatin1(key));
    c->setUnixTime(time);
    for (int i = 0; i < messages; ++i) c->IncMessageCount(MessageTypeCode::Text);
    return c;
}

// Four conversations at times 100, 300, 200 and 150; "empty" has no messages, so sources that drop
// empty conversations leave it out.
void fill(MessageManager& reader, quint64 dbType) {
    auto& list = reader.GetMessageIndexList(dbType);
    for (const auto& c : {conversation("old", 100, 1), conversation("new", 300, 2),
                          conversation("empty", 200, 0), conversation("mid", 150, 1)})
        list.insert(c->Key(), c);
}

QStringList keysOf(const MessageManager::IndexSortList* list) {
    QStringList keys;
    // A null list, as returned before the data is loaded, gives no keys.
    if (list)
        for (const auto& e : *list) keys << e.MessageIndexRecordKey;
    return keys;
}

TEST(MessageManager, SortedConversationsNewestFirstWithoutEmptyWhatsAppConversations) {
    struct Case {
        quint64 source;
        QStringList expected;
    };
    // Newest first by time: 300, 200, 150, 100.
    const QStringList all{"new", "empty", "mid", "old"};
    const QStringList withMessages{"new", "mid", "old"};
    const Case cases[] = {
        {MessageSourceCode::iOSMessages, all},
        {MessageSourceCode::iOSWhatsApp, withMessages},
        {MessageSourceCode::iOSWhatsAppBusiness, withMessages},
        {MessageSourceCode::Messenger, all},
        {MessageSourceCode::AndroidMessages, all},
        {MessageSourceCode::AndroidWhatsApp, withMessages},
        {MessageSourceCode::AndroidWhatsAppBusiness, withMessages},
    };
    for (const Case& c : cases) {
        MessageManager reader;
        reader.setMessageSource(c.source);
        fill(reader, 0);
        // Until the data of this type is flagged loaded, no sorted list is given.
        EXPECT_EQ(reader.GetMessageIndexListSort(0), nullptr);  // not loaded yet
        reader.setDataLoadedNormalMessage(true);
        const auto* sorted = reader.GetMessageIndexListSort(0);
        EXPECT_EQ(keysOf(sorted), c.expected) << c.source;
        ASSERT_TRUE(sorted);
        EXPECT_EQ(sorted->front().date, 300u);
        EXPECT_EQ(sorted->front().MessageIndexRecord->Key(), QStringLiteral("new"));
    }
}

TEST(MessageManager, SortedListIsCachedPerTypeUntilClear) {
    MessageManager reader;
    reader.setMessageSource(MessageSourceCode::AndroidMessages);
    reader.setMessageReadModeVersion(1);
    fill(reader, 1);
    reader.setDataLoadedDeletedMessage(true);
    // Only the deleted-message data was flagged loaded, so type 0 still gives no list.
    EXPECT_EQ(reader.GetMessageIndexListSort(0), nullptr);
    const auto* first = reader.GetMessageIndexListSort(1);
    ASSERT_TRUE(first);
    // A conversation added after the first sort does not reach the cached list: the same pointer
    // comes back, still with four entries.
    reader.GetMessageIndexList(1).insert(QStringLiteral("late"), conversation("late", 999, 1));
    EXPECT_EQ(reader.GetMessageIndexListSort(1), first);
    EXPECT_EQ(first->size(), 4u);

    reader.setFMessageDBPath(QStringLiteral("/x/db"));
    reader.AttachmentDictionary().insert(QStringLiteral("a"), std::make_shared<TAttachmentRecord>());
    // clear empties the lists, the attachments, the database path and the loaded flag, but keeps
    // the message source and the read mode version.
    reader.clear();
    EXPECT_EQ(reader.GetMessageIndexListSort(1), nullptr);
    EXPECT_TRUE(reader.GetMessageIndexList(1).isEmpty());
    EXPECT_TRUE(reader.AttachmentDictionary().isEmpty());
    EXPECT_TRUE(reader.FMessageDBPath().isEmpty());
    EXPECT_FALSE(reader.DataLoadedDeletedMessage());
    EXPECT_EQ(reader.MessageSource(), MessageSourceCode::AndroidMessages);
    EXPECT_EQ(reader.MessageReadModeVersion(), 1u);
    reader.setDataLoadedDeletedMessage(true);
    ASSERT_TRUE(reader.GetMessageIndexListSort(1));
    // Once flagged loaded again, an empty index gives an empty sorted list, not null.
    EXPECT_TRUE(reader.GetMessageIndexListSort(1)->empty());
}

// Gives the records of one dictionary for every source.
class OneListProvider : public MessageRecordListProvider {
public:
    // Both arguments are ignored, so every source and type sees the same records.
    const TMessageRecordDictionary* GetMessageRecordList(quint64, quint64) override { return &records; }
    TMessageRecordDictionary records;
};

TEST(MessageManager, SortOnAWorkerFetchesConversationTimesThroughTheMainThread) {
    OneListProvider provider;
    auto last = std::make_shared<TMessageRecord>();
    last->setUnixTime(500, 1000);
    provider.records.insert(QStringLiteral("m1"), last);
    MessageRecordListProvider::setCurrent(&provider);

    MessageManager reader;
    reader.setMessageSource(MessageSourceCode::AndroidMessages);
    fill(reader, 0);
    // A time of 0 means no summary time: the sort looks up the conversation's last message, m1,
    // through the current provider, and its time puts the conversation first.
    auto noSummary = conversation("nosummary", 0, 1);  // its time comes from its last message
    noSummary->setLastMessageRecordKey(QStringLiteral("m1"));
    reader.GetMessageIndexList(0).insert(noSummary->Key(), noSummary);
    reader.setDataLoadedNormalMessage(true);

    std::atomic<bool> done{false};
    QStringList keys;
    // The sort runs on a worker while this thread keeps pumping events, so work the worker sends
    // to the main thread still runs.
    Dispatch::global([&] {
        keys = keysOf(reader.GetMessageIndexListSort(0));
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The provider is a local, so it is unset before any assertion can return early and leave a
    // dangling pointer behind.
    MessageRecordListProvider::setCurrent(nullptr);
    ASSERT_TRUE(done);
    EXPECT_EQ(keys, (QStringList{"nosummary", "new", "empty", "mid", "old"}));
}

TEST(MessageManager, RecordsAndAttachmentsFiledByKey) {
    MessageManager reader;
    auto live = std::make_shared<TMessageRecord>();
    live->setKey(QStringLiteral("1-1-0"));
    auto carved = std::make_shared<TMessageRecord>();
    carved->setKey(QStringLiteral("3-1-0"));
    carved->setDBTypeDetail(DBTypeDetailCode::Unallocated);
    EXPECT_TRUE(reader.AddMessageRecord(live));
    EXPECT_TRUE(reader.AddMessageRecord(carved));
    // A record with no key is refused and filed nowhere.
    EXPECT_FALSE(reader.AddMessageRecord(std::make_shared<TMessageRecord>()));
    EXPECT_EQ(reader.GetMessageRecordList(0).keys(), QList<QString>{QStringLiteral("1-1-0")});
    EXPECT_EQ(reader.GetMessageRecordList(1).keys(), QList<QString>{QStringLiteral("3-1-0")});
    // Detail 2 shares the list of detail 1; only detail 0 has a list of its own.
    EXPECT_EQ(&reader.GetMessageRecordList(2), &reader.GetMessageRecordList(1));

    auto attachment = std::make_shared<TAttachmentRecord>();
    attachment->insert(QStringLiteral("mimetype"), QStringLiteral("image/png"));
    reader.AttachmentDictionary().insert(QStringLiteral("k"), attachment);
    TAttachmentRecordPtr found = std::make_shared<TAttachmentRecord>();
    // A miss resets found to null instead of leaving its earlier value.
    EXPECT_FALSE(reader.GetAttachmentRecord(QStringLiteral("x"), found));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(reader.GetAttachmentRecord(QStringLiteral("k"), found));
    EXPECT_EQ(found, attachment);
}

// A reader answering the shared operations, held as the base type as the controller does.
class FakeReader : public MessageManager {
public:
    // Opening succeeds only once a database path is set.
    bool OpenDBMessage() override { return !FMessageDBPath().isEmpty(); }
    void DealWithSqliteJson(const QString& json) override { rows << json; }
    void clear() override {
        // The base state is cleared before the rows, as a real reader's clear is expected to do.
        MessageManager::clear();
        rows.clear();
    }
    QStringList rows;
};

TEST(MessageManager, ReadersAnswerTheSharedOperationsThroughTheBase) {
    std::unique_ptr<MessageManager> reader = std::make_unique<FakeReader>();
    EXPECT_FALSE(reader->OpenDBMessage());
    reader->setFMessageDBPath(QStringLiteral("/db"));
    EXPECT_TRUE(reader->OpenDBMessage());
    reader->DealWithSqliteJson(QStringLiteral("{}"));
    // The call through the base pointer reaches the fake's override.
    EXPECT_EQ(static_cast<FakeReader*>(reader.get())->rows.size(), 1);
    reader->clear();
    EXPECT_TRUE(static_cast<FakeReader*>(reader.get())->rows.isEmpty());
}

TEST(MessageManager, CarvedRowsArriveByNotificationOnThePostingThread) {
    FakeReader reader;
    auto& center = NotificationCenter::defaultCenter();
    const auto id =
        center.addObserver(MessageManager::DeletedSqliteRecordsNotification,
                           [&](const QVariant& row) { reader.DealWithSqliteJson(row.toString()); });
    // The post uses the literal name, so the constant must carry that same name for the observer
    // to be called.
    center.post(QStringLiteral("observerDeletedSqliteRecords"), QStringLiteral("{\"a\":1}"));
    center.removeObserver(id);
    // After removeObserver this post is not delivered, so only the first row is kept.
    center.post(QStringLiteral("observerDeletedSqliteRecords"), QStringLiteral("{}"));
    EXPECT_EQ(reader.rows, QStringList{QStringLiteral("{\"a\":1}")});
}

class CountingBar : public ProgressBarTarget {
public:
    // Only a rising value is taken, so a repeated or smaller value is rejected and the last value
    // is the highest one.
    bool setProgress(double v) override {
        if (v <= value) return false;
        value = v;
        return true;
    }
    void initProgress() override { value = 0; }
    double value = 0;
};

TEST(MessageManager, ProgressStepsAdvanceTheSectionByOne) {
    CountingBar bar;
    SectionedProgress progress(&bar);
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &progress);
    progress.setupProgressSection(1, 100, 4, 0, 1);
    std::atomic<bool> done{false};
    // One step is taken on the main thread and one on a worker; both must count, so the section's
    // position ends at 2.
    MessageManager::incProgressPosValue(1, 1);
    Dispatch::global([&] {
        MessageManager::incProgressPosValue(1, 1);
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The receiver is cleared before the assertions, since the progress and the bar are locals
    // that would be left dangling.
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
    EXPECT_EQ(progress.mainProgressDictionary().value(1).pos, 2);
    EXPECT_EQ(bar.value, 50);
}

}  // namespace
