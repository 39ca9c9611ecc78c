/*
 * Tests the stamps that mark which days and messages of a conversation a save keeps. The local
 * Conversation helper builds one conversation of five messages over two days, with two
 * attachments, through FixtureReader and lists its days. Each test calls resetForStep3 first, then
 * stamps days or messages the way the lists do, and then reads the choice back as day rows, as
 * message rows and through messageChosen. The last test checks, in a zone with clock changes,
 * where messagesOfDays stops a day and what dayEnd returns.
 */
#include "SaveRecordsFixture.h"

#include "output/SaveSelectionStamps.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace {

constexpr double kDay1 = 1718236800;  // 2024-06-13 00:00 UTC (the tests run in UTC)
// One UTC day later, so b1 to b3 fall on a second local day while a1 and a2 fall on the first.
constexpr double kDay2 = kDay1 + 86400;

// Keeps each message's text in the given order, so an assertion checks both which messages came
// back and their sequence.
QStringList texts(const std::vector<TMessageRecordPtr>& messages) {
    QStringList out;
    for (const auto& m : messages) out << m->MSG();
    return out;
}

// Day 1 holds a1 and a2 and day 2 holds b1, b2 and b3; a2 and b2 carry attachments. The reader
// owns the dictionaries, and record and days point into them.
struct Conversation {
    FixtureReader reader;
    TMessageIndexRecordPtr record;
    std::vector<TMessageIndexDaysRecordPtr> days;

    Conversation() {
        record = reader.addConversation(QStringLiteral("7"), QStringLiteral("Anna"),
                                        {{kDay1 + 3600, "a1"},
                                         {kDay1 + 7200, "a2", true},
                                         {kDay2 + 60, "b1"},
                                         {kDay2 + 120, "b2", true},
                                         {kDay2 + 180, "b3"}});
        // Passing false lists every day, not only the days with attachments, so two days come back
        // here.
        days = SaveSelectionStamps::listedDays(*record, false);
    }
    // Reads from the reader's normal (db 0) dictionary; with attachments true only a2 and b2 are
    // returned.
    std::vector<TMessageRecordPtr> messagesOf(std::vector<TMessageIndexDaysRecordPtr> chosen,
                                              bool attachments = false) {
        return SaveSelectionStamps::messagesOfDays(chosen, reader.GetMessageRecordList(0), attachments);
    }
    // What a writer keeps: the chosen messages of the whole conversation.
    QStringList written() {
        // Walks the messages of both days and filters them through messageChosen, so a test sees
        // the result of every stamp at once.
        QStringList out;
        for (const auto& m : messagesOf(days))
            if (SaveSelectionStamps::messageChosen(*record, *m)) out << m->MSG();
        return out;
    }
};

}  // namespace

// Stale minimum stamps (5 and 7) are set first; the rows that come back show that resetForStep3
// chooses everything anew, except that the disabled day 2 is not offered as a chosen day row.
TEST(SaveSelectionStamps, OnEntryEveryEnabledDayAndMessageIsChosen) {
    Conversation c;
    ASSERT_EQ(c.days.size(), 2u);
    c.days[1]->setEnabled(false);
    c.record->setSelectVersionMin_Days(5);
    c.record->setSelectVersionMin_Message(7);
    SaveSelectionStamps::resetForStep3(*c.record, 1);
    // The count covers all five messages, including those of the disabled day.
    EXPECT_EQ(c.record->SelectMessageCount(), 5u);
    // The third argument is a row limit; 10 exceeds the two day rows.
    EXPECT_EQ(SaveSelectionStamps::chosenDayRows(*c.record, c.days, 10), (std::vector<int>{0}));
    const auto all = c.messagesOf(c.days);
    EXPECT_EQ(SaveSelectionStamps::chosenMessageRows(*c.record, all, 10, false),
              (std::vector<int>{0, 1, 2, 3, 4}));

    // Attachment copies count only attachments; a conversation without any counts 0.
    SaveSelectionStamps::resetForStep3(*c.record, 3);
    // Only a2 and b2 have attachments, so the count is 2.
    EXPECT_EQ(c.record->SelectMessageCount(), 2u);
    FixtureReader other;
    auto plain = other.addConversation(QStringLiteral("8"), QStringLiteral("Bob"), {{kDay1, "x"}});
    SaveSelectionStamps::resetForStep3(*plain, 3);
    EXPECT_EQ(plain->SelectMessageCount(), 0u);
}

// Stamping day 2, dropping the message choice and then calling chosenMessageRows with true over
// day 2's messages leaves exactly b1, b2 and b3 written.
TEST(SaveSelectionStamps, ADayClickChoosesExactlyItsMessages) {
    Conversation c;
    SaveSelectionStamps::resetForStep3(*c.record, 1);
    // The day list's selection: day 2 alone, then the messages listed for it stamped.
    SaveSelectionStamps::stampDays(*c.record, {c.days[1].get()}, true);
    SaveSelectionStamps::dropMessageChoice(*c.record);
    const auto listed = c.messagesOf({c.days[1]});
    EXPECT_EQ(texts(listed), (QStringList{"b1", "b2", "b3"}));
    EXPECT_EQ(SaveSelectionStamps::chosenMessageRows(*c.record, listed, int(listed.size()), true).size(), 3u);
    EXPECT_EQ(c.written(), (QStringList{"b1", "b2", "b3"}));
    EXPECT_EQ(SaveSelectionStamps::chosenDayRows(*c.record, c.days, 2), (std::vector<int>{1}));

    // Attachment copies list only the days and messages with attachments.
    EXPECT_EQ(texts(c.messagesOf(c.days, true)), (QStringList{"a2", "b2"}));
    // A day that no longer reports attachments drops out of the attachment listing, leaving only
    // day 2.
    c.days[0]->setExistMMS(false);
    EXPECT_EQ(SaveSelectionStamps::listedDays(*c.record, true).size(), 1u);
}

