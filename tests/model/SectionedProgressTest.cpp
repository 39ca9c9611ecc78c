/*
 * Tests a progress splitter that divides one bar among numbered sections, each with a share in
 * percent, a maximum and a type, and a router that sends each report to one of several bars by its
 * notify type. A fake bar that takes only rising values shows what reached the screen, and a
 * recording receiver shows where each routed call went. Routing tests register receivers and a
 * cancel flag on the shared router instance and clear them afterwards, because that instance
 * outlives each test. The threaded tests keep the main event loop running while a worker reports,
 * because the worker's reports and polls are carried out on the main thread.
 */
#include "model/ProgressBarTarget.h"
#include "model/ProgressRouter.h"
#include "model/SectionedProgress.h"

#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Stands in for the main loader's bar: takes only rising values.
class FakeBar : public ProgressBarTarget {
public:
    // Refusing equal or lower values lets a test see whether a report would have raised the bar: a
    // report at or below the current value leaves value unchanged.
    bool setProgress(double v) override {
        if (v <= value) return false;
        value = v;
        return true;
    }
    // Counted so that tests can check when setting up section 1 restarted the bar.
    void initProgress() override {
        value = 0;
        ++resets;
    }
    double value = 0;
    int resets = 0;
};

class SectionedProgressTest : public ::testing::Test {
protected:
    FakeBar bar;
    SectionedProgress progress{&bar};
    const SectionedProgress::SectionTable& table() const { return progress.mainProgressDictionary(); }
};

// Setting up section 1 again empties the table. The second round therefore holds {1}, stores 3
// (one record, fewer than 3) and drops 2 (two records, not fewer than 2). Section 2 is then
// unknown, and its report leaves the bar at 0.
TEST_F(SectionedProgressTest, SetUpStoresOnlyWhileTheTableHoldsFewerRecordsThanTheNumber) {
    progress.setupProgressSection(1, 10, 1, 0, 1);
    progress.setupProgressSection(2, 20, 1, 0, 1);
    progress.setupProgressSection(3, 70, 1, 0, 1);
    EXPECT_EQ(table().keys(), (QList<quint64>{1, 2, 3}));

    progress.setupProgressSection(1, 10, 1, 0, 1);
    progress.setupProgressSection(3, 20, 1, 0, 1);
    progress.setupProgressSection(2, 70, 1, 0, 1);  // too late: two records already
    EXPECT_EQ(table().keys(), (QList<quint64>{1, 3}));
    progress.setProgressPos(2, 1, 1);
    EXPECT_EQ(bar.value, 0);
    EXPECT_EQ(bar.resets, 2);
}

// The table already holds two records when section 2 is set up again, so the new share, maximum
// and type are ignored and the stored position 5 survives.
TEST_F(SectionedProgressTest, SecondSetUpKeepsTheFirstRecordAndItsPosition) {
    progress.setupProgressSection(1, 30, 10, 0, 1);
    progress.setupProgressSection(2, 70, 10, 0, 1);
    progress.setProgressPos(2, 5, 1);
    progress.setupProgressSection(2, 50, 99, 1, 1);
    const SectionedProgress::Section s = table().value(2);
    EXPECT_EQ(s.percent, 70u);
    EXPECT_EQ(s.max, 10);
    EXPECT_EQ(s.pos, 5);
    EXPECT_EQ(s.type, 0);
}

// A section's base is the sum of the shares of the sections before it. A position of 51 of 200
// gives 40.2, which rounds to the bar's current 40, so neither the bar nor the stored position
// moves.
TEST_F(SectionedProgressTest, ProportionalSectionRoundsAndKeepsOnlyPositionsThatRaiseTheBar) {
    progress.setupProgressSection(1, 30, 1, 0, 1);
    progress.setupProgressSection(2, 40, 200, 0, 1);
    EXPECT_EQ(progress.base(2), 30u);
    progress.setProgressPos(2, 50, 1);  // 30 + round(40 * 0.25)
    EXPECT_EQ(bar.value, 40);
    EXPECT_EQ(table().value(2).pos, 50);
    progress.setProgressPos(2, 51, 1);  // 30 + round(10.2) = 40: not above
    EXPECT_EQ(bar.value, 40);
    EXPECT_EQ(table().value(2).pos, 50);
}

