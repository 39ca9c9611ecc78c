/*
 * Drives conversationPagers' per-source walks over a small message chain and checks what they hand
 * to the panel builder and the progress bar. The fixture builds one conversation "c" whose records
 * link by next key. BuilderDouble records each message it is given and whether that message's time
 * falls inside the [min, max) window it received. A Walk value carries the position from one call
 * to the next. When a conversation is split by year (split 1) or by month (split 2), the same
 * method is called again with the same Walk until it answers no more and marks the current record
 * generated.
 */
#include "conversation/conversationPagers.h"
#include "conversation/messagePanelBuilderProtocol.h"
#include "model/ProgressRouter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <vector>

namespace {

// Records every builder call and follows next keys as the real builders do, honouring the
// [min, max) window by laying out nothing outside it.
struct BuilderDouble : messagePanelBuilderProtocol {
    // One builder invocation. laidOut is false when a non-zero window was given and the message's
    // time lies outside it. dateText is the date string the builder received, before build
    // overwrites it.
    struct Call {
        QString key;
        quint64 min;
        quint64 max;
        bool laidOut;
        QString dateText;
    };
    // Lets build follow next keys through the fixture's records, so it must be set before any
    // build call, as SetUp does.
    TMessageRecordDictionary* records = nullptr;
    std::vector<Call> calls;
    // Count clear() and reloadData() calls, which the tests compare after each pager call.
    int clears = 0;
    int reloads = 0;

