/*
 * Checks how the panel turns ProgressRouter reports into bar values and captions. Each section
 * carries a percent share, a maximum and a position, and a bar shows the rounded sum of share ×
 * pos / max over its sections. The last argument of each router call picks the receiver: 4 drives
 * the loader bar and caption, 2 the step-2 bar, and 3 the deleted-scan bar and the stop flag.
 */
#include "SavePanelFixture.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

// Workers report through the router; the panel is the receiver of notifyType 2, 3 and 4.
TEST_F(SavePanel, SharesAddUpAndTheCaptionCarriesThePercent) {
    ProgressRouter& router = ProgressRouter::sharedInstance();
    panel.ShowBoxLoader(QStringLiteral("Saving PDF file..."));
    // Three sections with shares 30 + 20 + 50 = 100 on the loader bar.
    router.setupProgressSection(1, 30, 10, 4);
    router.setupProgressSection(2, 20, 10, 4);
    router.setupProgressSection(3, 50, 10, 4);
    // Worked numbers: 30 × 10/10 = 30 and 20 × 5/10 = 10, while section 3 has not moved and adds
    // 0, so the bar reads 40. The caption appends the same percent to the loader text.
    router.setProgressPos(1, 10, 4);
    router.setProgressPos(2, 5, 4);
    EXPECT_EQ(view.ProgressIndicator()->value(), 40);
    EXPECT_EQ(view.LoadText()->text(), "Saving PDF file... 40%");
    EXPECT_EQ(panel.mainProgressDictionary().size(), 3);

    // A section declared complete with share 0 adds nothing.
    router.setupFinishedProgressSection(1, 0, 4);
    // The bar drops to 0 here, so the earlier positions of sections 2 and 3 no longer count.
    EXPECT_EQ(view.ProgressIndicator()->value(), 0);
    router.setupProgressSection(2, 100, 4, 4);
    router.setProgressPos(2, 2, 4);
    // 100 × 2/4 = 50.
    EXPECT_EQ(view.ProgressIndicator()->value(), 50);
}

TEST_F(SavePanel, ASectionsShareIsRoundedHalfAwayFromZero) {
    ProgressRouter& router = ProgressRouter::sharedInstance();
    const struct {
        double pos, max;
        int value;
    } cases[] = {{1, 8, 3}, {1, 2, 13}};
    for (const auto& c : cases) {
        // Setting up section 1 starts a fresh table each time, so the cases do not add up.
        router.setupProgressSection(1, 25, c.max, 2);
        router.setProgressPos(1, c.pos, 2);
        EXPECT_EQ(view.Step2ProgressIndicatorNormal()->value(), c.value);
    }
}

TEST_F(SavePanel, TheBarNeverMovesBackButIncrementsAreKept) {
    ProgressRouter& router = ProgressRouter::sharedInstance();
    panel.ShowStep2BoxLoaderNormal(QStringLiteral("Reading Messages..."));
    router.setupProgressSection(1, 100, 10, 2);
    router.setProgressPos(1, 6, 2);
    EXPECT_EQ(view.Step2ProgressIndicatorNormal()->value(), 60);
    // Position 3 would give 30, lower than the bar's 60. Both the bar and the stored position stay
    // at 6.
    router.setProgressPos(1, 3, 2);
    EXPECT_EQ(view.Step2ProgressIndicatorNormal()->value(), 60);
    EXPECT_EQ(panel.mainProgressDictionary().value(1).pos, 6);
    EXPECT_EQ(view.Step2LoadTextNormal()->text(), "Reading Messages... 60%");
    // An increment is stored even while the bar stays where it is.
    router.setupProgressSection(1, 100, 10, 2);
    router.setProgressPos(1, 6, 2);
    router.setupProgressSection(1, 100, 10, 2);  // a new run empties the table and the bar
    EXPECT_EQ(view.Step2ProgressIndicatorNormal()->value(), 0);
    // 100 × 0.01/10 = 0.1 rounds to 0, but the increment is still added to the stored position.
    router.setProgressInc(1, 0.01, 2);
    EXPECT_EQ(view.Step2ProgressIndicatorNormal()->value(), 0);
    EXPECT_DOUBLE_EQ(panel.mainProgressDictionary().value(1).pos, 0.01);
    router.setProgressInc(1, 2, 2);
    // The stored position is now 2.01, and 100 × 2.01/10 = 20.1 shows as 20.
    EXPECT_EQ(view.Step2ProgressIndicatorNormal()->value(), 20);
}

TEST_F(SavePanel, SectionOneOfAnyBarStartsANewTableForAllThree) {
    ProgressRouter& router = ProgressRouter::sharedInstance();
    router.setupProgressSection(1, 30, 1, 2);
    router.setupProgressSection(2, 70, 1, 2);
    ASSERT_EQ(panel.mainProgressDictionary().size(), 2);
    view.Step2ProgressIndicatorDeleted()->hide();
    // Section 1 reported for the deleted-scan bar still replaces the whole table that the other
    // bars' sections were in. It also shows that bar again.
    router.setupProgressSection(1, 100, 1, 3);
    EXPECT_EQ(panel.mainProgressDictionary().size(), 1);
    EXPECT_EQ(panel.mainProgressDictionary().value(1).percent, 100u);
    EXPECT_FALSE(view.Step2ProgressIndicatorDeleted()->isHidden());
    // The stop flag of the deleted scan comes back with its position reports only.
    host.stopFlag = 1;
    // Only reports for receiver 3 return the host's stop flag. Receivers 2 and 4 get 0 even while
    // the flag is set.
    EXPECT_EQ(router.setProgressPosAndGetFlag(1, 0.5, 3), 1);
    EXPECT_EQ(router.setProgressPosAndGetFlag(1, 0.5, 2), 0);
    EXPECT_EQ(router.setProgressPosAndGetFlag(1, 0.5, 4), 0);
    host.stopFlag = 0;
}