// Each case sets up section 1 again, which restarts the bar at 0, so the cases do not affect one
// another. The value shown is percent × pos / max, rounded.
TEST_F(SectionedProgressTest, RoundingTakesHalvesAwayFromZero) {
    struct Case {
        quint64 percent;
        double max, pos, expected;
    };
    const Case cases[] = {
        {5, 2, 1, 3},                        // 2.5 -> 3
        {3, 2, 1, 2},                        // 1.5 -> 2
        {10, 3, 1, 3},                       // 3.33 -> 3
        {10, 3, 2, 7},                       // 6.67 -> 7
        {100, 100, 100, 100}, {1, 4, 1, 0},  // 0.25 -> 0: the bar does not move
    };
    for (const Case& c : cases) {
        progress.setupProgressSection(1, c.percent, c.max, 0, 1);
        progress.setProgressPos(1, c.pos, 1);
        EXPECT_EQ(bar.value, c.expected) << c.percent << " " << c.max << " " << c.pos;
    }
}

// Type 1 is a fixed share: section 2 jumps to its base of 20 plus its full 50, even at position 0.
TEST_F(SectionedProgressTest, FixedShareShowsItsWholeShareOnAnyPositionReport) {
    progress.setupProgressSection(1, 20, 1, 0, 1);
    progress.setupProgressSection(2, 50, 100, 1, 1);
    progress.setupProgressSection(3, 0, 100, 1, 1);
    progress.setProgressPos(2, 0, 1);
    EXPECT_EQ(bar.value, 70);
    progress.setProgressPos(3, 0, 1);  // share 0: 70 is not above 70
    EXPECT_EQ(bar.value, 70);
}

// Unlike a position report, an increment adds to the stored position even when the rounded value
// does not raise the bar. A position of 1.1 of 10 gives 4.4, so the bar stays at 4; then 1.2 gives
// 4.8, which rounds to 5.
TEST_F(SectionedProgressTest, IncrementsAdvanceEverySectionInProportionAndAlwaysStoreThePosition) {
    progress.setupProgressSection(1, 40, 10, 1, 1);
    progress.setProgressInc(1, 1, 1);  // round(4) even though the section is a fixed share
    EXPECT_EQ(bar.value, 4);
    progress.setProgressInc(1, 0.1, 1);  // round(4.4): bar stays, position still grows
    EXPECT_EQ(bar.value, 4);
    EXPECT_DOUBLE_EQ(table().value(1).pos, 1.1);
    progress.setProgressInc(1, 0.1, 1);  // round(4.8) = 5
    EXPECT_EQ(bar.value, 5);
}

// Section 0 stores nothing and does not reset the bar. Reports for section 0, or for a section
// never set up (4), leave the bar at 0.
TEST_F(SectionedProgressTest, SectionZeroAndUnknownSectionsAreIgnored) {
    progress.setupProgressSection(0, 50, 1, 0, 1);
    EXPECT_TRUE(table().isEmpty());
    EXPECT_EQ(bar.resets, 0);
    progress.setupProgressSection(1, 50, 1, 0, 1);
    progress.setProgressPos(0, 1, 1);
    progress.setProgressInc(0, 1, 1);
    progress.setProgressInc(4, 1, 1);
    progress.setProgressPosVariable(0, 90);
    progress.setProgressPosVariable(4, 90);
    EXPECT_EQ(bar.value, 0);
}

// setProgressPosVariable replaces a section's share and marks it complete: the position becomes
// the maximum (100) and the bar shows the new share of 5. Later sections take their base from the
// new share: 5 + round(39 × 50/100 = 19.5) = 25.
TEST_F(SectionedProgressTest, ShareChangeShowsTheSectionCompleteAtItsNewShare) {
    progress.setupProgressSection(1, 1, 100, 0, 1);
    progress.setupProgressSection(2, 39, 100, 0, 1);
    progress.setProgressPosVariable(1, 5);
    EXPECT_EQ(table().value(1).percent, 5u);
    EXPECT_EQ(bar.value, 5);
    EXPECT_EQ(table().value(1).pos, 100);
    progress.setProgressPos(2, 50, 1);  // base follows the new share: 5 + round(19.5)
    EXPECT_EQ(bar.value, 25);
}

