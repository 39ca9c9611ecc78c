/*
 * Tests the conversation index, which links message records into a chain keyed both ways, files
 * them into day records and builds the text and time a conversation list row shows. The
 * Conversation helper owns a record dictionary and one index. It creates records with a key, time,
 * type and detail, and links each one through LinkMessageRecord. chain and backwards then walk the
 * next and previous keys from the two ends, so both directions can be compared. Display tests
 * install a FakeProvider as the current record source before reading text or time, and clear it
 * afterwards.
 */
#include "model/MessageRecordListProvider.h"
#include "model/TMessageIndexRecord.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>

namespace {

// 2021-03-05 00:00:00 UTC; tests run with TZ=UTC.
constexpr double kDay = 1614902400;
constexpr double kHour = 3600;

class Conversation {
public:
    // The record is stored under its key before it is returned, so adding the same key again
    // replaces the entry; linking reads neighbours from this same dictionary.
    TMessageRecordPtr add(const char* key, double time, quint64 type = MessageTypeCode::Text, quint64 detail = 0) {
        auto r = std::make_shared<TMessageRecord>();
        r->setKey(QString::fromLatin1(key));
        r->setUnixTime(time);
        r->setMessageType(type);
        r->setDBTypeDetail(detail);
        records.insert(r->Key(), r);
        return r;
    }
    // With check true the record is placed by time; with false it is appended after the current
    // last record, as the first two tests show.
    void link(const TMessageRecordPtr& r, bool check = true) { index.LinkMessageRecord(records, r, check); }

    // The chain from the first key forwards, bounded so a loop shows as a failure.
    QStringList chain() const {
        QStringList keys;
        QString key = index.FirstMessageRecordKey();
        // The walk stops after records.size()+1 keys, so a cycle in the next keys ends with an
        // over-long list that the expectations reject instead of hanging.
        while (!key.isEmpty() && keys.size() <= records.size()) {
            keys << key;
            key = records.value(key)->NextMessageRecordKey();
        }
        return keys;
    }
    QStringList backwards() const {
        QStringList keys;
        QString key = index.LastMessageRecordKey();
        while (!key.isEmpty() && keys.size() <= records.size()) {
            // Prepending makes the list read oldest first, so it can be compared directly with
            // chain().
            keys.prepend(key);
            key = records.value(key)->PreMessageRecordKey();
        }
        return keys;
    }

    TMessageRecordDictionary records;
    TMessageIndexRecord index;
};

}  // namespace

// Records at 10, 9 and 11 o'clock, linked in that order with the check, must come out sorted. All
// three share one day, so exactly one day record counts 3, starts at the earliest key and keeps
// the earliest time.
TEST(TMessageIndexRecord, LinksInTimeOrderWhenChecked) {
    Conversation c;
    c.link(c.add("10", kDay + 10 * kHour));
    c.link(c.add("09", kDay + 9 * kHour));
    c.link(c.add("11", kDay + 11 * kHour));
    EXPECT_EQ(c.chain(), (QStringList{"09", "10", "11"}));
    EXPECT_EQ(c.backwards(), c.chain());
    EXPECT_EQ(c.index.FirstMessageRecordKey(), QStringLiteral("09"));
    EXPECT_EQ(c.index.LastMessageRecordKey(), QStringLiteral("11"));

    const auto& days = c.index.GetDaysArray();
    ASSERT_EQ(days.size(), 1u);
    const auto& day = *days.front().record;
    EXPECT_EQ(day.MessageCount(), 3u);
    EXPECT_EQ(day.StartMessageRecordKey(), QStringLiteral("09"));
    EXPECT_DOUBLE_EQ(day.DateTime(), kDay + 9 * kHour);
    // DateTime is the first message's time, while Date is the start of its day: kDay + 9 hours
    // against kDay.
    EXPECT_DOUBLE_EQ(day.Date(), kDay);
    EXPECT_EQ(day.Key(), QStringLiteral("Mar 5, 2021"));
    // The days array entry also carries the day start as whole seconds, next to its record.
    EXPECT_EQ(days.front().date, static_cast<qint64>(kDay));
}

