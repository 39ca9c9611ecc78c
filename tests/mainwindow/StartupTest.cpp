/*
 * Launches the whole main window through the LaunchedApp fixture and checks what a user first
 * meets: the data folder and its subfolders, the visible window and its title, the history rows,
 * and which right-hand view starts. A FakeAndroidLink installed with setAndroidLink before launch
 * decides between the connection guide and the loader. One test passes an archive on the command
 * line, with recording reading tasks installed before launch. Another grabs the window and samples
 * its pixels against the style colours.
 */
#include "MainWindowFixture.h"
#include "RecordingReadingTasks.h"

#include "mainwindow/MainWindowStyle.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightPanelView.h"
#include "mainwindow/rightView.h"
#include "platform/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>

namespace {

// Grabs go to $PAVRONDEL_GRAB_DIR when set (to look at them), else to a temporary folder.
QString grabPath(const QString& name) {
    // Static, so one temporary folder serves every grab in the run and lives until the process
    // exits; when the variable is set, its folder is used as given.
    static QTemporaryDir temp;
    const QString dir = qEnvironmentVariableIsSet("PAVRONDEL_GRAB_DIR") ? qEnvironmentVariable("PAVRONDEL_GRAB_DIR")
                                                                        : temp.path();
    return dir + QLatin1Char('/') + name;
}

// Compares red, green and blue only, each within the tolerance, and ignores alpha: with the
// default 6, a sampled (250, 252, 255) still counts as white.
bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST_F(LaunchedApp, StartsWithItsDataFolderWindowHistoryAndLoader) {
    FakeAndroidLink link;
    // Installed before launch so that the started controller uses the fake; starts then counts how
    // often launch started the link, which is expected once.
    mainwindowController::setAndroidLink(&link);
    launch();

    const QString data = controller().dataStorePath();
    // The trailing slash lets each subfolder name below be appended directly to the path.
    EXPECT_TRUE(data.endsWith(QLatin1Char('/')));
    EXPECT_EQ(data, DataFolder::path());
    for (const char* sub : {"device", "attachment", "backup", "facebook"})
        EXPECT_TRUE(QFileInfo(data + QLatin1String(sub)).isDir()) << sub;

    QMainWindow* window = controller().window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Pavrondel")));
    EXPECT_EQ(link.starts, 1);

    // With a phone link the connection guide waits for a phone.
    mainwindowView* view = controller().myMainwindowView();
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kADeviceInfo);
    EXPECT_TRUE(view->myADeviceInfoView()->isVisible());
    EXPECT_EQ(view->myADeviceInfoView()->mode(), 2);

    // The history list shows the Android and Messenger rows with their groups.
    const QStringList keys = controller().myHistoryIndexController()->historyCellsSort();
    // Only membership is checked, not the order in which historyCellsSort returns the keys.
    EXPECT_TRUE(keys.contains(QStringLiteral("4-adevice")));
    EXPECT_TRUE(keys.contains(QStringLiteral("5-facebook")));
    EXPECT_TRUE(keys.contains(QStringLiteral("0-morvaxparent")));

}

TEST_F(LaunchedApp, ArchiveOnTheCommandLineIsOpenedLikeADesktopHandOver) {
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("phone.pkra"));
    // A relative argument, as a shell would give it, arrives as an absolute path.
    const QString relative = QDir::current().relativeFilePath(archive);
    // The installer must be set before launch, since the command-line archive reaches the reading
    // tasks during launch; without it the dynamic_cast below yields null.
    delegate.setInstaller(
        [](mainwindowController& c) { c.setReadingTasks(std::make_unique<RecordingReadingTasks>(&c)); });
    launch({relative});

    auto* tasks = dynamic_cast<RecordingReadingTasks*>(controller().readingTasks());
    ASSERT_NE(tasks, nullptr);
    // value() returns an empty string for a missing index, so an absent call fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(tasks->calls().value(0), QStringLiteral("DisplayIndex_StartCommon:0,YES"));
    EXPECT_EQ(tasks->calls().value(1), QStringLiteral("DisplayIndex_Auto_FromPKRV_ThreadStart:") + archive +
                                           QStringLiteral(",YES,YES"));
    EXPECT_TRUE(controller().myHistoryModelMorvax()->history().contains(archive));
    EXPECT_EQ(controller().getCurrentSource(), HistoryCellType::MorvaxFile);

    // The task's finish releases the lock it was started under.
    EXPECT_TRUE(waitFor([this] { return !controller().dontClick(); }));
    EXPECT_EQ(controller().myMainwindowView()->myLoaderView()->mainLoaderText()->text(), QStringLiteral("No Message"));
    for (QWidget* control : controller().lockedControls()) EXPECT_TRUE(control->isEnabled());
}

TEST_F(LaunchedApp, TerminationSaysGoodbyeToThePhone) {
    FakeAndroidLink link;
    mainwindowController::setAndroidLink(&link);
    launch();
    // Called directly on the delegate, as at shutdown; the link must then have received exactly
    // one datagram, and that one marked offline.
    delegate.applicationWillTerminate();
    EXPECT_EQ(link.datagrams, 1);
    EXPECT_FALSE(link.lastDatagramOnline);
}

TEST_F(LaunchedApp, WithoutAPhoneLinkTheLoaderGreets) {
    launch();
    mainwindowView* view = controller().myMainwindowView();
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kLoader);
    loaderView* loader = view->myLoaderView();
    EXPECT_TRUE(loader->isVisible());
    EXPECT_EQ(loader->mainLoaderText()->text(), QStringLiteral("Waiting for a source"));
    EXPECT_TRUE(loader->noteLoaderText()->isVisible());
    EXPECT_TRUE(loader->mainImageView()->isVisible());
    EXPECT_FALSE(loader->mainImageView()->pixmap().isNull());

    QMainWindow* window = controller().window();
    // grab() renders the window into a pixmap; the PNG is saved only so that it can be inspected.
    const QImage image = window->grab().toImage();
    ASSERT_TRUE(image.save(grabPath(QStringLiteral("mainwindow.png"))));
    // Widget coordinates are logical while the image holds device pixels, so every sample point is
    // scaled: at ratio 2, loader point (6, 6) becomes twice the loader's window position plus (12,
    // 12).
    const qreal ratio = image.devicePixelRatio();
    auto pixel = [&](const QWidget* widget, QPoint local) {
        const QPoint p = widget->mapTo(window, local) * ratio;
        return image.pixelColor(p);
    };
    // The sidebar's colour low in the history list, white inside the right-hand area's content,
    // and the title's pixels darker than the loader's white.
    QWidget* history = view->myHistoryIndexView();
    // Eight points in from the history list's lower-right corner, below its rows, where only the
    // sidebar background shows.
    EXPECT_TRUE(near(pixel(history, QPoint(history->width() - 8, history->height() - 8)),
                     MainWindowStyle::kSidebarBackground));
    EXPECT_TRUE(near(pixel(loader, QPoint(6, 6)), MainWindowStyle::kPanelBackground));
    EXPECT_GE(loader->mainLoaderText()->x(), 0);
    EXPECT_LE(loader->mainLoaderText()->geometry().right(), loader->width());
    bool textDrawn = false;
    const QRect text = loader->mainLoaderText()->geometry();
    // Walks along the label's vertical centre and stops at the first pixel with lightness under
    // 200 on the 0 to 255 scale; text drawn as light as the loader's white would leave textDrawn
    // false.
    for (int x = text.left(); x < text.right() && !textDrawn; ++x)
        textDrawn = pixel(loader, QPoint(x, text.center().y())).lightness() < 200;
    EXPECT_TRUE(textDrawn);
}
