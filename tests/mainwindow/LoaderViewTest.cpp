/*
 * Checks the loader view on its own and as the main window drives it. The Loader fixture gives
 * each test a fresh loaderView, shown at 700 by 500. Each test calls showLoaderView with a bar
 * flag, a spinner flag, a title, a note and an artwork name, then reads the bar, title, note,
 * spinner and icon back through the view's accessors. setProgress is expected to say whether the
 * bar rose, and the title shows the whole percent. The last test runs a worker thread through the
 * shared ProgressRouter and expects its sections to reach the main window's loader bar.
 */
#include "MainWindowFixture.h"

#include "mainwindow/loaderSpinner.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "model/ProgressRouter.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <thread>

namespace {

// Each test gets its own loaderView; showing it at a fixed size means the widths and positions the
// tests compare come from a laid-out widget.
class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        loader.resize(700, 500);
        loader.show();
    }
    loaderView loader;
};

}  // namespace

TEST_F(Loader, BarOnlyRisesAndTheTitleCarriesTheWholePercent) {
    loader.showLoaderView(true, true, QStringLiteral("Loading"), QString(), QString());
    // setProgress returns true only when the bar's value goes up. Repeating 40 and falling to 12
    // both return false, while 40.5 counts as a rise even though the title still reads 40%.
    EXPECT_FALSE(loader.setProgress(0.0));  // Show leaves the bar at 0
    EXPECT_TRUE(loader.setProgress(40.0));
    EXPECT_FALSE(loader.setProgress(40.0));
    EXPECT_EQ(loader.mainLoaderText()->text(), QStringLiteral("Loading 40%"));
    EXPECT_TRUE(loader.setProgress(40.5));
    EXPECT_EQ(loader.mainLoaderText()->text(), QStringLiteral("Loading 40%"));
    EXPECT_FALSE(loader.setProgress(12.0));
    EXPECT_TRUE(loader.setProgress(99.9));
    // 99.9 shows as 99%, not 100, and the bar's integer value is 99: the fraction is dropped
    // rather than rounded.
    EXPECT_EQ(loader.mainLoaderText()->text(), QStringLiteral("Loading 99%"));
    EXPECT_EQ(loader.mainProgress()->value(), 99);

    // The text's width is the next multiple of 20 above its natural width, so it keeps its place.
    const int width = loader.mainLoaderText()->width();
    EXPECT_EQ(width % 20, 0);
    EXPECT_GT(width, QFontMetrics(loader.mainLoaderText()->font()).horizontalAdvance(QStringLiteral("Loading 99%")));

    // initProgress puts the bar back at 0, so a value as low as 1 is a rise again.
    loader.initProgress();
    EXPECT_EQ(loader.mainProgress()->value(), 0);
    EXPECT_TRUE(loader.setProgress(1.0));
}

TEST_F(Loader, PercentBeforeAnyTitleShowsOnlyTheNumber) {
    // This overload only sets the percent; with no title shown yet, the text is the empty title, a
    // space and the number.
    loader.showLoaderView(5.0);
    EXPECT_EQ(loader.mainLoaderText()->text(), QStringLiteral(" 5%"));
}

TEST_F(Loader, NoteSitsBelowTheBarOrTheTitle) {
    // The two flags are the bar and the spinner; with both off and no note, the note, the spinner
    // and the stop message are all hidden.
    loader.showLoaderView(false, false, QStringLiteral("Title"), QString(), QString());
    EXPECT_TRUE(loader.noteLoaderText()->isHidden());
    EXPECT_TRUE(loader.mainLoader()->isHidden());
    EXPECT_TRUE(loader.startStopReadDeletedMessage()->isHidden());

    // Two paragraphs of twelve repeated sentences each are far too long for one line, so the label
    // has to wrap within its bounds.
    const QString longNote = QString(QStringLiteral("A long paragraph of explanation that wraps. ")).repeated(12) +
                             QStringLiteral("\n\n") +
                             QString(QStringLiteral("A second paragraph, just as long. ")).repeated(12);
    loader.showLoaderView(false, true, QStringLiteral("Title"), longNote, QString());
    QLabel* note = loader.noteLoaderText();
    EXPECT_FALSE(note->isHidden());
    // The wrapped note is held to at most 460 wide and 190 high, yet it stays taller than 40, so
    // it spans several lines rather than being cut to one.
    EXPECT_LE(note->width(), 460);
    EXPECT_LE(note->height(), 190);
    EXPECT_GT(note->height(), 40);
    // With no bar, the note's top is 16 pixels under the title: geometry().bottom() is the title's
    // last row, so bottom() + 1 is the first row below it.
    EXPECT_EQ(note->y(), loader.mainLoaderText()->geometry().bottom() + 1 + 16);
    EXPECT_TRUE(loader.mainLoader()->isAnimating());
    // The spinner sits left of the title.
    EXPECT_LT(loader.mainLoader()->geometry().right(), loader.mainLoaderText()->x());

    // With the bar shown and the spinner off, the note moves to 16 pixels under the bar and the
    // spinner stops.
    loader.showLoaderView(true, false, QStringLiteral("Title"), QStringLiteral("note"), QString());
    EXPECT_EQ(note->y(), loader.mainProgress()->geometry().bottom() + 1 + 16);
    EXPECT_FALSE(loader.mainLoader()->isAnimating());
}