TEST(TMessageIndexRecord, LinksInArrivalOrderWithoutTheCheck) {
    Conversation c;
    c.link(c.add("10", kDay + 10 * kHour), false);
    c.link(c.add("09", kDay + 9 * kHour), false);
    c.link(c.add("11", kDay + 11 * kHour), false);
    // Each record goes after the current last one, so the chain keeps the arrival order 10, 09,
    // 11.
    EXPECT_EQ(c.chain(), (QStringList{"10", "09", "11"}));
    EXPECT_EQ(c.index.LastMessageRecordKey(), QStringLiteral("11"));
}

TEST(TMessageIndexRecord, InsertsInTheMiddleAndAtTheFront) {
    Conversation c;
    c.link(c.add("a", kDay + 1));
    c.link(c.add("c", kDay + 3));
    c.link(c.add("d", kDay + 4));
    c.link(c.add("b", kDay + 2));     // between a and c
    c.link(c.add("first", kDay - 5 * 86400));  // older than all, on another day
    // The record five days older goes before the head. This moves FirstMessageRecordKey, sets a's
    // previous key and opens a second day record.
    EXPECT_EQ(c.chain(), (QStringList{"first", "a", "b", "c", "d"}));
    EXPECT_EQ(c.backwards(), c.chain());
    EXPECT_EQ(c.records.value("a")->PreMessageRecordKey(), QStringLiteral("first"));
    EXPECT_EQ(c.index.GetDaysArray().size(), 2u);
}

TEST(TMessageIndexRecord, RelinkingARecordNeverMakesALoop) {
    Conversation c;
    auto a = c.add("a", kDay + 1);
    auto b = c.add("b", kDay + 2);
    auto d = c.add("d", kDay + 3);
    c.link(a);
    c.link(b);
    c.link(d);
    c.link(a);  // already linked: left alone
    c.link(b);
    c.link(d);
    // Relinking every record leaves both the chain and the count at three, so a record already in
    // the chain is neither moved nor counted twice.
    EXPECT_EQ(c.chain(), (QStringList{"a", "b", "d"}));
    EXPECT_EQ(c.backwards(), c.chain());
    EXPECT_EQ(c.index.GetMessageCounts(MessageTypeCode::AnyMessageMask), 3u);
}

TEST(TMessageIndexRecord, BrokenChainKeysEndTheWalk) {
    Conversation c;
    auto a = c.add("a", kDay + 10);
    auto b = c.add("b", kDay + 20);
    c.link(a);
    c.link(b);
    a->setPreMessageRecordKey(QStringLiteral("b"));  // corrupt: a loop through the back keys
    c.link(c.add("x", kDay + 1));                    // walks back and must stop
    // The assertion only bounds the chain length; reaching it at all shows that the backward walk
    // through the corrupt loop ended.
    EXPECT_LE(c.chain().size(), 3);
}

