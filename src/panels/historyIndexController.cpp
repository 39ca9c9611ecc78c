/*
 * Keeps the history list's rows and their display order. groupRows_ holds one heading row per
 * group 1-5, and groupChildren_ holds each group's source rows keyed by strings of the form
 * "<group digit>-...". historyCellsSort_ lists all keys in display order, so a row id is an index
 * into that list, and getCellByKey maps a key back to its cell. The add and update methods place
 * each key relative to its heading's position. The controller also holds the delete-mode state (on
 * or off, which row's button is open, whether it is pressed), a layout counter that every cell
 * compares against, and the theme images and sizes handed to each cell.
 */
#include "panels/historyIndexController.h"

#include "model/commonController.h"
#include "panels/HistoryIndexTable.h"
#include "panels/HistoryListHost.h"
#include "platform/Dispatch.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

// key is the heading's entry in the display order; title becomes the heading's text.
struct GroupInfo {
    const char* key;
    const char* title;
};
// Indexed by group number - 1.
constexpr GroupInfo kGroups[5] = {
    {"0-ideviceparent", "iDevice"},
    {"0-itunesparent", "iPhone Backups"},
    {"0-morvaxparent", "Pavrondel Archives"},
    {"0-adeviceparent", "Android"},
    {"0-facebookparent", "Facebook Messenger"},
};

// Alias used when a dated entry has no "alias" value at all.
const QString kUnknownDevice = QStringLiteral("Unknown Device");
const QString kDateFormat = QStringLiteral("MMM d, yyyy HH:mm");

// Precondition: group is 1-5; the index is not checked.
QString groupKey(quint64 group) { return QString::fromLatin1(kGroups[group - 1].key); }

}  // namespace

historyIndexController::historyIndexController() = default;

// Also null for a group whose heading has not been added yet.
historyIndexCellPtr historyIndexController::groupCell(quint64 group) const {
    if (group < 1 || group > 5) return nullptr;
    return groupRows_[group - 1];
}

// A shared empty hash is returned for out-of-range groups, so the reference is always valid.
const QHash<QString, historyIndexCellPtr>& historyIndexController::groupCells(quint64 group) const {
    static const QHash<QString, historyIndexCellPtr> none;
    if (group < 1 || group > 5) return none;
    return groupChildren_[group - 1];
}

// The mutable counterpart; callers must check for null.
QHash<QString, historyIndexCellPtr>* historyIndexController::groupDictionary(quint64 group) {
    if (group < 1 || group > 5) return nullptr;
    return &groupChildren_[group - 1];
}

// Copies the sizes as they are now: a row made before updateTheme gets empty rectangles, so its
// button slices have zero size until it is given them again.
void historyIndexController::giveImageRects(historyIndexCell& cell) const {
    cell.setIndexFrameS(indexFrameS_);
    cell.setDeleteBubbleFrameS(deleteBubbleFrameS_);
    cell.setDeleteButton1S(deleteButton1S_);
    cell.setDeleteButton2S(deleteButton2S_);
    cell.setDeleteButton3S(deleteButton3S_);
}

// A second call for the same group replaces the stored heading cell.
void historyIndexController::addHistoryIndexParent(quint64 group) {
    if (group < 1 || group > 5) return;
    auto cell = std::make_shared<historyIndexCell>(this);
    cell->setIndexAlias(QString::fromLatin1(kGroups[group - 1].title));
    cell->setIndexPath(QString());
    cell->setIndexDate(QString());
    // The type is set last, after the empty date, so the row is laid out as a heading 28 high.
    cell->setIndexCellType(group);
    groupRows_[group - 1] = cell;
    // The iPhone's group is made when a device is reported, after the others: it goes first,
    // where the attached device is seen without scrolling past the archives.
    if (group == HistoryCellType::iDeviceParent)
        historyCellsSort_.prepend(groupKey(group));
    else
        historyCellsSort_.append(groupKey(group));
}

// Only the group's source rows are dropped; the heading stays both listed and stored.
void historyIndexController::delHistoryIndexParent(quint64 group) {
    // 10 names the Messenger group here, as the callers have always used it; 5 is left alone.
    quint64 index = 0;
    // Example: 10 maps to index 5, so groupChildren_[4] is cleared.
    if (group >= 1 && group <= 4)
        index = group;
    else if (group == 10)
        index = 5;
    else
        return;
    auto& children = groupChildren_[index - 1];
    // Keys are removed from the display order before the hash is cleared, since the predicate
    // looks them up in it.
    historyCellsSort_.removeIf([&](const QString& key) { return children.contains(key); });
    children.clear();
}

