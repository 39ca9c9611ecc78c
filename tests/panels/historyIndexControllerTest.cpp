/*
 * Checks historyIndexController on its own, with a RecordingTable as its table and a FakeHost as
 * its host, both attached and the theme applied in SetUp before each test. Most tests first build
 * the list through buildStartList, which makes the same calls the start-up sequence makes. They
 * then read the list back through historyCellsSort, whose keys name each row by a group number and
 * an id, with "0-...parent" for group header rows. Lookups go by key or by row, and a child row's
 * number is its index in historyCellsSort. The delete-state setters are checked through what they
 * send to the table and through calcRectInfoCounter, and the layout test reads the frames each
 * cell computes.
 */
#include "PanelsTestSupport.h"
#include "panels/historyIndexController.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <thread>

namespace {

// Builds one history record as the controller reads it; a null alias leaves the "alias" key out,
// and the controller then shows "Unknown Device" for that row.
QVariantMap entry(const QString& alias, const QDateTime& created) {
    QVariantMap e;
    if (!alias.isNull()) e.insert(QStringLiteral("alias"), alias);
    e.insert(QStringLiteral("createdate"), created);
    return e;
}

// A fixed UTC day makes dates compare exactly and format the same on every run: at(12) is shown as
// "Mar 5, 2024 12:00".
QDateTime at(int hour) { return QDateTime(QDate(2024, 3, 5), QTime(hour, 0), Qt::UTC); }

// The list as the start-up sequence builds it.
void buildStartList(historyIndexController& c, const QVariantMap& history) {
    // Each group is added before its row is filled.
    c.addHistoryIndexParent(4);
    c.updateHistoryIndexaDevice(QStringLiteral("No Android Device"), QString(), false);
    c.addHistoryIndexParent(5);
    c.updateHistoryIndexFacebook(QStringLiteral("Read Messenger Messages"), false);
    c.addHistoryIndexParent(3);
    // Clearing group 3 removes only its child rows and keeps the "0-morvaxparent" header, so
    // addHistoryIndexMorvax fills an empty group; with an empty history the header stands alone.
    c.delHistoryIndexParent(3);
    c.addHistoryIndexMorvax(history);
}

class HistoryIndexControllerTest : public ::testing::Test {
protected:
    // Every test starts with the table and host attached and the theme applied, before any row
    // exists.
    void SetUp() override {
        controller.setMyTableView(&table);
        controller.setHost(&host);
        controller.updateTheme();
    }
    historyIndexController controller;
    // Tests read table.selected for the row the controller selected, and table.updates for the
    // (row, flag) pairs it sent.
    RecordingTable table;
    FakeHost host;
};

TEST_F(HistoryIndexControllerTest, StartListWithoutArchivesHasFiveRows) {
    buildStartList(controller, {});
    EXPECT_EQ(controller.historyCellsSort(), (QStringList{"0-adeviceparent", "4-adevice", "0-facebookparent",
                                                          "5-facebook", "0-morvaxparent"}));
    const QStringList aliases = {"Android", "No Android Device", "Facebook Messenger",
                                 "Read Messenger Messages", "Pavrondel Archives"};
    const quint64 types[] = {4, 9, 5, 10, 3};
    for (int row = 0; row < 5; ++row) {
        const auto cell = controller.getCellByRowID(row);
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->indexAlias(), aliases.at(row));
        EXPECT_EQ(cell->indexCellType(), types[row]);
        // Group rows (types 4, 5, 3) are 28 high and child rows (9, 10) are 50; row 1, for
        // example, has type 9 and gets 50.
        EXPECT_EQ(controller.heightOfRow(row), types[row] <= 5 ? 28.0 : 50.0);
    }
    // Both start updates passed false, so no row is selected.
    EXPECT_EQ(table.selected, -1);
}