TEST_F(Loader, IconFromArtworkHiddenWhenUnnamedKeptWhenMissing) {
    loader.showLoaderView(false, false, QStringLiteral("Title"), QString(), QStringLiteral("loader_phone"));
    QLabel* icon = loader.mainImageView();
    EXPECT_FALSE(icon->isHidden());
    // The pixmap's cache key identifies the loaded picture, so the next step can tell whether it
    // was replaced.
    const qint64 key = icon->pixmap().cacheKey();
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_LT(icon->geometry().right(), loader.mainLoaderText()->x());

    // An artwork name that loads nothing keeps the icon shown with the same pixmap as before.
    loader.showLoaderView(false, false, QStringLiteral("Title"), QString(), QStringLiteral("no_such_picture"));
    EXPECT_FALSE(icon->isHidden());
    EXPECT_EQ(icon->pixmap().cacheKey(), key);

    // Only an empty name hides the icon.
    loader.showLoaderView(false, false, QStringLiteral("Title"), QString(), QString(QLatin1String("")));
    EXPECT_TRUE(icon->isHidden());
}

TEST_F(Loader, HideTakesTheLoaderAwayWithItsParts) {
    loader.showLoaderView(true, true, QStringLiteral("Title"), QStringLiteral("note"), QString());
    // Hiding takes the whole view away: its bar and title report hidden and the spinner stops.
    loader.hideLoaderView();
    EXPECT_TRUE(loader.isHidden());
    EXPECT_TRUE(loader.mainProgress()->isHidden());
    EXPECT_TRUE(loader.mainLoaderText()->isHidden());
    EXPECT_FALSE(loader.mainLoader()->isAnimating());
    EXPECT_FALSE(loader.noteLoaderText()->isHidden());  // the note leaves with the loader
}

// The router is a shared instance, so its sections move whatever loader the controller's view
// shows; the worker sets it up and moves it off the GUI thread.
TEST(MainLoaderProgress, WorkersDriveTheMainBarThroughTheRouter) {
    mainwindowController controller;
    mainwindowView& view = *controller.myMainwindowView();
    view.initViews();
    // The main window's overload takes its flags and texts in a different order from loaderView's;
    // here the bar is on and the title is the one the percent is appended to.
    view.showLoaderView(true, QStringLiteral("Loading Messages ..."), QString(), false, QString());
    ProgressRouter& router = ProgressRouter::sharedInstance();

    std::atomic<bool> done{false};
    std::atomic<int> flag{-1};
    std::thread worker([&] {
        // Section 1 takes 30 with a total of 1.0, so position 1.0 ends it; section 2 takes the
        // next 40 with a total of 200.0.
        router.setupProgressSection(1, 30, 1.0, 1);
        router.setupProgressSection(2, 40, 200.0, 1);
        router.setProgressPos(1, 1.0, 1);
        router.setProgressPos(2, 50.0, 1);  // 30 + round(40 * 0.25)
        controller.setStopReadDeletedMessageFlag(1);
        // Position 51 of 200 gives 30 + round(10.2), the same 40, so the bar stays put; the call
        // also hands back the stop flag set on the controller just before, 1.
        flag = router.setProgressPosAndGetFlag(2, 51.0, 1);
        done = true;
    });
    // The event loop keeps running while the worker works; the view is read only after the worker
    // has finished and been joined.
    waitFor([&] { return done.load(); });
    worker.join();
    EXPECT_DOUBLE_EQ(view.myLoaderView()->progressValue(), 40.0);
    EXPECT_EQ(view.myLoaderView()->mainLoaderText()->text(), QStringLiteral("Loading Messages ... 40%"));
    EXPECT_EQ(flag.load(), 1);

    // A new run starts from an empty bar.
    router.setupProgressSection(1, 100, 10.0, 1);
    // Setting up section 1 again puts the bar back to 0 from the 40 it had reached.
    EXPECT_DOUBLE_EQ(view.myLoaderView()->progressValue(), 0.0);
}