// An existing cell for the key is reused, so anyone holding its pointer sees the update. The date
// is always cleared, and a null path keeps the earlier path.
historyIndexCellPtr historyIndexController::updateSingleRow(const QString& key, quint64 type,
                                                            const QString& alias, const QString* path) {
    historyIndexCellPtr cell = getCellByKey(key);
    if (!cell) cell = std::make_shared<historyIndexCell>(this);
    cell->setController(this);
    cell->setIndexAlias(alias);
    if (path) cell->setIndexPath(*path);
    cell->setIndexDate(QString());
    cell->setIndexCellType(type);
    giveImageRects(*cell);
    // New keys go to the end; callers that want another position insert the key before calling.
    if (!historyCellsSort_.contains(key)) historyCellsSort_.append(key);
    // Types 6-10 map to indices 0-4, matching getCellByKey's digit minus one; for example, type 9
    // goes to index 3, which is '4' - '1' for "4-adevice".
    groupChildren_[type - 6].insert(key, cell);
    return cell;
}

void historyIndexController::updateHistoryIndexiDevice(const QString& alias, const QString& path,
                                                       bool isSelected) {
    const QString key = QStringLiteral("1-idevice");
    // A new row goes under its group when the group is listed.
    const qsizetype group = historyCellsSort_.indexOf(groupKey(HistoryCellType::iDeviceParent));
    // When the heading is not listed, the key is left to updateSingleRow, which appends it.
    if (group >= 0 && !historyCellsSort_.contains(key)) historyCellsSort_.insert(group + 1, key);
    updateSingleRow(key, HistoryCellType::iDevice, alias, &path);
    // Selection uses the key's current row id; unlike the other device path, the table is not
    // reloaded here.
    if (isSelected && myTableView_) myTableView_->selectRow(historyCellsSort_.indexOf(key));
}

void historyIndexController::updateHistoryIndexaDevice(const QString& alias, const QString& path,
                                                       bool isSelected) {
    const QString key = QStringLiteral("4-adevice");
    updateSingleRow(key, HistoryCellType::aDevice, alias, &path);
    if (myTableView_) {
        myTableView_->reloadData();
        if (isSelected) myTableView_->selectRow(historyCellsSort_.indexOf(key));
    }
}

// isSelected is ignored, and the null path keeps any earlier path.
void historyIndexController::updateHistoryIndexFacebook(const QString& alias, bool /*isSelected*/) {
    updateSingleRow(QStringLiteral("5-facebook"), HistoryCellType::Facebook, alias, nullptr);
    if (myTableView_) myTableView_->reloadData();
}

// Rows are sorted by ascending creation date and each is inserted directly below the heading.
// Example: older A, then newer B gives [heading, A], then [heading, B, A].
void historyIndexController::addDatedRows(const QVariantMap& entries, quint64 type, const QString& groupKey) {
    QStringList keys = entries.keys();
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        return entries.value(a).toMap().value(QStringLiteral("createdate")).toDateTime() <
               entries.value(b).toMap().value(QStringLiteral("createdate")).toDateTime();
    });
    // Only archive rows get "3-"; every other type gets the backup prefix "2-".
    const QString prefix = type == HistoryCellType::MorvaxFile ? QStringLiteral("3-") : QStringLiteral("2-");
    auto& children = groupChildren_[type - 6];
    // The default locale formats the dates.
    const QLocale locale;
    for (const QString& path : keys) {
        const QVariantMap entry = entries.value(path).toMap();
        auto cell = std::make_shared<historyIndexCell>(this);
        const QVariant alias = entry.value(QStringLiteral("alias"));
        cell->setIndexAlias(alias.isValid() ? alias.toString() : kUnknownDevice);
        cell->setIndexPath(path);
        const QDateTime created = entry.value(QStringLiteral("createdate")).toDateTime();
        // An invalid date leaves the date empty, so the row is laid out without one.
        cell->setIndexDate(created.isValid() ? locale.toString(created.toLocalTime(), kDateFormat)
                                             : QString());
        // Subtype 1 makes iconKey choose the other backup icon word.
        if (type == HistoryCellType::iTunesBackup &&
            entry.value(QStringLiteral("backupmode")).toString() == QStringLiteral("1"))
            cell->setIndexCellSubType(1);
        // The rectangles first, so that a row made in delete mode lays its button out whole.
        giveImageRects(*cell);
        cell->setIndexCellType(type);
        // Every row goes directly below its group row, so the newest ends up first. Without
        // the group row the rows are appended rather than put at a position that is not there.
        const qsizetype groupIndex = historyCellsSort_.indexOf(groupKey);
        const QString key = prefix + path;
        if (groupIndex < 0)
            historyCellsSort_.append(key);
        else
            historyCellsSort_.insert(groupIndex + 1, key);
        // A path already present replaces the stored cell for that key.
        children.insert(key, cell);
    }
}

