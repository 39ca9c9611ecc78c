/*
 * Keeps groups of history cells in memory, each a header cell followed by its rows, and mirrors
 * them into a QListWidget. Groups stay in the order they were first used. Every row number used
 * here is an index into the flattened sequence of each group's header and rows. That sequence
 * matches the list because reloadData builds one item per flattened cell. upsertRow rebuilds the
 * list at once, while archive additions and group clears show only after the next reloadData.
 * Selection survives rebuilds because it is carried over by key.
 */
#include "mainwindow/historyIndexStandIn.h"

#include "mainwindow/MainWindowStyle.h"
#include "platform/AppFont.h"
#include "platform/Dispatch.h"

#include <QFileInfo>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>

namespace S = MainWindowStyle;

namespace {

// Display data for a group header: key becomes the header cell's key and title its alias.
struct GroupInfo {
    const char* key;
    const char* title;
};

// Maps a group number to its header's key and title; any number other than the four listed gets
// the Sources pair.
GroupInfo groupInfo(quint64 number) {
    switch (number) {
        case HistoryCellType::GroupiPhone: return {"1-iparent", "iPhone"};
        case HistoryCellType::GroupArchive: return {"0-morvaxparent", "Archive Files"};
        case HistoryCellType::GroupAndroid: return {"4-aparent", "Android Phone"};
        case HistoryCellType::GroupMessenger: return {"5-fbparent", "Messenger"};
        default: return {"2-parent", "Sources"};
    }
}

// Icon for a non-header row: archives and Messenger downloads have their own, and any other cell
// type gets the default.
QString iconName(quint64 cellType) {
    switch (cellType) {
        case HistoryCellType::Archive: return QStringLiteral("history_archive");
        case HistoryCellType::MessengerDownload: return QStringLiteral("history_messenger");
        default: return QStringLiteral("history_android");
    }
}

// Size hints used by reloadData; headers are drawn 4 px shorter than rows.
constexpr int kRowHeight = 34;
constexpr int kGroupHeight = 30;

}  // namespace

