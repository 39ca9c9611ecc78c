#pragma once

#include "panels/historyIndexCell.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QVariantMap>

#include <limits>

class HistoryIndexTable;
class HistoryListHost;

// The model of the history list: one row object per row, the rows' keys in display
// order, the delete mode of the archive rows, and the images and colours the rows draw
// with. Group keys are "0-ideviceparent", "0-itunesparent", "0-morvaxparent",
// "0-adeviceparent", "0-facebookparent"; child keys "1-idevice", "2-" + backup folder,
// "3-" + archive path, "4-adevice", "5-facebook".
//
// Lives as long as the program and belongs to the main thread; only getCellSelected may
// be called from a worker. The table and the host are not owned and must outlive it.
class historyIndexController {
public:
    // The row number of a row that is not in the list.
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

    historyIndexController();

    HistoryIndexTable* myTableView() const { return myTableView_; }
    void setMyTableView(HistoryIndexTable* table) { myTableView_ = table; }
    HistoryListHost* host() const { return host_; }
    void setHost(HistoryListHost* host) { host_ = host; }

    const QStringList& historyCellsSort() const { return historyCellsSort_; }
    historyIndexCellPtr groupCell(quint64 group) const;
    const QHash<QString, historyIndexCellPtr>& groupCells(quint64 group) const;
    historyIndexCellPtr celliDeviceParent() const { return groupRows_[0]; }
    historyIndexCellPtr celliTunesParent() const { return groupRows_[1]; }
    historyIndexCellPtr cellMorvaxParent() const { return groupRows_[2]; }
    historyIndexCellPtr cellaDeviceParent() const { return groupRows_[3]; }
    historyIndexCellPtr cellFacebookParent() const { return groupRows_[4]; }
    const QHash<QString, historyIndexCellPtr>& historyCellsiDevice() const { return groupChildren_[0]; }
    const QHash<QString, historyIndexCellPtr>& historyCellsiTunes() const { return groupChildren_[1]; }
    const QHash<QString, historyIndexCellPtr>& historyCellsMorvax() const { return groupChildren_[2]; }
    const QHash<QString, historyIndexCellPtr>& historyCellsaDevice() const { return groupChildren_[3]; }
    const QHash<QString, historyIndexCellPtr>& historyCellsFacebook() const { return groupChildren_[4]; }

    // Builds the rows.
    void addHistoryIndexParent(quint64 group);
    void delHistoryIndexParent(quint64 group);
    void updateHistoryIndexiDevice(const QString& alias, const QString& path, bool isSelected);
    void updateHistoryIndexaDevice(const QString& alias, const QString& path, bool isSelected);
    void updateHistoryIndexFacebook(const QString& alias, bool isSelected);
    // One archive row per history entry (path -> {"alias", "createdate", ...}), newest first.
    void addHistoryIndexMorvax(const QVariantMap& history);
    // One backup row per backup description, newest first, or the placeholder row.
    void addHistoryIndexiTunes(const QVariantMap& backups);

    // Lookups.
    historyIndexCellPtr getCellByKey(const QString& key) const;
    historyIndexCellPtr getCellByRowID(qint64 row) const;
    qint64 getRowIdOfCell(const historyIndexCell* cell) const;
    qint64 getRowIdOfCell(const historyIndexCellPtr& cell) const { return getRowIdOfCell(cell.get()); }
    // The selected row's object; from a worker the table is read on the main thread.
    historyIndexCellPtr getCellSelected() const;
    qint64 getRowIdOfSelectedCell() const;
    QString getCurrentHistortFilename() const;

    // The table's questions.
    qint64 numberOfRows() const { return historyCellsSort_.size(); }
    historyIndexCellPtr dataCellForRow(qint64 row) const { return getCellByRowID(row); }
    double heightOfRow(qint64 row) const;
    bool shouldSelectRow(qint64 row) const;
    bool shouldTrackCell(qint64) const { return true; }

    // Loads the colours into the settings store and the eleven images.
    void updateTheme();

    bool showdeletebubble() const { return showdeletebubble_; }
    void setShowdeletebubble(bool on);
    bool deleteButtonPressed() const { return deleteButtonPressed_; }
    void setDeleteButtonPressed(bool pressed);
    qint64 deleteButtonRowID() const { return deleteButtonRowID_; }
    void setDeleteButtonRowID(qint64 row);
    qint64 calcRectInfoCounter() const { return calcRectInfoCounter_; }

    QImage indexBack1() const { return images_[0]; }
    QImage indexBack2() const { return images_[1]; }
    QImage indexBack3() const { return images_[2]; }
    QImage indexDeleteBubble1() const { return images_[3]; }
    QImage indexDeleteBubble2() const { return images_[4]; }
    QImage indexDeleteButton1N() const { return images_[5]; }
    QImage indexDeleteButton2N() const { return images_[6]; }
    QImage indexDeleteButton3N() const { return images_[7]; }
    QImage indexDeleteButton1P() const { return images_[8]; }
    QImage indexDeleteButton2P() const { return images_[9]; }
    QImage indexDeleteButton3P() const { return images_[10]; }
    QRectF indexFrameS() const { return indexFrameS_; }
    QRectF deleteBubbleFrameS() const { return deleteBubbleFrameS_; }
    QRectF deleteButton1S() const { return deleteButton1S_; }
    QRectF deleteButton2S() const { return deleteButton2S_; }
    QRectF deleteButton3S() const { return deleteButton3S_; }

private:
    void giveImageRects(historyIndexCell& cell) const;
    historyIndexCellPtr updateSingleRow(const QString& key, quint64 type, const QString& alias,
                                        const QString* path);
    void addDatedRows(const QVariantMap& entries, quint64 type, const QString& groupKey);
    QHash<QString, historyIndexCellPtr>* groupDictionary(quint64 group);

    HistoryIndexTable* myTableView_ = nullptr;
    HistoryListHost* host_ = nullptr;
    QStringList historyCellsSort_;
    historyIndexCellPtr groupRows_[5];
    QHash<QString, historyIndexCellPtr> groupChildren_[5];

    QImage images_[11];
    QRectF indexFrameS_, deleteBubbleFrameS_, deleteButton1S_, deleteButton2S_, deleteButton3S_;
    bool showdeletebubble_ = false;
    bool deleteButtonPressed_ = false;
    qint64 deleteButtonRowID_ = -1;
    qint64 calcRectInfoCounter_ = -1;
};
