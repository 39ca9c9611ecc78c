/*
 * Adapts the history list to historyIndexControllerProtocol. Model calls go straight through to
 * the controller_ member, while view calls reach the table through a QPointer, so they stop once
 * the window destroys the table. Among the model answers, only getRowIdOfCell changes what it
 * passes on, mapping not-found to -1. The model is a plain member and lives as long as this
 * object, and the row-click callback is stored here and called from the table's signal.
 */
#pragma once

#include "mainwindow/historyIndexControllerProtocol.h"
#include "panels/historyIndexController.h"
#include "panels/widgets/historyIndexView.h"

#include <QPointer>

// This is the model's host, passed to it at construction.
class HistoryListHost;

// The history list of sources as the main window controller drives it: the list's model
// (historyIndexController) and its table (historyIndexView) behind one protocol. The
// table is parented into the window by the main window view; the model lives here.
class historyIndexList : public historyIndexControllerProtocol {
public:
    // The host is handed to the model, and the table is created here without a parent until the
    // window places it.
    explicit historyIndexList(HistoryListHost* host);
    ~historyIndexList() override;

    // Direct access to the model, for calls outside the protocol.
    historyIndexController& controller() { return controller_; }
    // Null once the table has been destroyed.
    historyIndexView* view() const { return view_; }

    QWidget* myHistoryIndexView() override;

    void addHistoryIndexParent(quint64 group) override { controller_.addHistoryIndexParent(group); }
    void delHistoryIndexParent(quint64 group) override { controller_.delHistoryIndexParent(group); }
    void updateHistoryIndexaDevice(const QString& name, const QString& path, bool isSelected) override {
        controller_.updateHistoryIndexaDevice(name, path, isSelected);
    }
    void updateHistoryIndexiDevice(const QString& name, const QString& path, bool isSelected) override {
        controller_.updateHistoryIndexiDevice(name, path, isSelected);
    }
    void updateHistoryIndexFacebook(const QString& name, bool isSelected) override {
        controller_.updateHistoryIndexFacebook(name, isSelected);
    }
    void addHistoryIndexMorvax(const QVariantMap& history) override {
        controller_.addHistoryIndexMorvax(history);
    }

    QStringList historyCellsSort() const override { return controller_.historyCellsSort(); }
    historyIndexCellPtr getCellByKey(const QString& key) const override {
        return controller_.getCellByKey(key);
    }
    historyIndexCellPtr getCellByRowID(qint64 row) const override { return controller_.getCellByRowID(row); }
    qint64 getRowIdOfCell(const historyIndexCellPtr& cell) const override;
    historyIndexCellPtr getCellSelected() const override { return controller_.getCellSelected(); }
    bool showdeletebubble() const override { return controller_.showdeletebubble(); }
    void setShowdeletebubble(bool on) override { controller_.setShowdeletebubble(on); }
    qint64 deleteButtonRowID() const override { return controller_.deleteButtonRowID(); }
    void setDeleteButtonRowID(qint64 row) override { controller_.setDeleteButtonRowID(row); }

    void reloadData() override;
    void redraw() override;
    QRect rectOfRow(qint64 row) const override;
    void scrollPoint(const QPoint& point) override;
    void selectRow(qint64 row) override;
    void setMouseEnterRowCallback(std::function<void(qint64 row)> callback) override;
    void showOpenHistoryButton(bool show, const QPoint& pos, qint64 row) override;
    void showOpenPKRVButton(bool show, const QPoint& pos) override;
    void showEditPKRVButton(bool show, const QPoint& pos) override;
    void setEditPKRVButtonTitle(const QString& title) override;
    void setOpenPKRVButtonState(int state) override;
    int openPKRVButtonState() const override;
    void setEditPKRVButtonState(int state) override;
    int editPKRVButtonState() const override;
    void setOpenHistoryButtonState(int state) override;
    int openHistoryButtonState() const override;
    void setRowClickCallback(std::function<void(qint64 row)> callback) override;
    void setButtonActions(std::function<void(qint64 row)> openHistory, std::function<void()> open,
                          std::function<void()> edit) override;
    void updateTheme() override;

private:
    // Declared before view_, so the model already exists when the constructor wires the table to
    // it.
    historyIndexController controller_;
    // A QPointer, so that a table deleted by its window parent reads as null here instead of
    // dangling.
    QPointer<historyIndexView> view_;
    // Empty until setRowClickCallback is called, and the table's click handler checks it before
    // calling.
    std::function<void(qint64)> rowClick_;
};