// The second setup of section 1 drops the bar back to 0 through initProgress (the second reset)
// and leaves only the new record.
TEST_F(SectionedProgressTest, SectionOneResetsTheBarAndTheTable) {
    progress.setupProgressSection(1, 100, 1, 0, 1);
    progress.setProgressPos(1, 1, 1);
    EXPECT_EQ(bar.value, 100);
    progress.setupProgressSection(1, 50, 2, 0, 1);
    EXPECT_EQ(bar.value, 0);
    EXPECT_EQ(bar.resets, 2);
    EXPECT_EQ(table().size(), 1);
    EXPECT_EQ(table().value(1).percent, 50u);
}

// With ProportionalOnly, type 1 is read as proportional, so the bar shows 50 × 2/10 = 10 instead
// of the full 50.
TEST_F(SectionedProgressTest, OtherBarsKnowNoFixedShare) {
    SectionedProgress panel(&bar, SectionedProgress::Kinds::ProportionalOnly);
    panel.setupProgressSection(1, 50, 10, 1, 2);
    panel.setProgressPos(1, 2, 2);
    EXPECT_EQ(bar.value, 10);
}

// With a zero maximum, the section shows nothing at position 0 and its whole share of 30 once the
// position is positive.
TEST_F(SectionedProgressTest, ZeroMaximumCountsCompleteOncePositive) {
    progress.setupProgressSection(1, 30, 0, 0, 1);
    progress.setProgressPos(1, 0, 1);
    EXPECT_EQ(bar.value, 0);
    progress.setProgressPos(1, 1, 1);
    EXPECT_EQ(bar.value, 30);
}

// Records what a receiver was asked, to check the routing by notifyType.
class RecordingReceiver : public ProgressReceiver {
public:
    void setupProgressSection(quint64, quint64, double, quint64, quint64 notifyType) override {
        calls.push_back("setup" + std::to_string(notifyType));
    }
    void setProgressPos(quint64, double, quint64 notifyType) override {
        calls.push_back("pos" + std::to_string(notifyType));
    }
    void setProgressInc(quint64, double, quint64 notifyType) override {
        calls.push_back("inc" + std::to_string(notifyType));
    }
    std::vector<std::string> calls;
};

class ProgressRoutingTest : public ::testing::Test {
protected:
    // The router is one shared instance, so each test registers its own four receivers and cancel
    // flag here.
    void SetUp() override {
        auto& router = ProgressRouter::sharedInstance();
        router.setReceiver(ProgressRouter::Bar::MainLoader, &main);
        router.setReceiver(ProgressRouter::Bar::SavePanel, &save);
        router.setReceiver(ProgressRouter::Bar::AndroidGuide, &guide);
        router.setReceiver(ProgressRouter::Bar::MessengerImport, &messenger);
        router.setCancelFlag(&cancel);
    }
    // Cleared so that the shared router keeps no pointers to this fixture's members after the
    // fixture is destroyed.
    void TearDown() override {
        auto& router = ProgressRouter::sharedInstance();
        for (auto b : {ProgressRouter::Bar::MainLoader, ProgressRouter::Bar::SavePanel,
                       ProgressRouter::Bar::AndroidGuide, ProgressRouter::Bar::MessengerImport})
            router.setReceiver(b, nullptr);
        router.setCancelFlag(nullptr);
    }
    RecordingReceiver main, save, guide, messenger;
    std::atomic<int> cancel{0};
};

TEST_F(ProgressRoutingTest, EachNotifyTypeReachesItsBar) {
    auto& router = ProgressRouter::sharedInstance();
    struct Case {
        quint64 notifyType;
        RecordingReceiver* posTarget;
        RecordingReceiver* incTarget;
    };
    // Notify types 0, 1 and 7 go to the main loader, 2 to 4 go to the save panel, and 5 goes to
    // the guide. Type 6 sends positions to the import view but increments to the main loader.
    const Case cases[] = {
        {0, &main, &main}, {1, &main, &main},   {2, &save, &save},      {3, &save, &save},
        {4, &save, &save}, {5, &guide, &guide}, {6, &messenger, &main},  // the import view takes no
                                                                         // increments
        {7, &main, &main}};
    for (const Case& c : cases) {
        for (auto* r : {&main, &save, &guide, &messenger}) r->calls.clear();
        router.setProgressPos(1, 1, c.notifyType);
        router.setProgressInc(1, 1, c.notifyType);
        const std::string n = std::to_string(c.notifyType);
        EXPECT_NE(std::find(c.posTarget->calls.begin(), c.posTarget->calls.end(), "pos" + n),
                  c.posTarget->calls.end())
            << n;
        EXPECT_NE(std::find(c.incTarget->calls.begin(), c.incTarget->calls.end(), "inc" + n),
                  c.incTarget->calls.end())
            << n;
        // Exactly two recorded calls in all means that no report also reached a second receiver.
        size_t total = 0;
        for (auto* r : {&main, &save, &guide, &messenger}) total += r->calls.size();
        EXPECT_EQ(total, 2u) << n;
    }
}