TEST_F(HistoryIndexControllerTest, ArchivesAreListedNewestFirstUnderTheirGroup) {
    QVariantMap history;
    history.insert(QStringLiteral("/a/ten.pkra"), entry(QStringLiteral("ten.pkra"), at(10)));
    history.insert(QStringLiteral("/a/twelve.pkra"), entry(QStringLiteral("twelve.pkra"), at(12)));
    // With no alias this archive is listed as "Unknown Device".
    history.insert(QStringLiteral("/a/eleven.pkra"), entry(QString(), at(11)));
    buildStartList(controller, history);
    const QStringList sort = controller.historyCellsSort();
    ASSERT_EQ(sort.size(), 8);
    // QVariantMap orders the paths eleven, ten, twelve, yet the rows come by creation date, newest
    // first: 12:00, 11:00, 10:00.
    EXPECT_EQ(sort.mid(4),
              (QStringList{"0-morvaxparent", "3-/a/twelve.pkra", "3-/a/eleven.pkra", "3-/a/ten.pkra"}));

    const auto twelve = controller.getCellByKey(QStringLiteral("3-/a/twelve.pkra"));
    ASSERT_TRUE(twelve);
    // Archive child rows have type 8 and keep their full path as indexPath, apart from the alias.
    EXPECT_EQ(twelve->indexCellType(), 8u);
    EXPECT_EQ(twelve->indexPath(), QStringLiteral("/a/twelve.pkra"));
    EXPECT_EQ(twelve->indexDate(), QStringLiteral("Mar 5, 2024 12:00"));
    EXPECT_EQ(twelve->indexFrameS(), controller.indexFrameS());
    EXPECT_EQ(controller.getCellByKey(QStringLiteral("3-/a/eleven.pkra"))->indexAlias(),
              QStringLiteral("Unknown Device"));

    // Rebuilding the group with the same history leaves the list as it was.
    controller.delHistoryIndexParent(3);
    // Only the three archive rows go; the header stays, leaving five.
    EXPECT_EQ(controller.historyCellsSort().size(), 5);
    EXPECT_TRUE(controller.historyCellsMorvax().isEmpty());
    controller.addHistoryIndexMorvax(history);
    EXPECT_EQ(controller.historyCellsSort(), sort);
}

TEST_F(HistoryIndexControllerTest, LookupsByKeyAndRow) {
    QVariantMap history;
    history.insert(QStringLiteral("/x.pkra"), entry(QStringLiteral("x.pkra"), at(9)));
    buildStartList(controller, history);

    struct Case {
        const char* key;
        qint64 type;  // -1: no row
        qint64 row;   // kNotFound for group rows
    };
    // Group rows are found by key, but getRowIdOfCell reports kNotFound for them; child rows map
    // back to their index in historyCellsSort, so 3-/x.pkra, after the five start rows, is row 5.
    // Keys of groups never added, paths outside the history and the empty key all give a null
    // cell.
    const Case cases[] = {
        {"0-adeviceparent", 4, historyIndexController::kNotFound},
        {"4-adevice", 9, 1},
        {"0-facebookparent", 5, historyIndexController::kNotFound},
        {"5-facebook", 10, 3},
        {"0-morvaxparent", 3, historyIndexController::kNotFound},
        {"3-/x.pkra", 8, 5},
        {"3-/not/in/history.pkra", -1, 0},
        {"1-idevice", -1, 0},
        {"0-ideviceparent", -1, 0},
        {"9-zzz", -1, 0},
        {"", -1, 0},
    };
    for (const Case& c : cases) {
        const auto cell = controller.getCellByKey(QString::fromLatin1(c.key));
        // For absent keys the row is not checked; the 0 there is unused.
        if (c.type < 0) {
            EXPECT_FALSE(cell) << c.key;
            continue;
        }
        ASSERT_TRUE(cell) << c.key;
        EXPECT_EQ(cell->indexCellType(), quint64(c.type)) << c.key;
        EXPECT_EQ(controller.getRowIdOfCell(cell), c.row) << c.key;
        // For child rows the lookup by row must give back the same cell.
        if (c.row != historyIndexController::kNotFound) {
            EXPECT_EQ(controller.getCellByRowID(c.row), cell);
        }
    }
    // Rows below 0 or past the last (six rows here, 0 to 5) and a null cell have no match.
    EXPECT_FALSE(controller.getCellByRowID(-1));
    EXPECT_FALSE(controller.getCellByRowID(6));
    EXPECT_EQ(controller.getRowIdOfCell(historyIndexCellPtr()), historyIndexController::kNotFound);
}

