/*
 * Builds the search page, places its controls by fixed pixel rules in layoutControls, and switches
 * between page 1 (the search form) and page 2 (one result grid) by showing and hiding children.
 * showPage1Start and showPage1 set up the form, showPage2Start disables its inputs, and showPage2
 * hides the form and shows the chosen grid box. Both result grids come from makeGrid and share a
 * delegate that tints the row under the mouse. They take their models from setGridModel.
 */
#include "panels/widgets/SearchListView.h"

#include "controls/SelectTableView.h"
#include "panels/SearchGridTableModel.h"
#include "panels/SearchListGridModel.h"
#include "platform/AppFont.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These are the page margin, the size of Close and Back, and the width of the labels on the left
// of the choice rows, all in pixels.
constexpr int kEdge = 16;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 26;
constexpr int kLabelWidth = 110;

// The table's own grid colour, as the table draws its lines.
QColor gridColor(const QTableView* table) {
    // The option carries the table's palette and state, so the style answers as it would for the
    // table's own grid lines.
    QStyleOptionViewItem option;
    option.initFrom(table);
    return QColor::fromRgba(QRgb(table->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, table)));
}

// Draws the hovered row's cells on the grid colour.
class HoverRowDelegate : public QStyledItemDelegate {
public:
    explicit HoverRowDelegate(SelectTableView* table) : QStyledItemDelegate(table), table_(table) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The hovered row is filled before the default paint, so text and selection draw on top of
        // the tint.
        if (index.row() == table_->mouseEnterRow()) painter->fillRect(option.rect, gridColor(table_));
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    SelectTableView* table_;
};

QWidget* makeChoice(QWidget* parent, const QString& name, QButtonGroup* group,
                    const std::initializer_list<std::pair<int, const char*>>& choices) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // Each choice's tag becomes its button id in the group, which searchTypeTag and searchInTag
    // read back through checkedId. The choice tagged 1 starts checked, and the group, exclusive by
    // default, keeps one checked from then on.
    for (const auto& [tag, title] : choices) {
        auto* radio = new QRadioButton(QString::fromLatin1(title), box);
        radio->setFont(AppFont::font(12));
        group->addButton(radio, tag);
        layout->addWidget(radio);
        if (tag == 1) radio->setChecked(true);
    }
    // The stretch keeps the radio buttons packed at the left however wide the row is set.
    layout->addStretch(1);
    return box;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(AppFont::font(12));
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(AppFont::font(12));
    return button;
}

}  // namespace

// searchType_, searchIn_ and the two grids start null and are built in the body. The choices need
// their button groups, which are declared after them and so are not yet constructed in this list.
// The grids are made by a member function inside their named boxes.
SearchListView::SearchListView(QWidget* parent)
    : QWidget(parent),
      searchTitle_(makeLabel(this, QStringLiteral("searchTitle"), QString())),
      searchEdit_(new QLineEdit(this)),
      searchStart_(makeButton(this, QStringLiteral("searchStart"), QStringLiteral("Search"))),
      searchLabel1_(makeLabel(this, QStringLiteral("searchLabel1"), QStringLiteral("Search type:"))),
      searchType_(nullptr),
      searchTypeGroup_(new QButtonGroup(this)),
      searchLabel2_(makeLabel(this, QStringLiteral("searchLabel2"), QStringLiteral("In word mode:"))),
      searchLable2Value_(
          makeLabel(this, QStringLiteral("searchLable2Value"),
                    QStringLiteral("\"red car\" also finds \"redcar\" and \"red sports car\""))),
      searchLabel3_(makeLabel(this, QStringLiteral("searchLabel3"), QStringLiteral("Search in:"))),
      searchIn_(nullptr),
      searchInGroup_(new QButtonGroup(this)),
      searchBack_(makeButton(this, QStringLiteral("searchBack"), QStringLiteral("Back"))),
      searchClose_(makeButton(this, QStringLiteral("searchClose"), QStringLiteral("Close"))),
      searchMessageGridBox_(new QFrame(this)),
      searchMessageGrid_(nullptr),
      searchContactGridBox_(new QFrame(this)),
      searchContactGrid_(nullptr) {
    setObjectName(QStringLiteral("SearchListView"));
    // There is no automatic fill, because paintEvent fills the background itself.
    setAutoFillBackground(false);
    searchTitle_->setFont(AppFont::font(14, true));
    searchEdit_->setObjectName(QStringLiteral("searchEdit"));
    searchEdit_->setFont(AppFont::font(13));
    searchEdit_->setPlaceholderText(QStringLiteral("Text to search for"));
    searchLable2Value_->setStyleSheet(QStringLiteral("color: gray;"));
    searchType_ =
        makeChoice(this, QStringLiteral("searchType"), searchTypeGroup_, {{1, "Words"}, {2, "Whole text"}});
    searchIn_ =
        makeChoice(this, QStringLiteral("searchIn"), searchInGroup_, {{1, "Messages"}, {2, "Contacts"}});
    searchMessageGridBox_->setObjectName(QStringLiteral("searchMessageGridBox"));
    searchContactGridBox_->setObjectName(QStringLiteral("searchContactGridBox"));
    searchMessageGrid_ = makeGrid(searchMessageGridBox_, QStringLiteral("searchMessageGrid"));
    searchContactGrid_ = makeGrid(searchContactGridBox_, QStringLiteral("searchContactGrid"));
    // The page starts on page 1, with both grid boxes and Back hidden.
    searchMessageGridBox_->hide();
    searchContactGridBox_->hide();
    searchBack_->hide();
    // Escape closes the page as its Close button does, while the page is on screen and Close
    // can be used (not while a hit's conversation is read).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WindowShortcut lets Escape fire from anywhere in the window, not only when the page has
    // focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isVisible() && searchClose_->isVisible() && searchClose_->isEnabled()) searchClose_->click();
    });
    // After the starting size comes a first layout, so the controls have geometry before the page
    // is first shown.
    resize(600, kPageHeight);
    layoutControls();
}

