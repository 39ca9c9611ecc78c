#pragma once

#include "panels/widgets/searchListProtocol.h"

#include <QList>
#include <QWidget>

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class SearchListGridModel;
class SelectTableView;

// The search page of the right-hand area. Page 1: the title, the search field with its
// Search button and the two choices (search type: tag 1 words, 2 the whole text; search
// in: tag 1 messages, 2 contacts). Page 2: the title, Back and one framed result grid.
// Close is on both pages. The buttons' actions are the window controller's.
//
// The page's positions are worked out with the origin at the bottom left, y upwards, as
// the layout rules state them, and turned into widget coordinates in one place
// (fromBottom). Main thread only.
class SearchListView : public QWidget, public searchListProtocol {
    Q_OBJECT
public:
    static constexpr int kPageHeight = 250;

    explicit SearchListView(QWidget* parent = nullptr);

    // The grids show the model's shown hits (not owned).
    void setGridModel(SearchListGridModel* model);

    // Removes both grid boxes, sets the title and empties the search field.
    void showPage1Start(const QString& title);
    void showPage1();
    // Disables the search field, the Search button and both choices.
    void showPage2Start();
    // Page 2 with the message grid (true) or the contact grid.
    void showPage2(bool messageGrid);

    // searchListProtocol: Back, Close and both grids disabled while a hit's conversation
    // is read, enabled again when it shows.
    void searchListGridClick_Start() override;
    void searchListGridClick_Finish() override;

    // The selected tags of the two choices.
    int searchTypeTag() const;
    int searchInTag() const;
    void setSearchTypeTag(int tag);
    void setSearchInTag(int tag);
    // The selected row of a grid, -1 for none.
    static int selectedRow(const SelectTableView* grid);

    QLabel* searchTitle() const { return searchTitle_; }
    QLineEdit* searchEdit() const { return searchEdit_; }
    QPushButton* searchStart() const { return searchStart_; }
    QLabel* searchLabel1() const { return searchLabel1_; }
    QWidget* searchType() const { return searchType_; }
    QLabel* searchLabel2() const { return searchLabel2_; }
    QLabel* searchLable2Value() const { return searchLable2Value_; }
    QLabel* searchLabel3() const { return searchLabel3_; }
    QWidget* searchIn() const { return searchIn_; }
    QPushButton* searchBack() const { return searchBack_; }
    QPushButton* searchClose() const { return searchClose_; }
    QFrame* searchMessageGridBox() const { return searchMessageGridBox_; }
    SelectTableView* searchMessageGrid() const { return searchMessageGrid_; }
    QFrame* searchContactGridBox() const { return searchContactGridBox_; }
    SelectTableView* searchContactGrid() const { return searchContactGrid_; }
    // The page-1 controls in their order.
    QList<QWidget*> page1Controls() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Clicks on the page's background go nowhere.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Widget y of a rectangle h high whose bottom is y above the page's bottom edge.
    int fromBottom(int y, int h) const { return height() - y - h; }
    void layoutControls();
    SelectTableView* makeGrid(QFrame* box, const QString& name);

    QLabel* searchTitle_;
    QLineEdit* searchEdit_;
    QPushButton* searchStart_;
    QLabel* searchLabel1_;
    QWidget* searchType_;
    QButtonGroup* searchTypeGroup_;
    QLabel* searchLabel2_;
    QLabel* searchLable2Value_;
    QLabel* searchLabel3_;
    QWidget* searchIn_;
    QButtonGroup* searchInGroup_;
    QPushButton* searchBack_;
    QPushButton* searchClose_;
    QFrame* searchMessageGridBox_;
    SelectTableView* searchMessageGrid_;
    QFrame* searchContactGridBox_;
    SelectTableView* searchContactGrid_;
};