TEST_F(HistoryIndexControllerTest, SingleRowUpdatesKeepOneKeyInPlace) {
    buildStartList(controller, {});
    // Updating a row that already exists keeps its single key at row 1 rather than adding another;
    // the last call's alias and path are what getCellSelected and getCurrentHistortFilename
    // report.
    controller.updateHistoryIndexaDevice(QStringLiteral("Android Device"), QString(), true);
    controller.updateHistoryIndexaDevice(QStringLiteral("Pixel 7"), QStringLiteral("/phone"), true);
    EXPECT_EQ(controller.historyCellsSort().count(QStringLiteral("4-adevice")), 1);
    EXPECT_EQ(controller.historyCellsSort().indexOf(QStringLiteral("4-adevice")), 1);
    EXPECT_EQ(controller.historyCellsaDevice().size(), 1);
    EXPECT_EQ(table.selected, 1);
    EXPECT_EQ(controller.getCellSelected()->indexAlias(), QStringLiteral("Pixel 7"));
    EXPECT_EQ(controller.getCurrentHistortFilename(), QStringLiteral("/phone"));

    // The Messenger row is never selected by its update; a first iPhone row goes last.
    table.selected = -1;
    controller.updateHistoryIndexFacebook(QStringLiteral("Reading Messenger Messages"), true);
    EXPECT_EQ(table.selected, -1);
    // No idevice group was added, yet the row is created, appended after the five start rows at
    // row 5, and selected.
    controller.updateHistoryIndexiDevice(QStringLiteral("iDevice Connected, Please Wait..."), QString(),
                                         true);
    EXPECT_EQ(controller.historyCellsSort().last(), QStringLiteral("1-idevice"));
    EXPECT_EQ(table.selected, 5);
}

TEST_F(HistoryIndexControllerTest, SelectionRule) {
    QVariantMap history;
    history.insert(QStringLiteral("/x.pkra"), entry(QStringLiteral("x.pkra"), at(9)));
    buildStartList(controller, history);
    for (qint64 row = 0; row < controller.numberOfRows(); ++row) {
        // A row may be selected exactly when its cell type is a child type.
        const bool child = HistoryCellType::isChild(controller.getCellByRowID(row)->indexCellType());
        EXPECT_EQ(controller.shouldSelectRow(row), child) << row;
    }
    EXPECT_FALSE(controller.shouldSelectRow(-1));
    EXPECT_FALSE(controller.shouldSelectRow(99));
    // While the host reports a lock, even child row 1 cannot be selected.
    host.lock = true;
    EXPECT_FALSE(controller.shouldSelectRow(1));
    host.lock = false;
    // Delete-bubble mode blocks selection of every row.
    controller.setShowdeletebubble(true);
    for (qint64 row = 0; row < controller.numberOfRows(); ++row)
        EXPECT_FALSE(controller.shouldSelectRow(row));
}