SelectTableView* SearchListView::makeGrid(QFrame* box, const QString& name) {
    auto* layout = new QVBoxLayout(box);
    // The 1-pixel margin leaves room for the box border set in showPage1, so the frameless grid
    // does not cover it.
    layout->setContentsMargins(1, 1, 1, 1);
    auto* grid = new SelectTableView(box);
    grid->setObjectName(name);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(false);
    grid->setWordWrap(false);
    grid->setFont(AppFont::font(12));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With Fixed mode and both the minimum and the default at the model's row height, every result
    // row keeps that height.
    grid->verticalHeader()->setMinimumSectionSize(SearchListGridModel::kRowHeight);
    grid->verticalHeader()->setDefaultSectionSize(SearchListGridModel::kRowHeight);
    grid->horizontalHeader()->setFont(AppFont::font(12));
    // Selecting a row does not light up the column headers.
    grid->horizontalHeader()->setHighlightSections(false);
    // The delegate is parented to the grid, so it is destroyed with it.
    grid->setItemDelegate(new HoverRowDelegate(grid));
    layout->addWidget(grid);
    return grid;
}

void SearchListView::setGridModel(SearchListGridModel* model) {
    // A null model empties both grids; otherwise each grid shows its own part of the one model.
    searchMessageGrid_->setModel(model ? model->messageGrid() : nullptr);
    searchContactGrid_->setModel(model ? model->contactGrid() : nullptr);
    for (SelectTableView* grid : {searchMessageGrid_, searchContactGrid_}) {
        // Grids without a model get no column setup. Column 0 is 200 pixels on both grids, column
        // 1 is 290 on the message grid only, and the last column stretches over the rest.
        if (!grid->model()) continue;
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->setColumnWidth(0, 200);
        if (grid == searchMessageGrid_) grid->setColumnWidth(1, 290);
    }
}

QList<QWidget*> SearchListView::page1Controls() const {
    // These are the page-1 widgets that showPage1 shows and showPage2 hides. Close and the title
    // are on both pages and are not listed.
    return {searchEdit_,   searchStart_,       searchLabel1_, searchType_,
            searchLabel2_, searchLable2Value_, searchLabel3_, searchIn_};
}

void SearchListView::layoutControls() {
    const int w = width();
    // At the starting width of 600, Close sits at 512 and Back 8 pixels left of it at 432. The
    // title runs from 16 with 408 pixels, ending 8 short of Back.
    searchClose_->setGeometry(w - kEdge - kButtonWidth, 4, kButtonWidth, kButtonHeight);
    searchBack_->setGeometry(w - kEdge - 2 * kButtonWidth - 8, 4, kButtonWidth, kButtonHeight);
    searchTitle_->setGeometry(kEdge, 4, std::max(0, w - 2 * kEdge - 2 * kButtonWidth - 16), kButtonHeight);
    // The field and the 96-pixel Search button share one row with 8 pixels between them: at 600
    // wide, the field spans 16–480 and Search 488–584.
    searchEdit_->setGeometry(kEdge, 44, std::max(0, w - 2 * kEdge - 96 - 8), 28);
    searchStart_->setGeometry(w - kEdge - 96, 44, 96, 28);
    // Every choice row starts 4 pixels after the label column, at 130, and runs to the right
    // margin: 454 pixels at 600 wide.
    const int choiceLeft = kEdge + kLabelWidth + 4;
    const int choiceWidth = std::max(0, w - choiceLeft - kEdge);
    searchLabel1_->setGeometry(kEdge, 90, kLabelWidth, 22);
    searchType_->setGeometry(choiceLeft, 90, choiceWidth, 22);
    searchLabel2_->setGeometry(kEdge, 118, kLabelWidth, 22);
    searchLable2Value_->setGeometry(choiceLeft, 118, choiceWidth, 22);
    searchLabel3_->setGeometry(kEdge, 152, kLabelWidth, 22);
    searchIn_->setGeometry(choiceLeft, 152, choiceWidth, 22);
    // The boxes fill the page below the Close row; showPage2 places them.
    const QSize box(std::max(0, w - 2 * kEdge), std::max(0, height() - searchClose_->height() - 16));
    searchMessageGridBox_->resize(box);
    searchContactGridBox_->resize(box);
}

void SearchListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
    // layoutControls only resizes the boxes, so a box that is up is placed again by showPage2.
    // isHidden is used rather than isVisible, so the box still counts while the page itself is
    // hidden.
    for (QFrame* box : {searchMessageGridBox_, searchContactGridBox_})
        if (!box->isHidden()) showPage2(box == searchMessageGridBox_);
}

void SearchListView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The page paints its own background and a 1-pixel line along its bottom edge, offset half a
    // pixel so the line lands inside the page.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

// Accepting the event, instead of leaving it ignored, stops it at the page rather than passing it
// to the parent.
void SearchListView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SearchListView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void SearchListView::showPage1Start(const QString& title) {
    // Clears the result boxes and the previous search text, but does not show the page-1 controls;
    // showPage1 does that.
    searchMessageGridBox_->hide();
    searchContactGridBox_->hide();
    searchTitle_->setText(title);
    searchEdit_->clear();
}

void SearchListView::showPage1() {
    // Focus goes to the search field, so typing starts there.
    searchEdit_->setFocus();
    // The border rule is rebuilt on each call with the grid's current line colour. Selecting by
    // object name keeps the rule on the box frame and off the grid inside it, which is itself a
    // QFrame.
    const QString border = QStringLiteral("QFrame#%1 { border: 1px solid %2; }");
    const QString color = gridColor(searchMessageGrid_).name(QColor::HexArgb);
    searchMessageGridBox_->setStyleSheet(border.arg(searchMessageGridBox_->objectName(), color));
    searchContactGridBox_->setStyleSheet(border.arg(searchContactGridBox_->objectName(), color));
    for (QWidget* control : page1Controls()) control->show();
    searchBack_->hide();
    // Re-enables exactly the four inputs that showPage2Start disables.
    for (QWidget* control :
         {static_cast<QWidget*>(searchEdit_), static_cast<QWidget*>(searchStart_), searchType_, searchIn_})
        control->setEnabled(true);
}

void SearchListView::showPage2Start() {
    for (QWidget* control :
         {static_cast<QWidget*>(searchEdit_), static_cast<QWidget*>(searchStart_), searchType_, searchIn_})
        control->setEnabled(false);
}

void SearchListView::showPage2(bool messageGrid) {
    // Worked at 600 by 250, with 568 by 208 boxes and Close 26 high: x = 16, and the bottom sits
    // 250 − 208 − 26 − 8 = 8 pixels above the bottom edge. fromBottom then gives widget y 34, four
    // pixels under the Close row.
    const int c = searchClose_->height();
    for (QFrame* box : {searchMessageGridBox_, searchContactGridBox_}) {
        const int x = int(std::lround((width() - box->width()) / 2.0));
        const int y = height() - box->height() - c - 8;
        box->move(x, fromBottom(y, box->height()));
    }
    // The form is hidden and Back is shown, and only the chosen box stays up, raised above any
    // sibling it overlaps.
    for (QWidget* control : page1Controls()) control->hide();
    searchBack_->show();
    QFrame* shown = messageGrid ? searchMessageGridBox_ : searchContactGridBox_;
    QFrame* other = messageGrid ? searchContactGridBox_ : searchMessageGridBox_;
    other->hide();
    shown->show();
    shown->raise();
}

void SearchListView::searchListGridClick_Start() {
    // Disabling Close also stops the Escape shortcut, whose handler needs Close enabled.
    for (QWidget* control :
         {static_cast<QWidget*>(searchBack_), static_cast<QWidget*>(searchClose_),
          static_cast<QWidget*>(searchMessageGrid_), static_cast<QWidget*>(searchContactGrid_)})
        control->setEnabled(false);
}

void SearchListView::searchListGridClick_Finish() {
    // Enables again the same four controls that searchListGridClick_Start disabled.
    for (QWidget* control :
         {static_cast<QWidget*>(searchBack_), static_cast<QWidget*>(searchClose_),
          static_cast<QWidget*>(searchMessageGrid_), static_cast<QWidget*>(searchContactGrid_)})
        control->setEnabled(true);
}

// With exclusive groups and tag 1 checked when built, these give 1 or 2 for the choices made here.
int SearchListView::searchTypeTag() const { return searchTypeGroup_->checkedId(); }
int SearchListView::searchInTag() const { return searchInGroup_->checkedId(); }

void SearchListView::setSearchTypeTag(int tag) {
    // An unknown tag finds no button and leaves the choice as it is.
    if (QAbstractButton* button = searchTypeGroup_->button(tag)) button->setChecked(true);
}

void SearchListView::setSearchInTag(int tag) {
    if (QAbstractButton* button = searchInGroup_->button(tag)) button->setChecked(true);
}

int SearchListView::selectedRow(const SelectTableView* grid) {
    // A null grid, or one without a selection model, gives -1. Otherwise single selection means
    // the first selected row is the only one.
    if (!grid || !grid->selectionModel()) return -1;
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}