TEST(TMessageIndexRecord, DaysCountsAndTypes) {
    Conversation c;
    auto morning = c.add("m", kDay + 8 * kHour);
    auto photo = c.add("p", kDay + 9 * kHour, MessageTypeCode::Image);
    photo->setAttachmentFullKey(QStringLiteral("att"));
    c.link(morning);
    c.link(photo);
    auto deletedImage = c.add("del", kDay + 86400 + 5, MessageTypeCode::Image, DBTypeDetailCode::FreeBlock);
    c.link(deletedImage);
    c.link(c.add("link", kDay + 86400 + 6, MessageTypeCode::Link));
    c.link(c.add("file", kDay + 86400 + 7, MessageTypeCode::File));

    const auto& days = c.index.GetDaysArray();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].record->MessageCount(), 2u);
    EXPECT_EQ(days[0].record->StartMessageRecordKey(), QStringLiteral("m"));
    // The first day holds the image with an attachment key and reports ExistMMS. The second day,
    // whose only image is deleted, does not.
    EXPECT_TRUE(days[0].record->ExistMMS());
    EXPECT_EQ(days[1].record->MessageCount(), 3u);
    EXPECT_FALSE(days[1].record->ExistMMS());

    // A deleted image counts as text.
    EXPECT_EQ(c.index.GetMessageCounts(MessageTypeCode::Image), 1u);
    // Text counts m and the deleted image, giving 2.
    EXPECT_EQ(c.index.GetMessageCounts(MessageTypeCode::Text), 2u);
    // The any-message mask counts all five records, whatever their type.
    EXPECT_EQ(c.index.GetMessageCounts(MessageTypeCode::AnyMessageMask), 5u);
    // A file never stands as the last displayed message.
    EXPECT_EQ(c.index.LastMessageRecordKey(), QStringLiteral("file"));
    EXPECT_EQ(c.index.LastMessageRecordDisplayKey(), QStringLiteral("link"));
}

TEST(TMessageIndexRecord, OutOfOrderArrivalsKeepEveryDayCount) {
    // Without the check, records come in arrival order; a day met again keeps its count.
    Conversation c;
    c.link(c.add("d1a", kDay + 5), false);
    c.link(c.add("d2", kDay + 86400 + 5), false);
    // d1b arrives after d2 but belongs to the first day. That day record is found again, its count
    // rises to 2, and its start key moves to d1b, the earlier record.
    c.link(c.add("d1b", kDay + 1), false);
    const auto& days = c.index.GetDaysArray();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].record->MessageCount(), 2u);
    EXPECT_EQ(days[0].record->StartMessageRecordKey(), QStringLiteral("d1b"));
    EXPECT_EQ(days[1].record->MessageCount(), 1u);
}

TEST(TMessageIndexRecord, DayRecordsWithoutADateAreNeverFiled) {
    TMessageIndexRecord index;
    auto undated = std::make_shared<TMessageIndexDaysRecord>();
    // A day record whose date was never set is not filed, so the dictionary stays empty.
    index.AddorSetDaysRecord(undated, false);
    EXPECT_TRUE(index.daysDictionary().isEmpty());
    auto day = std::make_shared<TMessageIndexDaysRecord>();
    day->setDate(kDay);
    // With false as the second argument, the dated record is added without clearing the existing
    // days.
    index.AddorSetDaysRecord(day, false);
    EXPECT_EQ(index.GetDaysArray().size(), 1u);
    index.AddorSetDaysRecord(nullptr, true);  // clears days and the cache
    EXPECT_TRUE(index.GetDaysArray().empty());
}

namespace {
// Builds an account with the address '+' followed by its key, and a person record with only a
// first name set.
TMessageAccountRecordPtr named(const char* key, const char* first) {
    auto a = std::make_shared<TMessageAccountRecord>();
    a->setKey(QString::fromLatin1(key));
    a->addAddress(QStringLiteral("+") + QString::fromLatin1(key));
    auto p = std::make_shared<TMessagePersonRecord>();
    p->setFirstName(QString::fromUtf8(first));
    a->setABPersonRecord(p);
    return a;
}
}  // namespace