TEST_F(HistoryIndexControllerTest, GroupClearingNumbers) {
    buildStartList(controller, {});
    controller.delHistoryIndexParent(5);  // does nothing
    EXPECT_TRUE(controller.getCellByKey(QStringLiteral("5-facebook")));
    // Neither 5 nor 7 removes a row: all five stay.
    controller.delHistoryIndexParent(7);
    EXPECT_EQ(controller.numberOfRows(), 5);
    // Passing the child's type, 10, removes the 5-facebook row but keeps its header.
    controller.delHistoryIndexParent(10);
    EXPECT_FALSE(controller.getCellByKey(QStringLiteral("5-facebook")));
    EXPECT_TRUE(controller.getCellByKey(QStringLiteral("0-facebookparent")));
    // Numbers with no group here add nothing: the count stays at the four rows left after the
    // delete.
    controller.addHistoryIndexParent(0);
    controller.addHistoryIndexParent(6);
    EXPECT_EQ(controller.numberOfRows(), 4);
}

TEST_F(HistoryIndexControllerTest, BackupRowsAndPlaceholder) {
    // An empty backup map gives one placeholder row, key "2-", named "No iPhone Backup".
    controller.addHistoryIndexParent(2);
    controller.addHistoryIndexiTunes({});
    EXPECT_EQ(controller.historyCellsSort(), (QStringList{"0-itunesparent", "2-"}));
    EXPECT_EQ(controller.getCellByKey(QStringLiteral("2-"))->indexAlias(),
              QStringLiteral("No iPhone Backup"));

    // The placeholder is cleared with its group first; the new list has no "2-" key.
    controller.delHistoryIndexParent(2);
    QVariantMap backups;
    QVariantMap fast = entry(QStringLiteral("Phone A"), at(8));
    // backupmode "1" becomes subtype 1; a record without the key gets 0.
    fast.insert(QStringLiteral("backupmode"), QStringLiteral("1"));
    backups.insert(QStringLiteral("/b/fast"), fast);
    backups.insert(QStringLiteral("/b/full"), entry(QStringLiteral("Phone B"), at(9)));
    controller.addHistoryIndexiTunes(backups);
    // Newest first again: /b/full at 9:00 comes before /b/fast at 8:00, though the map orders them
    // the other way.
    EXPECT_EQ(controller.historyCellsSort(), (QStringList{"0-itunesparent", "2-/b/full", "2-/b/fast"}));
    EXPECT_EQ(controller.getCellByKey(QStringLiteral("2-/b/fast"))->indexCellSubType(), 1);
    EXPECT_EQ(controller.getCellByKey(QStringLiteral("2-/b/full"))->indexCellSubType(), 0);
}

TEST_F(HistoryIndexControllerTest, DeleteStateSettersNotifyTheTable) {
    // calcRectInfoCounter moves only when the delete-bubble flag changes: false to false leaves it
    // alone, and two calls with true add just 1.
    const qint64 start = controller.calcRectInfoCounter();
    controller.setShowdeletebubble(false);
    EXPECT_EQ(controller.calcRectInfoCounter(), start);
    controller.setShowdeletebubble(true);
    controller.setShowdeletebubble(true);
    EXPECT_EQ(controller.calcRectInfoCounter(), start + 1);

    // Setting the row it already holds, -1, sends no update.
    controller.setDeleteButtonRowID(-1);
    EXPECT_TRUE(table.updates.empty());
    // Each change refreshes the old and the new row with flag true: -1 to 5 sends (-1, true), (5,
    // true), and 5 to 6 sends (5, true), (6, true).
    controller.setDeleteButtonRowID(5);
    controller.setDeleteButtonRowID(6);
    EXPECT_EQ(table.updates,
              (std::vector<std::pair<qint64, bool>>{{-1, true}, {5, true}, {5, true}, {6, true}}));
    table.updates.clear();
    // The pressed state refreshes only the button's row, 6, with flag false, and repeating the
    // same value sends nothing.
    controller.setDeleteButtonPressed(true);
    controller.setDeleteButtonPressed(true);
    EXPECT_EQ(table.updates, (std::vector<std::pair<qint64, bool>>{{6, false}}));
}