// Only notify types 1 and 3 return the cancel flag's value; every other type returns 0 even while
// the flag is set.
TEST_F(ProgressRoutingTest, CancelPollAnswersTheFlagForLoaderAndDeletedSaveBarsOnly) {
    auto& router = ProgressRouter::sharedInstance();
    cancel = 1;
    for (quint64 n : {1, 3}) EXPECT_EQ(router.setProgressPosAndGetFlag(1, 1, n), 1) << n;
    for (quint64 n : {0, 2, 4, 5, 6, 7}) EXPECT_EQ(router.setProgressPosAndGetFlag(1, 1, n), 0) << n;
    cancel = 0;
    EXPECT_EQ(router.setProgressPosAndGetFlag(1, 1, 1), 0);
}

TEST(ProgressRouting, FinishedSectionBringsTheBarToItsBasePlusItsShare) {
    FakeBar bar;
    SectionedProgress progress(&bar);
    auto& router = ProgressRouter::sharedInstance();
    router.setReceiver(ProgressRouter::Bar::MainLoader, &progress);
    router.setupProgressSection(1, 25, 4, 1);
    // Section 1 takes 25 percent, so section 2's base is 25, and finishing it with a share of 35
    // sets the bar to 60.
    router.setupFinishedProgressSection(2, 35, 1);
    EXPECT_EQ(bar.value, 60);
    router.setProgressInc(1, 2, 6);  // notifyType 6 increments the main table
    EXPECT_EQ(progress.mainProgressDictionary().value(1).pos, 2);
    router.setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
}

TEST(ProgressRouting, WorkerReportsAndPollsThroughTheMainThread) {
    FakeBar bar;
    SectionedProgress progress(&bar);
    std::atomic<int> cancel{0};
    auto& router = ProgressRouter::sharedInstance();
    router.setReceiver(ProgressRouter::Bar::MainLoader, &progress);
    router.setCancelFlag(&cancel);
    // A share of 100 over a maximum of 10 means that each position i shows 10 × i.
    router.setupProgressSection(1, 100, 10, 1);

    std::atomic<bool> done{false};
    std::atomic<int> steps{0};
    std::atomic<double> seenAfterFirst{-1};
    Dispatch::global([&] {
        // Poll like a scan: step until the user's stop is seen.
        for (int i = 1; i <= 10; ++i) {
            const int flag = router.setProgressPosAndGetFlag(1, i, 1);
            if (i == 1) seenAfterFirst = bar.value;  // the bar moved before the call returned
            ++steps;
            if (flag) break;
            // The flag is set on the main thread after step 3. The poll at step 4 then returns 1,
            // so the loop stops with 4 steps and the bar at 40.
            if (i == 3) Dispatch::mainSync([&] { cancel = 1; });
        }
        done = true;
    });
    // The main thread has to keep processing events, because the worker's reports wait for it; the
    // timer ends the wait after 10 seconds if the worker never finishes.
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(done);
    EXPECT_EQ(seenAfterFirst.load(), 10);
    EXPECT_EQ(steps.load(), 4);
    EXPECT_EQ(bar.value, 40);
    router.setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
    router.setCancelFlag(nullptr);
}

}  // namespace

// At the program's end a scan's report is let go without reaching the bar: the scan hears
// "stop", whatever its bar, instead of going on unseen.
TEST(ProgressRouting, AReportLetGoByTheEndStopsTheScan) {
    auto& router = ProgressRouter::sharedInstance();
    // After beginQuit, each poll returns 1 for notify types 1, 2 and 5, including 2 and 5, which
    // otherwise answer 0.
    Dispatch::beginQuit();
    std::vector<int> flags;
    std::thread worker([&] {
        for (quint64 n : {1, 2, 5}) flags.push_back(router.setProgressPosAndGetFlag(1, 1, n));
    });
    worker.join();
    // Restores the quit state so that later tests in the same run report normally.
    Dispatch::resetQuitForTesting();
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 1}));
}
