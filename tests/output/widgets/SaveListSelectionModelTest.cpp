#include "controls/SelectTableView.h"
#include "output/widgets/SaveListSelectionModel.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// A list of a long conversation's messages: three columns as in step 3.
struct LongList {
    explicit LongList(int rows) : model(rows, 3), selection(&model, &table) { table.setModel(&model); }
    QStandardItemModel model;
    SelectTableView table;
    SaveListSelectionModel selection;
};

QList<int> range(int first, int last) {
    QList<int> rows;
    for (int row = first; row <= last; ++row) rows.append(row);
    return rows;
}

}  // namespace

// Every later question to the selection (the count lines, the header's paint) walks its ranges:
// rows chosen together are kept as one range per run of neighbours, whatever order they came in.
TEST(SaveListSelection, NeighbouringRowsMakeOneRangeAndReadBackInOrder) {
    const struct {
        const char* what;
        QList<int> chosen;
        qsizetype ranges;
        QList<int> read;
    } cases[] = {
        {"all of 15,000", range(0, 14999), 1, range(0, 14999)},
        {"unordered, repeated, out of the list", {9, 4, 3, 5, 9, 20, -1, 15000}, 3, {3, 4, 5, 9, 20}},
        {"none", {}, 0, {}},
    };
    LongList list(15000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.selection.selectRows(c.chosen);
        EXPECT_EQ(list.selection.selection().size(), c.ranges);
        EXPECT_EQ(list.selection.selectedRowNumbers(), c.read);
    }
    list.selection.selectAllRows();
    EXPECT_EQ(list.selection.selection().size(), 1);
    EXPECT_EQ(list.selection.selectedRowNumbers().size(), 15000);
}

// Rows picked through the table itself count as before: a whole row is chosen, a single cell
// of a row is not.
TEST(SaveListSelection, RowsChosenThroughTheTableCountOnlyWhenWhole) {
    LongList list(10);
    list.selection.selectRows({2, 3});
    list.selection.select(list.model.index(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.selection.select(list.model.index(8, 1), QItemSelectionModel::Select);
    list.selection.select(list.model.index(3, 1), QItemSelectionModel::Deselect);
    EXPECT_EQ(list.selection.selectedRowNumbers(), (QList<int>{2, 7}));
}