    void clear() override { ++clears; }
    void reloadData() override { ++reloads; }
    // A window counts only when both bounds are non-zero, so min 0 or max 0 lays out everything;
    // min at 1 Jan 2021 with max 0 still lays out a 2020 message. Returns true while the current
    // record names a next key found in records, which tells the pager whether to go on.
    bool build(const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 min, quint64 max,
               const QString& date = {}) {
        const double t = cur->UnixTime();
        const bool skip = min != 0 && max != 0 && (t < double(min) || t >= double(max));
        calls.push_back({cur->Key(), min, max, !skip, date});
        next = records->value(cur->NextMessageRecordKey());
        return bool(next);
    }
    bool GenerateMessagePaneliOSSMS(const TMessageIndexRecord&, const TMessageRecordPtr&, const TMessageRecordPtr& c,
                                    TMessageRecordPtr& n, quint64, quint64 min, quint64 max) override {
        return build(c, n, min, max);
    }
    bool GenerateMessagePanelAndroidSMS(const TMessageIndexRecord&, const TMessageRecordPtr&,
                                        const TMessageRecordPtr& c, TMessageRecordPtr& n, quint64, quint64 min,
                                        quint64 max) override {
        return build(c, n, min, max);
    }
    bool GenerateMessagePanelMessenger(const TMessageIndexRecord&, const TMessageRecordPtr&,
                                       const TMessageRecordPtr& c, TMessageRecordPtr& n, quint64, quint64 min,
                                       quint64 max) override {
        return build(c, n, min, max);
    }
    bool GenerateMessagePaneliOSWhatsAppWABusiness(quint64, const TMessageIndexRecord&, const TMessageRecordPtr&,
                                                   const TMessageRecordPtr& c, TMessageRecordPtr& n, quint64,
                                                   QString& date, quint64 min, quint64 max) override {
        // Records the incoming date text first and only then sets it to "day", so a test can see
        // whether the pager carries the text from one message to the next or starts it afresh.
        const bool r = build(c, n, min, max, date);
        date = QStringLiteral("day");
        return r;
    }
    bool GenerateMessagePanelAndroidWhatsAppWABusiness(quint64 s, const TMessageIndexRecord& i,
                                                       const TMessageRecordPtr& p, const TMessageRecordPtr& c,
                                                       TMessageRecordPtr& n, quint64 t, QString& date, quint64 min,
                                                       quint64 max) override {
        // Forwards to the iOS WhatsApp builder, so both WhatsApp sources record calls and date
        // text the same way.
        return GenerateMessagePaneliOSWhatsAppWABusiness(s, i, p, c, n, t, date, min, max);
    }
};

// Sums setProgressInc increments, so tests can compare the total with the number of messages
// walked.
struct BarDouble : ProgressReceiver {
    double increments = 0;
    void setupProgressSection(quint64, quint64, double, quint64, quint64) override {}
    void setProgressPos(quint64, double, quint64) override {}
    void setProgressInc(quint64, double inc, quint64) override { increments += inc; }
};

// Noon UTC keeps the calendar date unchanged for system time zones up to twelve hours from UTC.
quint64 utc(int y, int m, int d) { return quint64(QDateTime(QDate(y, m, d), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch()); }
// Local midnight, which is where the tests expect period bounds to fall.
quint64 midnight(int y, int m, int d) {
    return quint64(QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::systemTimeZone()).toSecsSinceEpoch());
}

class PagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        builder.records = &records;
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &bar);
    }
    // Detaches bar from the shared router, so the router keeps no pointer to a fixture member
    // after the test ends.
    void TearDown() override { ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr); }

    // A conversation "c" whose chain runs through the given times in order.
    void chain(const std::vector<quint64>& times) {
        auto index = std::make_shared<TMessageIndexRecord>();
        index->setKey(QStringLiteral("c"));
        for (size_t i = 0; i < times.size(); ++i) {
            auto record = std::make_shared<TMessageRecord>();
            record->setKey(QStringLiteral("m%1").arg(i));
            record->setUnixTime(double(times[i]));
            // The last record gets no next key, which makes build answer false there.
            if (i + 1 < times.size()) record->setNextMessageRecordKey(QStringLiteral("m%1").arg(i + 1));
            records.insert(record->Key(), record);
        }
        index->setFirstMessageRecordKey(QStringLiteral("m0"));
        indexes.insert(QStringLiteral("c"), index);
    }
    // Keys of the builder calls whose message fell inside the window, in call order.
    QStringList laidOut() const {
        QStringList keys;
        for (const auto& call : builder.calls)
            if (call.laidOut) keys << call.key;
        return keys;
    }

    TMessageIndexRecordDictionary indexes;
    TMessageRecordDictionary records;
    BuilderDouble builder;
    BarDouble bar;
    // Declared after indexes, records and builder, so all three exist when the pager is built.
    // Index lookups answer only for sources 4 and 5; any other source gets null.
    conversationPagers pagers{[this](quint64 source, quint64) { return source == 4 || source == 5 ? &indexes : nullptr; },
                              [this](quint64, quint64) { return &records; }, &builder};
};

}  // namespace

// Split 0 means no window: a single call walks all three messages, clears the builder once and
// passes max 0 to every build.
TEST_F(PagerTest, WindowWalkLaysOutEveryMessageAndStops) {
    chain({utc(2021, 3, 1), utc(2021, 3, 2), utc(2021, 3, 3)});
    conversationPagers::Walk walk;
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 0, 2, walk, 0));
    EXPECT_TRUE(walk.CurrentMessageRecordGenerated);
    EXPECT_EQ(walk.bubbleCounter, 3u);
    EXPECT_EQ(bar.increments, 3.0);
    EXPECT_EQ(builder.calls.size(), 3u);
    EXPECT_EQ(builder.clears, 1);
    EXPECT_EQ(builder.reloads, 0);  // the window's table is reloaded by the display task
    for (const auto& call : builder.calls) EXPECT_EQ(call.max, 0u);
}