TEST_F(HistoryIndexControllerTest, SelectedCellFromAWorker) {
    buildStartList(controller, {});
    // Row 3 is 5-facebook, of type 10.
    table.selected = 3;
    std::atomic<bool> done{false};
    historyIndexCellPtr fromWorker;
    std::thread worker([&] {
        fromWorker = controller.getCellSelected();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    ASSERT_TRUE(fromWorker);
    EXPECT_EQ(fromWorker->indexCellType(), 10u);
}

// The layout of each row kind, for a content width of 270.
TEST_F(HistoryIndexControllerTest, RowLayout) {
    QVariantMap history;
    history.insert(QStringLiteral("/x.pkra"), entry(QStringLiteral("x.pkra"), at(9)));
    history.insert(QStringLiteral("/y.pkra"), entry(QStringLiteral("y.pkra"), at(10)));
    buildStartList(controller, history);
    auto group = controller.cellMorvaxParent();
    // Group header: the alias frame starts at x 4 and is 28 high, the same as its row.
    EXPECT_EQ(group->aliasFrame(), QRectF(4, 6, 234, 28));
    EXPECT_EQ(group->normalHeight(), 28);
    auto android = controller.getCellByKey(QStringLiteral("4-adevice"));
    // A child row without a date places its alias lower, at y 16; with a date the alias moves up
    // to 12 and the date starts at 26.
    EXPECT_EQ(android->aliasFrame(), QRectF(36, 16, 234, 20));
    android->setIndexDate(QStringLiteral("x"));
    android->calcRectInfo();
    EXPECT_EQ(android->aliasFrame(), QRectF(36, 12, 234, 20));
    EXPECT_EQ(android->dateFrame().topLeft(), QPointF(36, 26));

    // A cell made outside the list, given type 7 and a date, has its frames without a call to
    // calcRectInfo: the alias at y 6, 20 high, and the date right below at 26 (6 + 20).
    historyIndexCell backup(&controller);
    backup.setIndexDate(QStringLiteral("Mar 5"));
    backup.setIndexCellType(7);
    EXPECT_EQ(backup.aliasFrame(), QRectF(36, 6, 234, 20));
    EXPECT_EQ(backup.dateFrame(), QRectF(36, 26, 234, 18));

    auto y = controller.getCellByKey(QStringLiteral("3-/y.pkra"));
    auto x = controller.getCellByKey(QStringLiteral("3-/x.pkra"));
    // Archive rows are 10 narrower, 224, so they end at x 260 (36 + 224) rather than 270; in
    // delete-bubble mode the alias starts at 30 and, 230 wide, still ends at 260.
    EXPECT_EQ(y->aliasFrame(), QRectF(36, 6, 224, 20));
    EXPECT_EQ(y->dateFrame(), QRectF(36, 26, 224, 18));
    controller.setShowdeletebubble(true);
    // calcRectInfo is called again to pick up the mode change.
    y->calcRectInfo();
    EXPECT_EQ(y->aliasFrame().width(), 230);
    EXPECT_EQ(y->aliasFrame().x(), 30);
    controller.setDeleteButtonRowID(controller.getRowIdOfCell(y));
    y->calcRectInfo();
    x->calcRectInfo();
    // Only the row that holds the delete button shrinks to 160; x keeps 230.
    EXPECT_EQ(y->aliasFrame().width(), 160);
    EXPECT_EQ(x->aliasFrame().width(), 230);
    const double w1 = controller.deleteButton1S().width();
    // The three button frames sit side by side from x 180: the second starts at 180 + w1 and is 60
    // wide, so the third starts at 240 + w1.
    EXPECT_EQ(y->deleteButton1SR(), QRectF(180, 0, w1, controller.deleteButton1S().height()));
    EXPECT_EQ(y->deleteButton2SR(), QRectF(180 + w1, 0, 60, controller.deleteButton2S().height()));
    EXPECT_EQ(y->deleteButton3SR().x(), 240 + w1);
    // After its recalculation the cell's record equals the controller's current counter.
    EXPECT_EQ(y->calcRectInfoRecord(), controller.calcRectInfoCounter());
}

}  // namespace