TEST(TMessageIndexRecord, NamesJoinedAndCut) {
    TMessageIndexRecord index;
    index.setMessageSource(MessageSourceCode::AndroidMessages);
    // With no accounts, the joined names are empty.
    EXPECT_TRUE(index.GetContactNames(0, 0).isEmpty());
    index.AddAccountRecord(named("1", "Ann"));
    index.AddAccountRecord(named("2", "Bob"));
    index.AddAccountRecord(std::make_shared<TMessageAccountRecord>());  // no key: ignored
    EXPECT_EQ(index.MessageAccountRecordDictionary().size(), 2);

    EXPECT_EQ(index.GetContactNames(0, 0), QStringLiteral("Ann, Bob"));
    // Flag 2 puts a line break after each separator, giving "Ann, \nBob".
    EXPECT_EQ(index.GetContactNames(2, 0), QStringLiteral("Ann, \nBob"));
    // A limit of 5 keeps the first five characters, "Ann, ", and appends ",..." to mark the cut.
    EXPECT_EQ(index.GetContactNames(0, 5), QStringLiteral("Ann, ,..."));
    // Flag 1 appends the account's address in parentheses after the name.
    EXPECT_EQ(index.GetContactName(QStringLiteral("2"), 1, 0), QStringLiteral("Bob(+2)"));
    // An account key that is not in the dictionary gives an empty name.
    EXPECT_TRUE(index.GetContactName(QStringLiteral("9"), 0, 0).isEmpty());

    // An iOS Messages one-to-one conversation shows only its first participant.
    index.setMessageSource(MessageSourceCode::iOSMessages);
    EXPECT_EQ(index.GetContactNames(0, 0), QStringLiteral("Ann"));
    // Setting index type 2 makes the iOS source list every participant again.
    index.setIndexType(2);
    EXPECT_EQ(index.GetContactNames(0, 0), QStringLiteral("Ann, Bob"));

    // Flag 8 skips a participant whose addresses repeat one already listed.
    auto twin = named("3", "Twin");
    // Twin's addresses are replaced with "+1", which repeats Ann's address, so flag 8 leaves Twin
    // out.
    twin->setAddresses({QStringLiteral("+1")});
    index.AddAccountRecord(twin);
    EXPECT_EQ(index.GetContactNames(8, 0), QStringLiteral("Ann, Bob"));
}

TEST(TMessageIndexRecord, DisplayNameCutNeverSplitsASurrogatePair) {
    TMessageIndexRecord index;
    index.setDisplayName(QString(45, QLatin1Char('x')));
    // 45 characters are over the limit, so 39 are kept and "..." is added.
    EXPECT_EQ(index.GetDisplayName(), QString(39, QLatin1Char('x')) + QStringLiteral("..."));
    // 38 letters, then an emoji whose halves would straddle the 39th unit.
    index.setDisplayName(QString(38, QLatin1Char('y')) + QString::fromUtf8("\U0001F600\U0001F600"));
    // Keeping 39 units would leave a lone high surrogate, so the cut backs off to 38 before the
    // ellipsis.
    EXPECT_EQ(index.GetDisplayName(), QString(38, QLatin1Char('y')) + QStringLiteral("..."));
    // With message source 7, the display name comes back empty whatever name is stored.
    index.setMessageSource(7);
    EXPECT_TRUE(index.GetDisplayName().isEmpty());
}

namespace {
// Returns the same dictionary for any pair of arguments, so a test decides what the index sees by
// assigning records before each read.
class FakeProvider : public MessageRecordListProvider {
public:
    const TMessageRecordDictionary* GetMessageRecordList(quint64, quint64) override { return &records; }
    TMessageRecordDictionary records;
};
}  // namespace