// Runs an unsplit walk and a year-split walk over a chain whose tail points back to m1. The loop
// is capped at ten calls. The walk must finish before the cap, lay out each message once and
// report through its guard that it met a loop.
TEST_F(PagerTest, AChainThatComesBackEndsTheWalk) {
    // m3 names m1 as its next: a walk that follows the keys would never end.
    chain({utc(2021, 3, 1), utc(2021, 3, 2), utc(2021, 3, 3), utc(2021, 3, 4)});
    records.value(QStringLiteral("m3"))->setNextMessageRecordKey(QStringLiteral("m1"));
    for (const qint64 split : {0, 1}) {
        SCOPED_TRACE(split);
        builder.calls.clear();
        conversationPagers::Walk walk;
        int calls = 0;
        while (calls < 10) {
            ++calls;
            const bool more = pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 1, 2, 1, walk, split);
            // Stops on the condition a caller uses: nothing more to do and the current record
            // marked generated.
            if (!more && walk.CurrentMessageRecordGenerated) break;
        }
        EXPECT_LT(calls, 10);
        EXPECT_EQ(laidOut(), (QStringList{"m0", "m1", "m2", "m3"}));
        EXPECT_EQ(walk.bubbleCounter, 4u);
        EXPECT_TRUE(walk.guard.looped());
    }
}

// The first call lays out only m0 inside the local [1 Jan 2020, 1 Jan 2021) year. It stops with m1
// as the next record and m0 as the previous one, and answers true for another file. The second
// call takes 2021 and finishes, and the two calls leave two reloads in all.
TEST_F(PagerTest, YearSplitAcrossNewYearGivesTwoFiles) {
    chain({utc(2020, 12, 30), utc(2021, 1, 2), utc(2021, 1, 3)});
    conversationPagers::Walk walk;
    EXPECT_TRUE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 2, 1, walk, 1));
    EXPECT_FALSE(walk.CurrentMessageRecordGenerated);
    EXPECT_EQ(walk.minUnixTime, midnight(2020, 1, 1));
    EXPECT_EQ(walk.CurrentMessageRecord->Key(), QStringLiteral("m1"));
    EXPECT_EQ(walk.PreMessageRecord->Key(), QStringLiteral("m0"));
    EXPECT_EQ(laidOut(), QStringList{QStringLiteral("m0")});
    EXPECT_EQ(builder.calls[0].max, midnight(2021, 1, 1));

    builder.calls.clear();
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 2, 1, walk, 1));
    EXPECT_TRUE(walk.CurrentMessageRecordGenerated);
    EXPECT_EQ(walk.minUnixTime, midnight(2021, 1, 1));
    EXPECT_EQ(laidOut(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(walk.bubbleCounter, 3u);
    EXPECT_EQ(builder.reloads, 2);
}

// periodOf with 2 maps 5 Dec 2020 to [1 Dec 2020, 1 Jan 2021): the end of December rolls over into
// the next year.
TEST_F(PagerTest, MonthSplitOfDecemberEndsAtNextJanuary) {
    chain({utc(2020, 12, 5)});
    const auto period = conversationPagers::periodOf(double(utc(2020, 12, 5)), 2, 0);
    EXPECT_EQ(period.start, midnight(2020, 12, 1));
    EXPECT_EQ(period.end, midnight(2021, 1, 1));
    conversationPagers::Walk walk;
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 2, 1, walk, 2));
    EXPECT_TRUE(walk.CurrentMessageRecordGenerated);
    EXPECT_EQ(laidOut(), QStringList{QStringLiteral("m0")});
}

// m0 of 30 Nov ends the November period. The call answers false but leaves the record ungenerated,
// so the next call lays out m1 alone in December.
TEST_F(PagerTest, LastMessageEndingAPeriodIsLaidOutAloneNext) {
    chain({utc(2020, 11, 30), utc(2020, 12, 1)});
    conversationPagers::Walk walk;
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 2, 1, walk, 2));
    EXPECT_FALSE(walk.CurrentMessageRecordGenerated);  // the caller calls again
    builder.calls.clear();
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 2, 1, walk, 2));
    EXPECT_TRUE(walk.CurrentMessageRecordGenerated);
    EXPECT_EQ(laidOut(), QStringList{QStringLiteral("m1")});
}