// Archives go under heading 3.
void historyIndexController::addHistoryIndexMorvax(const QVariantMap& history) {
    addDatedRows(history, HistoryCellType::MorvaxFile, groupKey(3));
}

// Backups go under heading 2; an empty map gets a placeholder row instead.
void historyIndexController::addHistoryIndexiTunes(const QVariantMap& backups) {
    if (!backups.isEmpty()) {
        addDatedRows(backups, HistoryCellType::iTunesBackup, groupKey(2));
        return;
    }
    auto cell = std::make_shared<historyIndexCell>(this);
    cell->setIndexAlias(QStringLiteral("No iPhone Backup"));
    cell->setIndexPath(QString());
    cell->setIndexDate(QString());
    cell->setIndexCellType(HistoryCellType::iTunesBackup);
    giveImageRects(*cell);
    // The placeholder's key is just the prefix with no path, which is what getRowIdOfCell rebuilds
    // from its empty path, so the placeholder still has a row id.
    const QString key = QStringLiteral("2-");
    const qsizetype groupIndex = historyCellsSort_.indexOf(groupKey(2));
    if (groupIndex < 0)
        historyCellsSort_.append(key);
    else
        historyCellsSort_.insert(groupIndex + 1, key);
    // Index 1 holds group 2's source rows.
    groupChildren_[1].insert(key, cell);
}

// Source keys are found by their digit in one hash lookup; for example, "3-x" looks in
// groupChildren_[2]. Heading keys start with "0", so they fall through to the name loop. Anything
// else gives null.
historyIndexCellPtr historyIndexController::getCellByKey(const QString& key) const {
    if (key.size() >= 2 && key.at(1) == QLatin1Char('-')) {
        const QChar first = key.at(0);
        if (first >= QLatin1Char('1') && first <= QLatin1Char('5'))
            return groupChildren_[first.unicode() - '1'].value(key);
    }
    for (quint64 group = 1; group <= 5; ++group)
        if (key == QLatin1String(kGroups[group - 1].key)) return groupRows_[group - 1];
    return nullptr;
}

// Out-of-range row ids give null rather than an assertion.
historyIndexCellPtr historyIndexController::getCellByRowID(qint64 row) const {
    if (row < 0 || row >= historyCellsSort_.size()) return nullptr;
    return getCellByKey(historyCellsSort_.at(row));
}

// Rebuilds the cell's key from its type and path and finds its position; headings and cells whose
// keys are no longer listed give kNotFound.
qint64 historyIndexController::getRowIdOfCell(const historyIndexCell* cell) const {
    if (!cell) return kNotFound;
    QString key;
    switch (cell->indexCellType()) {
        case HistoryCellType::iDevice:
            key = QStringLiteral("1-idevice");
            break;
        case HistoryCellType::aDevice:
            key = QStringLiteral("4-adevice");
            break;
        case HistoryCellType::Facebook:
            key = QStringLiteral("5-facebook");
            break;
        case HistoryCellType::iTunesBackup:
            key = QStringLiteral("2-") + cell->indexPath();
            break;
        case HistoryCellType::MorvaxFile:
            key = QStringLiteral("3-") + cell->indexPath();
            break;
        default:
            return kNotFound;
    }
    const qsizetype index = historyCellsSort_.indexOf(key);
    return index < 0 ? kNotFound : index;
}

historyIndexCellPtr historyIndexController::getCellSelected() const {
    // On the main thread the table's selection is read directly.
    if (Dispatch::isMainThread()) return getCellByRowID(myTableView_ ? myTableView_->selectedRow() : -1);
    historyIndexCellPtr result;
    // Off the main thread the lookup goes through Dispatch::mainSync, and result is read after
    // that call returns.
    Dispatch::mainSync([&] { result = getCellByRowID(myTableView_ ? myTableView_->selectedRow() : -1); });
    return result;
}

