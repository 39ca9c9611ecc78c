/*
 * Drives historyIndexView with real mouse, leave and key events over a historyIndexController, and
 * reads the result back from the view, the controller and grabbed pixels. The archives come from a
 * historyModelMorvax over a temporary store that holds two empty archive files, so a delete goes
 * through the real history file. SetUp repeats the main window's start: host, view as table and
 * theme on the controller, then the controller on the view, then the groups. rebuildArchives
 * refills group 3 from the model, reloads the view and places the Open and Edit buttons from the
 * archive group's row. FakeHost's onDelete calls the model and this rebuild, which is how the
 * view's delete button reaches the disk.
 */
#include "PanelsTestSupport.h"
#include "panels/historyIndexController.h"
#include "panels/historyModelMorvax.h"
#include "panels/widgets/historyIndexView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// A fixed UTC day keeps the archive dates and their order the same on every run.
QDateTime at(int hour) { return QDateTime(QDate(2024, 3, 5), QTime(hour, 0), Qt::UTC); }

// The history list as the main window sets it up at start, over a real archive history.
class HistoryIndexViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The store path ends in a slash; reading the fresh folder starts from an empty history.
        model = std::make_unique<historyModelMorvax>(dir.path() + QStringLiteral("/"));
        model->readHistory();
        for (const auto& [name, hour] : {std::pair{"holiday.pkra", 9}, std::pair{"work-phone.pkra", 11}}) {
            // The archive files are created so they still exist when the history is read again, as
            // the delete test does; readHistory drops entries whose file is gone.
            const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // work-phone is newer (11:00 against 9:00), so it is the first archive, at row 5.
            model->addToHistory(path, QString::fromLatin1(name), at(hour));
        }
        // A fixed size makes the rows, pixels and button positions below exact: 280 wide, 420
        // high.
        view.resize(280, 420);
        controller.setHost(&host);
        // The controller gets the view as its table before the view gets the controller, and both
        // happen before any group exists.
        controller.setMyTableView(&view);
        controller.updateTheme();
        view.setController(&controller);
        controller.addHistoryIndexParent(4);
        controller.updateHistoryIndexaDevice(QStringLiteral("No Android Device"), QString(), false);
        controller.addHistoryIndexParent(5);
        controller.updateHistoryIndexFacebook(QStringLiteral("Read Messenger Messages"), false);
        // Group 3 starts empty; rebuildArchives fills it.
        controller.addHistoryIndexParent(3);
        rebuildArchives();
        // The view's delete reaches the host, which removes the path from the model's history and
        // rebuilds the list.
        host.onDelete = [this](const QString& path) {
            model->delFromHistory(path);
            rebuildArchives();
        };
        view.show();
    }

    void rebuildArchives() {
        // Group 3 is cleared and then refilled from the model's current history, as at start.
        controller.delHistoryIndexParent(3);
        controller.addHistoryIndexMorvax(model->history());
        view.reloadData();
        const QRectF group =
            view.rectOfRow(controller.historyCellsSort().indexOf(QStringLiteral("0-morvaxparent")));
        // Open sits 103 left of the group row's right edge and 6 below its top: for the row at y
        // 156, 280 wide, that is (177, 162), and Edit goes 44 to the right, at 221.
        const QPointF open(group.x() + group.width() - 103, group.y() + 6);
        // Open is hidden in delete-bubble mode, while Edit is always shown.
        view.showOpenPKRVButton(!controller.showdeletebubble(), open);
        view.showEditPKRVButton(true, open + QPointF(44, 0));
    }

    void send(QEvent::Type type, const QPointF& pos, Qt::MouseButtons buttons) {
        // Moves carry no button of their own; presses and releases are left-button, and the held
        // buttons come from the caller.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // Events go to the viewport, so the global position is mapped from the viewport as well.
        QMouseEvent event(type, pos, view.viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void click(const QPointF& pos) {
        send(QEvent::MouseButtonPress, pos, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, pos, Qt::NoButton);
    }
    QImage grab(const char* name) {
        const QImage image = view.grab().toImage();
        // Kept for a look by eye when $PAVRONDEL_GRAB_DIR names a folder.
        if (qEnvironmentVariableIsSet("PAVRONDEL_GRAB_DIR"))
            image.save(qEnvironmentVariable("PAVRONDEL_GRAB_DIR") + QStringLiteral("/history-") +
                       QString::fromLatin1(name) + QStringLiteral(".png"));
        return image;
    }
    // A row's number in the view is its index in historyCellsSort.
    qint64 rowOf(const QString& key) const { return controller.historyCellsSort().indexOf(key); }

    QTemporaryDir dir;
    std::unique_ptr<historyModelMorvax> model;
    historyIndexController controller;
    historyIndexView view;
    FakeHost host;
};

// A pixel counts as white only when every channel is above 250.
bool isWhite(QRgb c) { return qRed(c) > 250 && qGreen(c) > 250 && qBlue(c) > 250; }

TEST_F(HistoryIndexViewTest, ShowsTheGroupsAndRows) {
    for (int i = 0; i < 11; ++i) {
        const QImage images[] = {controller.indexBack1(),          controller.indexBack2(),
                                 controller.indexBack3(),          controller.indexDeleteBubble1(),
                                 controller.indexDeleteBubble2(),  controller.indexDeleteButton1N(),
                                 controller.indexDeleteButton2N(), controller.indexDeleteButton3N(),
                                 controller.indexDeleteButton1P(), controller.indexDeleteButton2P(),
                                 controller.indexDeleteButton3P()};
        // Each of the eleven theme images must exist after updateTheme.
        EXPECT_FALSE(images[i].isNull()) << i;
    }
    const QImage image = grab("start");
    ASSERT_EQ(image.size(), QSize(280, 420));
    // Rows: Android group 0-28, Android 28-78, Messenger group 78-106, Messenger 106-156,
    // archive group 156-184, archives 184-234 and 234-284.
    EXPECT_EQ(view.rectOfRow(5), QRectF(0, 184, 280, 50));
    EXPECT_EQ(controller.getCellByRowID(5)->indexAlias(), QStringLiteral("work-phone.pkra"));
    // Sampled 14 into each group row, whose tops are at 0, 78 and 156.
    for (const int groupY : {14, 92, 170}) {
        const QRgb c = image.pixel(200, groupY);
        EXPECT_FALSE(isWhite(c)) << groupY;
        EXPECT_GT(qRed(c), 200) << groupY;  // the group background at 0.6 over white
    }
    // Icons at (x, y + 8) of each child row, text from x + 36.
    for (const int rowY : {28, 106, 184, 234}) {
        bool iconInk = false;
        // Any non-white pixel in x 2 to 29, y 10 to 37 of the row counts as the icon.
        for (int x = 2; x < 30 && !iconInk; ++x)
            for (int y = rowY + 10; y < rowY + 38 && !iconInk; ++y) iconInk = !isWhite(image.pixel(x, y));
        EXPECT_TRUE(iconInk) << rowY;
        bool textInk = false;
        // Text counts only where gray is below 120, in x 36 to 119 and the alias frame's height, y
        // 6 to 21.
        for (int x = 36; x < 120 && !textInk; ++x)
            for (int y = rowY + 6; y < rowY + 22 && !textInk; ++y) textInk = qGray(image.pixel(x, y)) < 120;
        EXPECT_TRUE(textInk) << rowY;
    }
    EXPECT_TRUE(view.openPKRVButton()->isVisible());
    // (177, 162) and (221, 162) come from the offsets rebuildArchives takes from the archive group
    // row.
    EXPECT_EQ(view.openPKRVButton()->pos(), QPoint(177, 162));
    EXPECT_EQ(view.editPKRVButton()->pos(), QPoint(221, 162));
}

TEST_F(HistoryIndexViewTest, ClicksSelectChildRowsOnly) {
    QList<qint64> clicked;
    QObject::connect(&view, &historyIndexView::rowClicked, [&](qint64 row) { clicked.append(row); });
    // A group row still emits rowClicked, row 0 here, but is not selected.
    click(QPointF(100, 10));  // the Android group
    EXPECT_EQ(view.selectedRow(), -1);
    click(QPointF(100, 50));  // the Android row
    EXPECT_EQ(view.selectedRow(), 1);
    EXPECT_EQ(clicked, (QList<qint64>{0, 1}));
    const QImage image = grab("selected");
    // The selected row is drawn with indexBack2: y 40 is 12 into the row at 28, so the image is
    // sampled 12/50 of its height down, in its middle column.
    EXPECT_EQ(image.pixel(250, 40), controller.indexBack2().pixel(controller.indexBack2().width() / 2,
                                                                  controller.indexBack2().height() * 12 / 50));
    EXPECT_NE(image.pixel(250, 40), image.pixel(250, 120));  // the Messenger row is not selected
    EXPECT_EQ(controller.getCellSelected()->indexCellType(), 9u);

    // While the host is locked, clicking row 3 leaves row 1 selected.
    host.lock = true;
    click(QPointF(100, 130));
    EXPECT_EQ(view.selectedRow(), 1);
}

TEST_F(HistoryIndexViewTest, HoverReportsTheRowUnderTheMouse) {
    QList<qint64> rows;
    view.setMouseEnterRowCallback([&](qint64 row) { rows.append(row); });
    view.setMouseEnterRowCallback([&](qint64) { rows.append(99); });  // ignored
    send(QEvent::MouseMove, QPointF(50, 40), Qt::NoButton);
    send(QEvent::MouseMove, QPointF(60, 45), Qt::NoButton);
    send(QEvent::MouseMove, QPointF(60, 200), Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    // y 40 and 45 are both in row 1, reported once; y 200 is in row 5 (184 to 234); leaving the
    // view reports -1.
    EXPECT_EQ(rows, (QList<qint64>{1, 5, -1}));
    EXPECT_EQ(view.mouseEnterRow(), -1);
}

// A click belongs to the row the mouse went down on: released over another row, below the
// rows or outside the list it sends nothing, and the row selected before keeps the selection.
TEST_F(HistoryIndexViewTest, AClickNeedsPressAndReleaseOnTheSameRow) {
    QList<qint64> clicked;
    QObject::connect(&view, &historyIndexView::rowClicked, [&](qint64 row) { clicked.append(row); });
    // Row 3 is selected first, so each failed click below can be seen to give the selection back.
    click(QPointF(100, 130));  // the Messenger row
    ASSERT_EQ(clicked, QList<qint64>{3});
    ASSERT_EQ(view.selectedRow(), 3);
    clicked.clear();

    struct Case {
        const char* name;
        QPointF release;
    };
    const Case cases[] = {
        {"another child row", QPointF(100, 200)},  // the first archive
        {"a group row", QPointF(100, 10)},
        {"below the rows", QPointF(100, 400)},
        {"right of the list", QPointF(300, 50)},
        {"above the list", QPointF(100, -5)},
    };
    for (const Case& c : cases) {
        // The press already marks row 1 as selected; a release that does not end on row 1 puts row
        // 3 back and emits nothing.
        send(QEvent::MouseButtonPress, QPointF(100, 50), Qt::LeftButton);  // the Android row
        EXPECT_EQ(view.selectedRow(), 1) << c.name;
        send(QEvent::MouseMove, c.release, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, c.release, Qt::NoButton);
        EXPECT_TRUE(clicked.isEmpty()) << c.name;
        EXPECT_EQ(view.selectedRow(), 3) << c.name;
    }

    // Dragged away and back onto the pressed row: that row's click, not the last one passed.
    send(QEvent::MouseButtonPress, QPointF(100, 50), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(100, 200), Qt::LeftButton);
    // y 60 is in row 1 again, so the release there counts as its click.
    send(QEvent::MouseMove, QPointF(120, 60), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(120, 60), Qt::NoButton);
    EXPECT_EQ(clicked, QList<qint64>{1});
    EXPECT_EQ(view.selectedRow(), 1);

    // The keyboard scrolls at most; it never selects another row.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&view, &down);
    EXPECT_EQ(view.selectedRow(), 1);
    EXPECT_EQ(clicked, QList<qint64>{1});
}

// The hover follows the selectable tables' rules: below the last row the row is forgotten
// without a report; leaving the list reports -1.
TEST_F(HistoryIndexViewTest, HoverBelowTheRowsReportsNothing) {
    QList<qint64> rows;
    view.setMouseEnterRowCallback([&](qint64 row) { rows.append(row); });
    send(QEvent::MouseMove, QPointF(50, 40), Qt::NoButton);
    send(QEvent::MouseMove, QPointF(50, 400), Qt::NoButton);  // under the last row
    EXPECT_EQ(rows, QList<qint64>{1});
    // The row is forgotten (-1), but no -1 is reported.
    EXPECT_EQ(view.mouseEnterRow(), -1);
    // Since the row was forgotten, coming back to row 1 reports it again.
    send(QEvent::MouseMove, QPointF(50, 40), Qt::NoButton);
    EXPECT_EQ(rows, (QList<qint64>{1, 1}));
    QEvent leave(QEvent::Leave);
    // Leaving the list reports -1.
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(rows, (QList<qint64>{1, 1, -1}));
}

TEST_F(HistoryIndexViewTest, RemoveNeedsPressAndReleaseOnTheButton) {
    // Delete mode with no button open; the rebuild hides Open because it reads showdeletebubble.
    controller.setShowdeletebubble(true);
    controller.setDeleteButtonRowID(-1);
    rebuildArchives();
    EXPECT_FALSE(view.openPKRVButton()->isVisible());
    const QString key = QStringLiteral("3-") + dir.path() + QStringLiteral("/work-phone.pkra");
    const qint64 row = rowOf(key);
    // Two archives sort newest first, so work-phone is the first archive row, 5.
    ASSERT_EQ(row, 5);
    const double y = view.rectOfRow(row).y();
    grab("delete-mode");
    // In delete mode the alias starts at 30; left of it, at x 14, is the bubble clicked next.
    EXPECT_EQ(controller.getCellByRowID(row)->aliasFrame().x(), 30);

    // A click on the bubble opens the row's button; selection stays off in delete mode.
    click(QPointF(14, y + 23));
    EXPECT_EQ(controller.deleteButtonRowID(), row);
    EXPECT_EQ(view.selectedRow(), -1);
    const QImage open = grab("delete-button");
    // x 200, 12 into the row, falls in the open button, which is drawn mostly red.
    const QRgb red = open.pixel(200, int(y) + 12);
    EXPECT_GT(qRed(red), 180);
    EXPECT_LT(qGreen(red), 120);

    // Press on the button, drag off, release: nothing goes.
    send(QEvent::MouseButtonPress, QPointF(215, y + 24), Qt::LeftButton);
    EXPECT_TRUE(controller.deleteButtonPressed());
    // Moving within the button, 6 lower, keeps it pressed; moving out to x 120 clears the pressed
    // state.
    send(QEvent::MouseMove, QPointF(215, y + 30), Qt::LeftButton);
    EXPECT_TRUE(controller.deleteButtonPressed());
    send(QEvent::MouseMove, QPointF(120, y + 24), Qt::LeftButton);
    EXPECT_FALSE(controller.deleteButtonPressed());
    // A release off the button deletes nothing, and the row stays.
    send(QEvent::MouseButtonRelease, QPointF(120, y + 24), Qt::NoButton);
    EXPECT_TRUE(host.deleted.isEmpty());
    EXPECT_TRUE(controller.getCellByKey(key));

    // Press and release on it: the archive leaves the list and the history file.
    view.grab();
    // A press and release both on the button call host.onDelete, set in SetUp, which drops the
    // path from the model and rebuilds the list.
    send(QEvent::MouseButtonPress, QPointF(215, y + 24), Qt::LeftButton);
    ASSERT_TRUE(controller.deleteButtonPressed());
    send(QEvent::MouseButtonRelease, QPointF(215, y + 24), Qt::NoButton);
    // host.deleted holds the full path handed to the host.
    EXPECT_EQ(host.deleted, QStringList{dir.path() + QStringLiteral("/work-phone.pkra")});
    EXPECT_FALSE(controller.getCellByKey(key));
    EXPECT_EQ(controller.deleteButtonRowID(), -1);
    // Seven rows before, six after, and the button closes with its row.
    EXPECT_EQ(controller.numberOfRows(), 6);
    // A fresh model reading the store finds only holiday.pkra left, while the archive file itself
    // is not removed.
    historyModelMorvax reread(dir.path() + QStringLiteral("/"));
    reread.readHistory();
    EXPECT_EQ(reread.history().size(), 1);
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/work-phone.pkra")));  // the file itself stays
}

TEST_F(HistoryIndexViewTest, BubbleOfASecondRowMovesTheButton) {
    controller.setShowdeletebubble(true);
    view.grab();
    // Rows 5 and 6 are the two archives.
    const double first = view.rectOfRow(5).y();
    const double second = view.rectOfRow(6).y();
    // x 14, 23 into the row, hits the bubble.
    click(QPointF(14, first + 23));
    EXPECT_EQ(controller.deleteButtonRowID(), 5);
    click(QPointF(14, second + 23));
    EXPECT_EQ(controller.deleteButtonRowID(), 6);
    // Only the row that holds the button narrows to 160; the other row keeps 230.
    EXPECT_EQ(controller.getCellByRowID(5)->aliasFrame().width(), 230);
    EXPECT_EQ(controller.getCellByRowID(6)->aliasFrame().width(), 160);
    click(QPointF(100, second + 5));  // neither bubble nor button: the button closes
    EXPECT_EQ(controller.deleteButtonRowID(), -1);
}

TEST_F(HistoryIndexViewTest, ButtonsKeepTheirPlaceForAZeroPoint) {
    // The history button takes the given point as it is and keeps the tag in its "tag" property.
    view.showOpenHistoryButton(true, QPointF(168, 53), 1);
    EXPECT_EQ(view.openHistoryButton()->pos(), QPoint(168, 53));
    EXPECT_EQ(view.openHistoryButton()->property("tag").toLongLong(), 1);
    EXPECT_EQ(view.openHistoryButton()->text(), QStringLiteral("Open Folder"));
    // A zero point only toggles visibility: Open stays where rebuildArchives placed it, (177,
    // 162).
    view.showOpenPKRVButton(false, QPointF(0, 0));
    EXPECT_FALSE(view.openPKRVButton()->isVisible());
    view.showOpenPKRVButton(true, QPointF(0, 0));
    EXPECT_TRUE(view.openPKRVButton()->isVisible());
    EXPECT_EQ(view.openPKRVButton()->pos(), QPoint(177, 162));
    EXPECT_EQ(view.openPKRVButton()->text(), QStringLiteral("Open"));
}

}  // namespace
