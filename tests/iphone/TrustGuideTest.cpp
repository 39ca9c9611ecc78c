// The trust guide on a clock of the test's own: its timing, the step chooser, forward and
// backward, hiding, both modes' texts and parts, and grabs of both modes.
#include "iphone/widgets/trustGuideTimer.h"
#include "iphone/widgets/trustiDeviceView.h"
#include "controls/NSCustomSegmentedControl.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A timer that fires when the test advances its clock.
class FakeGuideTimer : public trustGuideTimer {
public:
    // A new start resets the elapsed time, so a tick that restarts the timer with a new interval
    // counts from zero.
    void start(double seconds, std::function<void()> tick) override {
        interval_ = seconds;
        tick_ = std::move(tick);
        active_ = true;
        elapsed_ = 0;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    void advance(double seconds) {
        // Fires every tick the advance covers, with 1e-9 of slack so float sums still land: with
        // interval 2 and 1.9 elapsed, advance(0.1) fires once and leaves 0. Each later loop uses
        // whatever interval the tick just set.
        while (active_ && seconds + 1e-9 >= interval_ - elapsed_) {
            seconds = std::max(0.0, seconds - (interval_ - elapsed_));
            elapsed_ = 0;
            // The tick is copied first because calling it may restart the timer and replace tick_.
            const std::function<void()> tick = tick_;
            tick();
        }
        // Leftover time counts toward the next tick only while the timer runs; after a stop it is
        // dropped.
        if (active_) elapsed_ += seconds;
    }

private:
    bool active_ = false;
    double elapsed_ = 0;
};

// Grabs go to $PAVRONDEL_GRAB_DIR when set (to look at them), else to a temporary folder.
QString grabPath(const QString& name) {
    // Static, so grabs in the temporary folder last until the test program exits.
    static QTemporaryDir temp;
    const QString dir = qEnvironmentVariableIsSet("PAVRONDEL_GRAB_DIR")
                            ? qEnvironmentVariable("PAVRONDEL_GRAB_DIR")
                            : temp.path();
    return dir + QLatin1Char('/') + name;
}

class TrustGuide : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1100, 720);
        // The guide is a child of the window, which the fixture owns.
        guide = new trustiDeviceView(&window);
        auto owned = std::make_unique<FakeGuideTimer>();
        timer = owned.get();
        // The fake timer replaces the real one; timer keeps a raw pointer for advancing the clock.
        guide->setTimer(std::move(owned));
    }
    int segment() const { return guide->stepsSegmentedControl()->selectedSegment(); }

    QWidget window;
    trustiDeviceView* guide = nullptr;
    FakeGuideTimer* timer = nullptr;
};

}  // namespace

TEST_F(TrustGuide, ModeOneFollowsItsTimingAndTour) {
    guide->showTrustIDeviceView(1);
    EXPECT_EQ(guide->geometry(), QRect(280, 10, 820, 720));
    EXPECT_EQ(guide->textFieldTitle()->text(), QStringLiteral("iDevice Not Detected?"));
    EXPECT_EQ(guide->textFieldNote()->text(), QStringLiteral("Step 1: Plug iDevice to MAC using USB cable"));
    EXPECT_EQ(guide->stepsSegmentedControl()->segmentCount(), 3);
    EXPECT_FALSE(guide->stepsSegmentedControl()->isHidden());
    EXPECT_FALSE(guide->guideForward()->isHidden());
    EXPECT_TRUE(guide->backupPreparing()->isHidden());
    const QRect chooser = guide->stepsSegmentedControl()->geometry();
    // Compares left and right margins within the 820-wide guide: x = 310, width 200 gives 620 +
    // 200 - 820 = 0.
    EXPECT_LE(std::abs(chooser.x() * 2 + chooser.width() - 820), 1);

    // The first picture comes with the first tick, two seconds after showing.
    timer->advance(1.9);
    EXPECT_TRUE(guide->currentPictureName().isEmpty());
    timer->advance(0.1);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting1"));
    timer->advance(2);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting2"));
    // Picture 2 holds three seconds, not two, before step 2 begins with picture 3.
    timer->advance(2.9);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting2"));
    timer->advance(0.1);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting3"));
    EXPECT_EQ(guide->textFieldNote()->text(), QStringLiteral("Step 2: Unlock Your iDevice"));
    EXPECT_EQ(segment(), 1);

    // Step 2's six pictures at half a second each, then step 3 from its first picture.
    timer->advance(0.5 * 5);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting8"));
    timer->advance(0.5);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting9"));
    EXPECT_EQ(guide->textFieldNote()->text(), QStringLiteral("Step 3: Click 'Trust' on your iDevice"));
    EXPECT_EQ(segment(), 2);
    // Picture 9 holds two seconds, then six half-second ticks bring 10 through 16.
    timer->advance(2 + 0.5 * 6);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting16"));
    // Picture 16 holds five seconds before the tour starts again.
    timer->advance(4.9);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting16"));
    // The tour goes round to step 1.
    timer->advance(0.1);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting1"));
    EXPECT_EQ(segment(), 0);
}

