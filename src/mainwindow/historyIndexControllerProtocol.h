#pragma once

#include "panels/historyIndexCell.h"

#include <QRect>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QWidget;

// What the main window controller asks of the history list of sources (its controller and
// its view together). historyIndexList serves it with the history list's model and view.
// Main thread only, except getCellSelected, which may be called from any thread and reads
// the selection on the main thread.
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
    virtual void addHistoryIndexMorvax(const QVariantMap& history) = 0;

    // Row keys in display order.
    virtual QStringList historyCellsSort() const = 0;
    virtual historyIndexCellPtr getCellByKey(const QString& key) const = 0;
    // None for a negative or unknown row.
    virtual historyIndexCellPtr getCellByRowID(qint64 row) const = 0;
    // The row of a cell, -1 when it is not in the list.
    virtual qint64 getRowIdOfCell(const historyIndexCellPtr& cell) const = 0;
    virtual historyIndexCellPtr getCellSelected() const = 0;
    // The delete mode of the archive rows and the row whose delete button shows (-1 none).
    virtual bool showdeletebubble() const = 0;
    virtual void setShowdeletebubble(bool on) = 0;
    virtual qint64 deleteButtonRowID() const = 0;
    virtual void setDeleteButtonRowID(qint64 row) = 0;

    // The view's side.
    virtual void reloadData() = 0;
    virtual void redraw() = 0;
    virtual QRect rectOfRow(qint64 row) const = 0;
    virtual void scrollPoint(const QPoint& point) = 0;
    // Selects the row alone (the selection is not extended); -1 clears it.
    virtual void selectRow(qint64 row) = 0;
    virtual void setMouseEnterRowCallback(std::function<void(qint64 row)> callback) = 0;
    virtual void showOpenHistoryButton(bool show, const QPoint& pos, qint64 row) = 0;
    virtual void showOpenPKRVButton(bool show, const QPoint& pos) = 0;
    virtual void showEditPKRVButton(bool show, const QPoint& pos) = 0;
    virtual void setEditPKRVButtonTitle(const QString& title) = 0;
    // The open-archive button's state (1 on), set by the File-menu open command.
    virtual void setOpenPKRVButtonState(int state) = 0;
    virtual int openPKRVButtonState() const = 0;
    // The Edit/Done button's and a row's "Open Folder" button's states (1 on), set by
    // their actions.
    virtual void setEditPKRVButtonState(int /*state*/) {}
    virtual int editPKRVButtonState() const { return 0; }
    virtual void setOpenHistoryButtonState(int /*state*/) {}
    virtual int openHistoryButtonState() const { return 0; }

    // The list reports a row click with the row (-1 for none).
    virtual void setRowClickCallback(std::function<void(qint64 row)> callback) = 0;
    // The actions of the list's three buttons: "Open Folder" (with its row), "Open", "Edit".
    virtual void setButtonActions(std::function<void(qint64 row)> openHistory, std::function<void()> open,
                                  std::function<void()> edit) = 0;
    // The list's colours and row artwork for the theme in force.
    virtual void updateTheme() {}
};