// Each Conversation has its own reader and records, so stamps on one conversation cannot reach the
// other's rows.
TEST(SaveSelectionStamps, SwitchingConversationsAndBackKeepsEachChoice) {
    Conversation first;
    Conversation second;
    for (Conversation* c : {&first, &second}) SaveSelectionStamps::resetForStep3(*c->record, 1);
    SaveSelectionStamps::stampDays(*first.record, {first.days[0].get()}, true);
    SaveSelectionStamps::dropMessageChoice(*first.record);
    const auto listed = first.messagesOf({first.days[0]});
    SaveSelectionStamps::chosenMessageRows(*first.record, listed, int(listed.size()), true);
    // Working on the second conversation touches only its own stamps.
    SaveSelectionStamps::stampDays(*second.record, {second.days[1].get()}, true);
    // Back on the first: its rows are restored from its stamps.
    EXPECT_EQ(SaveSelectionStamps::chosenDayRows(*first.record, first.days, 2), (std::vector<int>{0}));
    // listed holds a1 and a2, so a limit of 2 gives rows 0 and 1.
    EXPECT_EQ(SaveSelectionStamps::chosenMessageRows(*first.record, listed, 2, false),
              (std::vector<int>{0, 1}));
    EXPECT_EQ(first.written(), (QStringList{"a1", "a2"}));
    EXPECT_EQ(SaveSelectionStamps::chosenDayRows(*second.record, second.days, 2), (std::vector<int>{1}));
}

// Index 3 is b2, the one message left out of the stamped list.
TEST(SaveSelectionStamps, ADeselectedMessageIsLeftOut) {
    Conversation c;
    SaveSelectionStamps::resetForStep3(*c.record, 1);
    const auto listed = c.messagesOf(c.days);
    // The message list's selection without "b2".
    SaveSelectionStamps::stampMessages(
        *c.record, {listed[0].get(), listed[1].get(), listed[2].get(), listed[4].get()}, true);
    EXPECT_EQ(c.written(), (QStringList{"a1", "a2", "b1", "b3"}));
}

// An empty day selection lists no messages, writes nothing and restores no day rows.
TEST(SaveSelectionStamps, DeselectAllOnTheDaysChoosesNothing) {
    Conversation c;
    SaveSelectionStamps::resetForStep3(*c.record, 1);
    SaveSelectionStamps::stampDays(*c.record, {}, true);
    SaveSelectionStamps::dropMessageChoice(*c.record);
    const auto listed = c.messagesOf({});
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(c.written().isEmpty());
    EXPECT_TRUE(SaveSelectionStamps::chosenDayRows(*c.record, c.days, 2).empty());
}

TEST(SaveSelectionStamps, ADayEndsBeforeTheNextLocalMidnight) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const auto at = [&](int y, int mo, int d, int h, int mi, int s = 0) {
        // Converts a Berlin wall-clock time into epoch seconds, so each case can name its instants
        // in local time.
        return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlin).toSecsSinceEpoch());
    };
    // Clocks go back on 27 Oct 2024 (a 25-hour day) and forward on 31 Mar 2024 (23 hours).
    struct Case {
        const char* name;
        QDate day;
        double inside;   // last message that belongs to the day
        double outside;  // first message of the next day
    };
    const double ordinaryStart = at(2024, 6, 13, 0, 0);
    const Case cases[] = {
        {"25-hour day", QDate(2024, 10, 27), at(2024, 10, 27, 23, 59, 59), at(2024, 10, 28, 0, 0)},
        {"23-hour day", QDate(2024, 3, 31), at(2024, 3, 31, 23, 59, 59), at(2024, 4, 1, 0, 0)},
        {"ordinary day, the next midnight is the next day's", QDate(2024, 6, 13), ordinaryStart + 86399,
         ordinaryStart + 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The day's start is its local midnight, taken from the zone rather than from a count of
        // seconds.
        const double start = double(c.day.startOfDay(berlin).toSecsSinceEpoch());
        // The three records are chained by hand through next keys, so the walk has to decide by
        // time alone where the day ends.
        TMessageRecordDictionary records;
        const auto add = [&](const QString& key, double time, const QString& next) {
            auto m = std::make_shared<TMessageRecord>();
            m->setKey(key);
            m->setUnixTime(time, 2.0e9);
            m->setMSG(key);
            m->setNextMessageRecordKey(next);
            records.insert(key, m);
        };
        add("first", start + 60, "inside");
        add("inside", c.inside, "outside");
        add("outside", c.outside, QString());
        auto day = std::make_shared<TMessageIndexDaysRecord>();
        // The day carries its start time and its first message; messagesOfDays follows the next
        // keys from there and stops at outside.
        day->setDate(start);
        day->setStartMessageRecordKey("first");
        EXPECT_EQ(texts(SaveSelectionStamps::messagesOfDays({day}, records, false, berlin)),
                  (QStringList{"first", "inside"}));
        // 27 Oct starts at CEST, and the clocks go back at 03:00, so the next midnight is start +
        // 90000 s; on 31 Mar it is start + 82800 s; on an ordinary day it is start + 86400 s.
        EXPECT_EQ(SaveSelectionStamps::dayEnd(start, berlin), c.outside);
    }
}