TEST_F(TrustGuide, AClickOnStepThreeLoopsInIt) {
    guide->showTrustIDeviceView(1);
    window.show();
    NSCustomSegmentedControl* chooser = guide->stepsSegmentedControl();
    QTest::mouseClick(chooser, Qt::LeftButton, {}, chooser->segmentFrame(2).center().toPoint());
    // A click on a step shows its first picture at once and keeps the tour within that step.
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting9"));
    EXPECT_TRUE(guide->onlyLoopInCurrentStep());
    // Picture 9 is shown again at the next tick, then 10 to 15, then 16 for five seconds.
    timer->advance(2 + 2 + 0.5 * 6);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting16"));
    timer->advance(5);
    // After picture 16 the tour returns to step 3's first picture instead of going on to step 1.
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting9"));
    EXPECT_EQ(guide->currentStep(), 3);
    EXPECT_EQ(segment(), 2);
}

TEST_F(TrustGuide, ForwardAndBackwardWrap) {
    guide->showTrustIDeviceView(1);
    // Backward from step 1 wraps to step 3, and forward from step 3 wraps to step 1.
    guide->guideBackwardClick();
    EXPECT_EQ(segment(), 2);
    EXPECT_EQ(guide->currentStep(), 3);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting9"));
    guide->guideForwardClick();
    EXPECT_EQ(segment(), 0);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting1"));
    guide->guideForwardClick();
    EXPECT_EQ(segment(), 1);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting3"));
    // The buttons are wired.
    guide->guideBackward()->click();
    EXPECT_EQ(segment(), 0);
    EXPECT_TRUE(guide->onlyLoopInCurrentStep());

    // Mode 2 has one segment, so forward and backward both stay on it.
    guide->showTrustIDeviceView(2);
    guide->guideForwardClick();
    EXPECT_EQ(segment(), 0);
    guide->guideBackwardClick();
    EXPECT_EQ(segment(), 0);
}

TEST_F(TrustGuide, HidingStopsTheTimerAndShowingStartsAgain) {
    guide->showTrustIDeviceView(1);
    guide->guideForwardClick();
    timer->advance(3);
    guide->hideTrustIDeviceView();
    EXPECT_FALSE(guide->isTimerRunning());
    EXPECT_TRUE(guide->isHidden());
    const QString before = guide->currentPictureName();
    // The stopped fake timer ignores the advance, so the picture stays put.
    timer->advance(10);
    EXPECT_EQ(guide->currentPictureName(), before);

    // Showing again starts from step 1, picture 1, a two-second interval and the full tour; the
    // step chosen earlier does not carry over.
    guide->showTrustIDeviceView(1);
    EXPECT_TRUE(guide->isTimerRunning());
    EXPECT_EQ(guide->timerInterval(), 2.0);
    EXPECT_EQ(guide->currentStep(), 1);
    EXPECT_EQ(guide->currentImage(), 1);
    EXPECT_FALSE(guide->onlyLoopInCurrentStep());
    timer->advance(2);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaiting1"));
}