TEST(TMessageIndexRecord, DisplayTextAndTimeComeFromTheLastDisplayedMessage) {
    FakeProvider provider;
    MessageRecordListProvider::setCurrent(&provider);
    Conversation c;
    auto link = c.add("link", kDay + 10.7, MessageTypeCode::Link);
    link->setURL(QStringLiteral("https://example.org"));
    c.link(link);
    // The provider's dictionary is refreshed after each link, so the newly linked record is
    // visible when the display text is built.
    provider.records = c.records;
    EXPECT_EQ(c.index.GetDisplayText(), QStringLiteral("Link: https://example.org"));
    // The stored time of kDay + 10.7 is cut to whole seconds, giving kDay + 10.
    EXPECT_EQ(c.index.GetUnixTime(), static_cast<quint64>(kDay + 10));

    auto card = c.add("card", kDay + 20, MessageTypeCode::ContactCard);
    c.link(card);
    provider.records = c.records;
    // A contact card shows a fixed attachment label rather than any message text.
    EXPECT_EQ(c.index.GetDisplayText(), QStringLiteral("Attachment: Contact"));

    auto image = c.add("img", kDay + 30, MessageTypeCode::Image);
    // A DisplayInIndexContent entry in the additional info replaces the generated text.
    image->SetAdditionalInfo(QStringLiteral("DisplayInIndexContent"), QStringLiteral("Photo"));
    c.link(image);
    provider.records = c.records;
    EXPECT_EQ(c.index.GetDisplayText(), QStringLiteral("Photo"));

    // A worker asks for the time through the main thread.
    std::atomic<quint64> fromWorker{0};
    std::atomic<bool> done{false};
    // The lambda runs on a worker. The loop below processes main-thread events in 5 ms slices so
    // that the worker's request can be served; without it the worker would never finish.
    Dispatch::global([&] {
        fromWorker = c.index.GetUnixTime();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(fromWorker.load(), static_cast<quint64>(kDay + 30));

    // A summary of its own wins.
    c.index.setMSG(QStringLiteral("summary"));
    c.index.setUnixTime(42);
    EXPECT_EQ(c.index.GetDisplayText(), QStringLiteral("summary"));
    // An explicit time likewise overrides the last message's time.
    EXPECT_EQ(c.index.GetUnixTime(), 42u);
    // Clearing the provider ensures that the stack-local FakeProvider cannot be reached after this
    // test returns.
    MessageRecordListProvider::setCurrent(nullptr);
}

// A last message without text (a Messenger photo, a voice message) still gives its list row
// a line: what kind of message it is.
TEST(TMessageIndexRecord, ALastMessageWithoutTextNamesItsKind) {
    FakeProvider provider;
    MessageRecordListProvider::setCurrent(&provider);
    // A text message with no body gives an empty line, so only the other kinds get a label.
    const std::vector<std::pair<quint64, QString>> cases = {
        {MessageTypeCode::Image, QStringLiteral("Attachment: 1 Image")},
        {MessageTypeCode::Video, QStringLiteral("Attachment: 1 Video")},
        {MessageTypeCode::Audio, QStringLiteral("1 Audio Message")},
        {MessageTypeCode::Location, QStringLiteral("Location")},
        {MessageTypeCode::Text, QString()},
    };
    for (const auto& [type, shown] : cases) {
        // Tags any failure with the numeric type under test.
        SCOPED_TRACE(type);
        // A fresh conversation for each case keeps a single record as the last one.
        Conversation c;
        c.index.setMessageSource(MessageSourceCode::Messenger);
        c.link(c.add("m", kDay + 5, type));
        provider.records = c.records;
        EXPECT_EQ(c.index.GetDisplayText(), shown);
    }
    MessageRecordListProvider::setCurrent(nullptr);
}

TEST(TMessageIndexRecord, CopyKeepsIdentityAndDaysButNotChainOrParticipants) {
    Conversation c;
    c.index.setKey(QStringLiteral("conv"));
    c.index.setDisplayName(QStringLiteral("Group"));
    c.index.setIndexType(2);
    c.index.AddAccountRecord(named("1", "Ann"));
    c.link(c.add("a", kDay + 1));
    // The copy keeps the key, name, index type and the one day record, but starts with no chain
    // ends, no accounts and a count of zero.
    const auto copy = c.index.copy();
    EXPECT_EQ(copy->Key(), QStringLiteral("conv"));
    EXPECT_EQ(copy->DisplayName(), QStringLiteral("Group"));
    EXPECT_EQ(copy->IndexType(), 2);
    EXPECT_TRUE(copy->FirstMessageRecordKey().isEmpty());
    EXPECT_TRUE(copy->MessageAccountRecordDictionary().isEmpty());
    EXPECT_EQ(copy->GetMessageCounts(MessageTypeCode::AnyMessageMask), 0u);
    EXPECT_EQ(copy->daysDictionary().size(), 1);
}
