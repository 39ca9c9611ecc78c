#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "model/PropertyList.h"
#include "panels/historyModelMorvax.h"
#include "panels/widgets/historyIndexView.h"
#include "platform/DataFolder.h"
#include "support/BackgroundWork.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// The event loop runs until the condition holds, a minute at most (a loaded machine's time).
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

QVariantMap historyFile() {
    const auto root = PropertyList::readFile(DataFolder::filePath(QStringLiteral("history.bwsh")));
    return root ? root->toMap() : QVariantMap();
}

// The program started with an archive on its command line, as the shell starts it.
struct ProgramRun {
    explicit ProgramRun(const QStringList& arguments) {
        // The window as the program wires it, so that the archive is unpacked and read.
        PellomarixAppWiring::installReaderFactory();
        delegate.setInstaller([this](mainwindowController& c) { wiring.install(c); });
        delegate.launch(arguments);
        EXPECT_TRUE(waitFor([this] { return delegate.launched(); }));
        // Files given together open one after another: done when none waits and none is read.
        EXPECT_TRUE(
            waitFor([this] { return !controller().dontClick() && controller().waitingFiles().isEmpty(); }));
    }
    ~ProgramRun() {
        EXPECT_TRUE(BackgroundWork::finish());
        mainwindowController::setReaderFactory({});
    }
    mainwindowController& controller() { return *delegate.myMainwindowController(); }
    QStringList keys() { return controller().myHistoryIndexController()->historyCellsSort(); }

    PellomarixAppWiring wiring;
    PellomarixAppDelegate delegate;
};

// An archive of the older form: its description and nothing to read. (A file that is no
// archive would not be listed.)
bool writeOlderFormArchive(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray description =
        PropertyList::toXml(QVariantMap{{QStringLiteral("messagesource"), QStringLiteral("4")}});
    file.write(
        PropertyList::toXml(QVariantMap{{QStringLiteral("attachment/device.pkrv.info"), description}}));
    return true;
}

TEST(HistoryApp, AnArchiveOnTheCommandLineIsListedOnceAcrossStarts) {
    QFile::remove(DataFolder::filePath(QStringLiteral("history.bwsh")));
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("family-phone.pkra"));
    ASSERT_TRUE(writeOlderFormArchive(archive));
    const QString key = QStringLiteral("3-") + archive;
    for (int start = 0; start < 2; ++start) {
        ProgramRun run({archive});
        EXPECT_EQ(run.keys(), (QStringList{"0-adeviceparent", "4-adevice", "0-facebookparent", "5-facebook",
                                           "0-morvaxparent", key}))
            << start;
        EXPECT_EQ(historyFile().keys(), QStringList{archive}) << start;
        EXPECT_EQ(run.controller().getCurrentSource(), HistoryCellType::MorvaxFile);

        if (start == 0) {
            // The window shows the groups and the fixed rows beside the archive's row.
            QMainWindow* window = run.controller().window();
            const QImage image = window->grab().toImage();
            if (qEnvironmentVariableIsSet("PAVRONDEL_GRAB_DIR"))
                image.save(qEnvironmentVariable("PAVRONDEL_GRAB_DIR") +
                           QStringLiteral("/history-window.png"));
            QWidget* list = run.controller().myHistoryIndexController()->myHistoryIndexView();
            auto pixel = [&](int x, int y) {
                return image.pixelColor(list->mapTo(window, QPoint(x, y)) * image.devicePixelRatio());
            };
            const QStringList titles = {
                "Android",           "No Android Device", "Facebook Messenger", "Read Messenger Messages",
                "Pavrondel Archives", "family-phone.pkra"};
            auto* history = run.controller().myHistoryIndexController();
            for (int row = 0; row < titles.size(); ++row)
                EXPECT_EQ(history->getCellByRowID(row)->indexAlias(), titles.at(row));
            // Group rows are grey bands; the selected archive row has the selected background,
            // unlike the Android row above it.
            EXPECT_LT(pixel(200, 14).lightness(), 240);
            const QColor normal = pixel(250, 28 + 20);
            EXPECT_NE(pixel(250, 184 + 20), normal);
        }
    }
}

void press(QWidget* target, QEvent::Type type, const QPointF& pos) {
    QMouseEvent event(type, pos, target->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Edit, the row's bubble, then press and release on Remove: the selected archive leaves the
// list and the history file, the loader says so, and the file itself stays.
TEST(HistoryApp, RemovingTheSelectedArchiveInTheWindow) {
    QFile::remove(DataFolder::filePath(QStringLiteral("history.bwsh")));
    QTemporaryDir dir;
    QStringList archives;
    for (const char* name : {"old.pkra", "new.pkra"}) {
        archives << dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(writeOlderFormArchive(archives.last()));
    }
    ProgramRun run(archives);
    auto* history = run.controller().myHistoryIndexController();
    auto* view = qobject_cast<historyIndexView*>(history->myHistoryIndexView());
    ASSERT_NE(view, nullptr);
    const qint64 row = history->getRowIdOfCell(history->getCellSelected());
    ASSERT_EQ(history->getCellByRowID(row)->indexPath(), archives.last());

    view->editPKRVButton()->click();
    EXPECT_TRUE(history->showdeletebubble());
    EXPECT_EQ(view->editPKRVButton()->text(), QStringLiteral(" Done  "));
    EXPECT_FALSE(view->openPKRVButton()->isVisible());
    view->grab();
    const double y = view->rectOfRow(row).y();
    press(view->viewport(), QEvent::MouseButtonPress, QPointF(14, y + 23));
    press(view->viewport(), QEvent::MouseButtonRelease, QPointF(14, y + 23));
    ASSERT_EQ(history->deleteButtonRowID(), row);
    view->grab();
    press(view->viewport(), QEvent::MouseButtonPress, QPointF(215, y + 24));
    press(view->viewport(), QEvent::MouseButtonRelease, QPointF(215, y + 24));

    EXPECT_FALSE(history->getCellByKey(QStringLiteral("3-") + archives.last()));
    EXPECT_TRUE(history->getCellByKey(QStringLiteral("3-") + archives.first()));
    EXPECT_EQ(historyFile().keys(), QStringList{archives.first()});
    EXPECT_EQ(view->selectedRow(), -1);
    EXPECT_EQ(run.controller().myMainwindowView()->myLoaderView()->mainLoaderText()->text(),
              QStringLiteral("PKRA File Removed"));
    EXPECT_TRUE(QFile::exists(archives.last()));

    view->editPKRVButton()->click();
    EXPECT_FALSE(history->showdeletebubble());
    EXPECT_EQ(view->editPKRVButton()->text(), QStringLiteral(" Edit  "));
    EXPECT_TRUE(view->openPKRVButton()->isVisible());
}

}  // namespace