TEST_F(TrustGuide, ModeTwoAsksForThePasscodeAndLoopsItsSixPictures) {
    guide->showTrustIDeviceView(2);
    EXPECT_EQ(guide->textFieldTitle()->text(), QStringLiteral("Action Required"));
    EXPECT_TRUE(guide->textFieldDesc()->text().startsWith(
        QStringLiteral("Please enter the passcode to trust this computer in order to start the backup on your "
                       "iPhone.\n\nNote:\n1. ")));
    EXPECT_EQ(guide->textFieldNote()->text(),
              QStringLiteral("Enter passcode on your iDevice to start Backup"));
    EXPECT_TRUE(guide->stepsSegmentedControl()->isHidden());
    EXPECT_EQ(guide->stepsSegmentedControl()->segmentCount(), 1);
    EXPECT_TRUE(guide->guideForward()->isHidden());
    EXPECT_TRUE(guide->guideBackward()->isHidden());
    EXPECT_FALSE(guide->backupPreparing()->isHidden());
    // A maximum of 0 is checked for the busy bar in place of a progress value.
    EXPECT_EQ(guide->backupPreparing()->maximum(), 0);
    // The picture sits 8 points below the busy bar.
    EXPECT_EQ(guide->stepsImage()->y(), guide->backupPreparing()->geometry().bottom() + 1 + 8);

    QStringList shown;
    // The first picture comes two seconds after showing, then five half-second ticks bring
    // pictures 2 to 6.
    timer->advance(2);
    shown << guide->currentPictureName();
    for (int i = 0; i < 5; ++i) {
        timer->advance(0.5);
        shown << guide->currentPictureName();
    }
    EXPECT_EQ(shown.last(), QStringLiteral("iDeviceWaitingTrustBackup6"));
    EXPECT_EQ(shown.first(), QStringLiteral("iDeviceWaitingTrustBackup1"));
    // Picture 6 holds five seconds, then the six pictures loop from the first.
    timer->advance(4.9);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaitingTrustBackup6"));
    timer->advance(0.1);
    EXPECT_EQ(guide->currentPictureName(), QStringLiteral("iDeviceWaitingTrustBackup1"));
}

TEST(TrustGuideArtwork, EveryPictureAndIconLoads) {
    commonController& common = commonController::sharedInstance();
    for (int i = 1; i <= 16; ++i)
        EXPECT_FALSE(
            common.getResourceByName(QStringLiteral("iDeviceWaiting%1").arg(i), QStringLiteral("png"))
                .isNull())
            << i;
    for (int i = 1; i <= 6; ++i)
        EXPECT_FALSE(common
                         .getResourceByName(QStringLiteral("iDeviceWaitingTrustBackup%1").arg(i),
                                            QStringLiteral("png"))
                         .isNull())
            << i;
    EXPECT_FALSE(common.getResourceByName(QStringLiteral("pkrv"), QStringLiteral("icns")).isNull());
    EXPECT_FALSE(common.getResourceByName(QStringLiteral("warning2x"), QStringLiteral("png")).isNull());
}

// Both modes drawn offscreen: the picture column shows artwork, the icon is drawn.
TEST_F(TrustGuide, GrabsOfBothModes) {
    window.show();
    for (int mode : {1, 2}) {
        guide->showTrustIDeviceView(mode);
        timer->advance(mode == 1 ? 7 : 3);  // mode 1 in step 2, mode 2 at its fourth picture
        const QImage grab = guide->grab().toImage();
        ASSERT_TRUE(grab.save(grabPath(QStringLiteral("trust-guide-mode%1.png").arg(mode))));
        const QRect picture = guide->stepsImage()->geometry();
        const QColor background = grab.pixelColor(5, 5);
        int differing = 0;
        // Samples every eighth pixel across the picture; more than 100 samples must differ from
        // the corner colour taken as background.
        for (int y = picture.top(); y < picture.bottom(); y += 8)
            for (int x = picture.left(); x < picture.right(); x += 8)
                if (grab.pixelColor(x, y) != background) ++differing;
        EXPECT_GT(differing, 100) << mode;
        const QRect icon = guide->icon()->geometry();
        EXPECT_NE(grab.pixelColor(icon.center()), background) << mode;
        // Hiding stops the timer, so the next mode starts from a fresh showing.
        guide->hideTrustIDeviceView();
    }
}