// The list is created without a parent, so the destructor deletes it unless a layout has taken it
// over; the stylesheet takes the sidebar background through %1.
historyIndexStandIn::historyIndexStandIn() : list_(new QListWidget) {
    list_->setObjectName(QStringLiteral("myHistoryIndexView"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setIconSize(QSize(20, 20));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(QStringLiteral(
        "QListWidget { background: %1; outline: none; }"
        "QListWidget::item { padding-left: 10px; color: #22262b; border-radius: 6px; }"
        "QListWidget::item:selected { background: #d5e6dc; color: #12331f; }")
                             .arg(S::kSidebarBackground.name()));
    list_->setFont(AppFont::font(13));

    // As a child of the viewport the button is placed in viewport coordinates and is destroyed
    // with the list; it stays hidden until showOpenPKRVButton(true).
    openButton_ = new QToolButton(list_->viewport());
    openButton_->setObjectName(QStringLiteral("openPKRVButton"));
    openButton_->setCheckable(true);
    openButton_->setAutoRaise(true);
    openButton_->setIcon(S::svgIcon(QStringLiteral("history_open")));
    openButton_->setToolTip(QStringLiteral("Open Archive"));
    openButton_->resize(24, 22);
    openButton_->hide();

    // With the list as connection context, the handlers go away with the list; each reports the
    // item's row, its index in flatten(), and does nothing while no callback is set.
    QObject::connect(list_, &QListWidget::itemClicked, list_, [this](QListWidgetItem* item) {
        if (rowClick_) rowClick_(list_->row(item));
    });
    QObject::connect(list_, &QListWidget::itemEntered, list_, [this](QListWidgetItem* item) {
        if (rowEnter_) rowEnter_(list_->row(item));
    });
}

// Deletes the list only while it still exists and has no parent; once a parent owns it that parent
// deletes it, and the QPointer is null if it is already gone.
historyIndexStandIn::~historyIndexStandIn() {
    if (list_ && !list_->parent()) delete list_;
}

QWidget* historyIndexStandIn::myHistoryIndexView() { return list_; }

// Linear search by group number; the pointer stays valid only until groups_ next grows.
historyIndexStandIn::Group* historyIndexStandIn::group(quint64 number) {
    for (auto& g : groups_)
        if (g.number == number) return &g;
    return nullptr;
}

// Returns the existing group or appends a new one whose header comes from groupInfo; appending is
// what fixes a group's place in the list.
historyIndexStandIn::Group& historyIndexStandIn::ensureGroup(quint64 number) {
    if (Group* g = group(number)) return *g;
    Group g;
    g.number = number;
    g.header = std::make_shared<historyIndexCell>();
    const GroupInfo info = groupInfo(number);
    g.header->key = QString::fromLatin1(info.key);
    g.header->indexCellType = number;
    g.header->alias = QString::fromLatin1(info.title);
    groups_.push_back(std::move(g));
    return groups_.back();
}

void historyIndexStandIn::addHistoryIndexParent(quint64 group) { ensureGroup(group); }

// Empties the rows but keeps the group and its header; an unknown number is ignored, and the list
// changes only at the next reloadData.
void historyIndexStandIn::delHistoryIndexParent(quint64 number) {
    if (Group* g = group(number)) g->rows.clear();
}

// Rows match by key: a matching row's cell is overwritten in place, so holders of that shared
// pointer see the new name and path; with no match the given cell is appended. The whole list is
// then rebuilt, and with isSelected the row is found by key in the new order.
void historyIndexStandIn::upsertRow(quint64 groupNumber, const historyIndexCellPtr& cell, bool isSelected) {
    Group& g = ensureGroup(groupNumber);
    bool replaced = false;
    for (auto& row : g.rows) {
        if (row->key == cell->key) {
            *row = *cell;
            replaced = true;
        }
    }
    if (!replaced) g.rows.push_back(cell);
    reloadData();
    if (isSelected) selectRow(historyCellsSort().indexOf(cell->key));
}

// The fixed key means one device row per group: a second report replaces the row's name and path
// instead of adding a row.
void historyIndexStandIn::updateHistoryIndexaDevice(const QString& name, const QString& path, bool isSelected) {
    upsertRow(HistoryCellType::GroupAndroid,
              std::make_shared<historyIndexCell>(
                  historyIndexCell{QStringLiteral("4-adevice"), HistoryCellType::AndroidPhone, path, name}),
              isSelected);
}

void historyIndexStandIn::updateHistoryIndexiDevice(const QString& name, const QString& path, bool isSelected) {
    upsertRow(HistoryCellType::GroupiPhone,
              std::make_shared<historyIndexCell>(
                  historyIndexCell{QStringLiteral("1-idevice"), HistoryCellType::iPhone, path, name}),
              isSelected);
}

void historyIndexStandIn::updateHistoryIndexFacebook(const QString& name, bool isSelected) {
    upsertRow(HistoryCellType::GroupMessenger,
              std::make_shared<historyIndexCell>(
                  historyIndexCell{QStringLiteral("5-facebook"), HistoryCellType::MessengerDownload, QString(), name}),
              isSelected);
}

// Adds one Archive row per history path not yet listed, keyed "3-" plus the path, in the map's
// path order; nothing is redrawn until reloadData.
void historyIndexStandIn::addHistoryIndexMorvax(const QMap<QString, QVariantMap>& history) {
    Group& g = ensureGroup(HistoryCellType::GroupArchive);
    for (auto it = history.begin(); it != history.end(); ++it) {
        const QString key = QStringLiteral("3-") + it.key();
        bool known = false;
        for (const auto& row : g.rows) known = known || row->key == key;
        if (known) continue;
        // The entry's alias wins; without one the path's file name is shown, so "/data/a.arc"
        // shows as "a.arc".
        const QString alias = it.value().value(QStringLiteral("alias"), QFileInfo(it.key()).fileName()).toString();
        g.rows.push_back(std::make_shared<historyIndexCell>(
            historyIndexCell{key, HistoryCellType::Archive, it.key(), alias}));
    }
}

// Example: Archive with two files, then Android with one device, gives [archive header, file,
// file, android header, device], so the device is row 4.
std::vector<historyIndexCellPtr> historyIndexStandIn::flatten() const {
    std::vector<historyIndexCellPtr> cells;
    for (const auto& g : groups_) {
        cells.push_back(g.header);
        for (const auto& row : g.rows) cells.push_back(row);
    }
    return cells;
}

// Keys in flatten order, so indexOf on the result gives a list row, or -1 for an unknown key.
QStringList historyIndexStandIn::historyCellsSort() const {
    QStringList keys;
    for (const auto& cell : flatten()) keys << cell->key;
    return keys;
}

historyIndexCellPtr historyIndexStandIn::getCellByKey(const QString& key) const {
    for (const auto& cell : flatten())
        if (cell->key == key) return cell;
    return nullptr;
}

// Any row outside the cells, including -1, gives nullptr.
historyIndexCellPtr historyIndexStandIn::getCellByRowID(qint64 row) const {
    const auto cells = flatten();
    if (row < 0 || row >= qint64(cells.size())) return nullptr;
    return cells[size_t(row)];
}

// The widget is read only inside the callback passed to Dispatch::mainSync; row stays -1 when
// nothing is selected, and getCellByRowID turns that into nullptr.
historyIndexCellPtr historyIndexStandIn::getCellSelected() const {
    qint64 row = -1;
    Dispatch::mainSync([&] {
        if (list_ && list_->currentItem() && list_->currentItem()->isSelected()) row = list_->currentRow();
    });
    return getCellByRowID(row);
}

// Rebuilds every item from flatten() and reselects by key: if key K was selected at row 2 and a
// header is now listed before it, K is reselected at row 3.
void historyIndexStandIn::reloadData() {
    if (!list_) return;
    const int selected = list_->currentItem() && list_->currentItem()->isSelected() ? list_->currentRow() : -1;
    const QString selectedKey = selected >= 0 ? historyCellsSort().value(selected) : QString();
    list_->clear();
    for (const auto& cell : flatten()) {
        auto* item = new QListWidgetItem(cell->alias, list_);
        // Cells typed at or below GroupMessenger are drawn as headers: uppercase, secondary
        // colour, enabled but not selectable.
        if (cell->indexCellType <= HistoryCellType::GroupMessenger) {
            QFont font = AppFont::font(11, true);
            item->setFont(font);
            item->setText(cell->alias.toUpper());
            item->setForeground(S::kSecondaryLabel);
            item->setFlags(Qt::ItemIsEnabled);
            item->setSizeHint(QSize(0, kGroupHeight));
        } else {
            item->setIcon(S::svgIcon(iconName(cell->indexCellType)));
            // The tooltip shows the row's path.
            item->setToolTip(cell->indexPath);
            item->setSizeHint(QSize(0, kRowHeight));
        }
    }
    // If the key is gone, indexOf gives -1, selectRow ignores it, and nothing stays selected.
    if (!selectedKey.isEmpty()) selectRow(historyCellsSort().indexOf(selectedKey));
}

QRect historyIndexStandIn::rectOfRow(qint64 row) const {
    // A row outside the list gives an empty rectangle.
    if (!list_ || row < 0 || row >= list_->count()) return {};
    // In the list's content coordinates, independent of where it is scrolled to.
    return list_->visualItemRect(list_->item(int(row))).translated(0, list_->verticalScrollBar()->value());
}

// Only y is used, as a scroll bar value in pixels because the list scrolls per pixel.
void historyIndexStandIn::scrollPoint(const QPoint& point) {
    if (list_) list_->verticalScrollBar()->setValue(point.y());
}

// Out-of-range rows, including -1 from a failed indexOf, are ignored.
void historyIndexStandIn::selectRow(qint64 row) {
    if (!list_ || row < 0 || row >= list_->count()) return;
    list_->clearSelection();
    list_->setCurrentRow(int(row), QItemSelectionModel::ClearAndSelect);
}

void historyIndexStandIn::setMouseEnterRowCallback(std::function<void(qint64 row)> callback) {
    rowEnter_ = std::move(callback);
}

// A pos of (0,0) keeps the last position; raise keeps the button drawn above the list items.
void historyIndexStandIn::showOpenPKRVButton(bool show, const QPoint& pos) {
    if (!show) {
        openButton_->hide();
        return;
    }
    if (pos != QPoint(0, 0)) openButton_->move(pos);
    openButton_->show();
    openButton_->raise();
}

void historyIndexStandIn::showEditPKRVButton(bool, const QPoint&) {
    // The archive rows' edit mode belongs to the real history list.
}

// Any nonzero state checks the button, and reading gives back 0 or 1, so a state of 2 reads back
// as 1.
void historyIndexStandIn::setOpenPKRVButtonState(int state) { openButton_->setChecked(state != 0); }

int historyIndexStandIn::openPKRVButtonState() const { return openButton_->isChecked() ? 1 : 0; }

void historyIndexStandIn::setRowClickCallback(std::function<void(qint64 row)> callback) {
    rowClick_ = std::move(callback);
}
