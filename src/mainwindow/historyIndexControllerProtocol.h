#pragma once

#include "mainwindow/historyIndexCell.h"

#include <QMap>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

// What the main window controller asks of the history list of sources (its controller and
// its view together). The history-list subsystem implements it; until then a stand-in
// serves. Main thread only, except getCellSelected, which may be called from any thread
// and reads the selection on the main thread.
class historyIndexControllerProtocol {
public:
    virtual ~historyIndexControllerProtocol() = default;

    // The list's widget, placed on the left of the window by the main window view.
    virtual QWidget* myHistoryIndexView() = 0;

    // Groups: 1 iPhone, 3 archive files, 4 Android phone, 5 Messenger.
    virtual void addHistoryIndexParent(quint64 group) = 0;
    virtual void delHistoryIndexParent(quint64 group) = 0;
    virtual void updateHistoryIndexaDevice(const QString& name, const QString& path, bool isSelected) = 0;
    virtual void updateHistoryIndexiDevice(const QString& name, const QString& path, bool isSelected) = 0;
    virtual void updateHistoryIndexFacebook(const QString& name, bool isSelected) = 0;
    // One archive row per entry of the archive history (path to entry).
    virtual void addHistoryIndexMorvax(const QMap<QString, QVariantMap>& history) = 0;

    // Row keys in display order.
    virtual QStringList historyCellsSort() const = 0;
    virtual historyIndexCellPtr getCellByKey(const QString& key) const = 0;
    // None for a negative or unknown row.
    virtual historyIndexCellPtr getCellByRowID(qint64 row) const = 0;
    virtual historyIndexCellPtr getCellSelected() const = 0;
    virtual bool showdeletebubble() const = 0;

    // The view's side.
    virtual void reloadData() = 0;
    virtual QRect rectOfRow(qint64 row) const = 0;
    virtual void scrollPoint(const QPoint& point) = 0;
    // Selects the row alone (the selection is not extended).
    virtual void selectRow(qint64 row) = 0;
    virtual void setMouseEnterRowCallback(std::function<void(qint64 row)> callback) = 0;
    virtual void showOpenPKRVButton(bool show, const QPoint& pos) = 0;
    virtual void showEditPKRVButton(bool show, const QPoint& pos) = 0;
    // The open-archive button's state (1 on), set by the File-menu open command.
    virtual void setOpenPKRVButtonState(int state) = 0;
    virtual int openPKRVButtonState() const = 0;

    // The list reports a row click with the row (-1 for none).
    virtual void setRowClickCallback(std::function<void(qint64 row)> callback) = 0;
};