// Gathers laid-out keys across calls until the pager answers false with the record generated,
// capped at ten. The 2020 message met inside a 2021 period must still be laid out, and all four
// appear once over three calls.
TEST_F(PagerTest, MessageBeforeThePeriodStartIsNotDropped) {
    // The chain is out of time order: a 2020 message follows two of 2021.
    chain({utc(2021, 2, 1), utc(2021, 3, 1), utc(2020, 6, 1), utc(2021, 4, 1)});
    conversationPagers::Walk walk;
    QStringList all;
    int calls = 0;
    bool more = true;
    while (more && calls < 10) {
        builder.calls.clear();
        const bool answer = pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 2, 1, walk, 1);
        all += laidOut();
        ++calls;
        more = answer || !walk.CurrentMessageRecordGenerated;
    }
    EXPECT_EQ(all, (QStringList{QStringLiteral("m0"), QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(walk.bubbleCounter, 4u);
}

// Without a split, minUnixTime stays at the caller's 0 and messages three years apart go out in
// one call.
TEST_F(PagerTest, NoSplitKeepsTheCallersStartAndHoldsNothingBack) {
    chain({utc(2019, 1, 1), utc(2022, 1, 1)});
    conversationPagers::Walk walk;
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 2, 1, walk, 0));
    EXPECT_EQ(walk.minUnixTime, 0u);
    EXPECT_EQ(laidOut().size(), 2);
}

// A Walk that already holds m1 resumes there instead of from the index's first key, m0.
TEST_F(PagerTest, LaterPeriodDoesNotGoBackToTheFirstMessage) {
    chain({utc(2020, 1, 1), utc(2021, 1, 5)});
    conversationPagers::Walk walk;
    walk.CurrentMessageRecord = records.value(QStringLiteral("m1"));
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 2, 1, walk, 1));
    EXPECT_EQ(laidOut(), QStringList{QStringLiteral("m1")});
}

// Three cases each answer false: an unknown key, the Messenger walk (for which the fixture holds
// no conversations) and an index with an empty first key. The first marks the record generated so
// a caller's loop ends, and none of them reaches the builder.
TEST_F(PagerTest, MissingConversationOrSourceAnswersNoWithGeneratedYes) {
    chain({utc(2021, 1, 1)});
    conversationPagers::Walk walk;
    walk.CurrentMessageRecordGenerated = false;
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("unknown"), 0, 0, 1, walk, 0));
    EXPECT_TRUE(walk.CurrentMessageRecordGenerated);
    EXPECT_FALSE(pagers.displayOrSaveMessage_Messenger(QStringLiteral("c"), 0, 0, 1, walk, 0));
    indexes[QStringLiteral("c")]->setFirstMessageRecordKey(QString());
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_SMS(QStringLiteral("c"), 0, 0, 1, walk, 0));
    EXPECT_TRUE(builder.calls.empty());
}

// Year split over 30 Dec, 31 Dec and 2 Jan. The first call hands three messages to the builder,
// and the second of them receives the "day" text left by the first, so the text carries within a
// call. The next pager call again starts with empty text.
TEST_F(PagerTest, WhatsAppDateTextStartsEmptyInEveryCall) {
    chain({utc(2020, 12, 30), utc(2020, 12, 31), utc(2021, 1, 2)});
    conversationPagers::Walk walk;
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_WhatsappWABusiness(5, QStringLiteral("c"), 2, 1, walk, 1));
    EXPECT_FALSE(walk.CurrentMessageRecordGenerated);
    ASSERT_EQ(builder.calls.size(), 3u);
    EXPECT_EQ(builder.calls[0].dateText, QString());
    EXPECT_EQ(builder.calls[1].dateText, QStringLiteral("day"));
    builder.calls.clear();
    EXPECT_FALSE(pagers.displayOrSaveMessage_Android_WhatsappWABusiness(5, QStringLiteral("c"), 2, 1, walk, 1));
    EXPECT_EQ(builder.calls[0].dateText, QString());
}