// kNotFound when nothing is selected.
qint64 historyIndexController::getRowIdOfSelectedCell() const { return getRowIdOfCell(getCellSelected()); }

// Empty when nothing is selected.
QString historyIndexController::getCurrentHistortFilename() const {
    const historyIndexCellPtr cell = getCellSelected();
    return cell ? cell->indexPath() : QString();
}

// 0 for row ids out of range; otherwise 28 for headings and 50 for source rows, as set by
// calcRectInfo.
double historyIndexController::heightOfRow(qint64 row) const {
    const historyIndexCellPtr cell = getCellByRowID(row);
    return cell ? static_cast<double>(cell->normalHeight()) : 0.0;
}

// Rows cannot be selected in delete mode, while the host forbids clicks, or when the row is a
// heading or does not exist.
bool historyIndexController::shouldSelectRow(qint64 row) const {
    if (showdeletebubble_) return false;
    if (host_ && host_->dontClick()) return false;
    const historyIndexCellPtr cell = getCellByRowID(row);
    return cell && HistoryCellType::isChild(cell->indexCellType());
}

// Writes the six row colours into the shared store, where settingColor reads them at each draw,
// then loads the eleven images.
void historyIndexController::updateTheme() {
    auto& store = commonController::sharedInstance();
    const QColor grey(128, 128, 128);
    store.setVar(QStringLiteral("NSColor_HISTORYINDEXFILENAME_NORMAL"), QColor::fromRgbF(0, 0, 0, 0.8f));
    store.setVar(QStringLiteral("NSColor_HISTORYINDEXDATE_NORMAL"), grey);
    store.setVar(QStringLiteral("NSColor_HISTORYINDEXFILENAME_CLICKED"), QColor(Qt::black));
    store.setVar(QStringLiteral("NSColor_HISTORYINDEXDATE_CLICKED"), QColor(Qt::black));
    store.setVar(QStringLiteral("NSColor_HISTORYINDEXFILENAME_DELETE"), grey);
    store.setVar(QStringLiteral("NSColor_HISTORYINDEXDATE_DELETE"), grey);

    static const char* const kNames[11] = {"indexback1",
                                           "indexback2",
                                           "indexback3",
                                           "indexdeletebubble1",
                                           "indexdeletebubble2",
                                           "r11n",
                                           "r12n",
                                           "r13n",
                                           "r11p",
                                           "r12p",
                                           "r13p"};
    // Each name gets "_ios7" appended and is loaded as a bmp resource; the array order fixes which
    // index each image has.
    for (int i = 0; i < 11; ++i)
        images_[i] = store.getResourceByName(QString::fromLatin1(kNames[i]) + QStringLiteral("_ios7"),
                                             QStringLiteral("bmp"));
    auto rectOf = [](const QImage& image) { return QRectF(QPointF(0, 0), QSizeF(image.size())); };
    // The sizes come from the first background (index 0), the first bubble (3) and the three
    // normal button slices (5-7).
    indexFrameS_ = rectOf(images_[0]);
    deleteBubbleFrameS_ = rectOf(images_[3]);
    deleteButton1S_ = rectOf(images_[5]);
    deleteButton2S_ = rectOf(images_[6]);
    deleteButton3S_ = rectOf(images_[7]);
}

// Bumping the counter only on a real change makes every cell lay itself out again on its next
// draw.
void historyIndexController::setShowdeletebubble(bool on) {
    if (on == showdeletebubble_) return;
    showdeletebubble_ = on;
    ++calcRectInfoCounter_;
}

void historyIndexController::setDeleteButtonPressed(bool pressed) {
    if (pressed == deleteButtonPressed_) return;
    deleteButtonPressed_ = pressed;
    // Repaints the row whose button is open, where the pressed images are drawn.
    if (myTableView_) myTableView_->updateCellWithRowID(deleteButtonRowID_, false);
}

void historyIndexController::setDeleteButtonRowID(qint64 row) {
    if (row == deleteButtonRowID_) return;
    const qint64 previous = deleteButtonRowID_;
    deleteButtonRowID_ = row;
    if (myTableView_) {
        // Both the row losing the button and the row gaining it are repainted; -1 is passed on as
        // it is.
        myTableView_->updateCellWithRowID(previous, true);
        myTableView_->updateCellWithRowID(row, true);
    }
}
