#pragma once

#include "mainwindow/historyIndexControllerProtocol.h"

#include <QListWidget>
#include <QPointer>

#include <vector>

class QToolButton;
class QWidget;

// Stands in for the history list of sources until its subsystem is built: a plain list of
// the groups and their rows (Android phone, Messenger download, archive files), with the
// archive group's Open button. It keeps the keys, cell types and paths the controller
// dispatches on; the real list adds the looks, editing and deletion.
class historyIndexStandIn : public historyIndexControllerProtocol {
public:
    historyIndexStandIn();
    ~historyIndexStandIn() override;

    QWidget* myHistoryIndexView() override;

    void addHistoryIndexParent(quint64 group) override;
    void delHistoryIndexParent(quint64 group) override;
    void updateHistoryIndexaDevice(const QString& name, const QString& path, bool isSelected) override;
    void updateHistoryIndexiDevice(const QString& name, const QString& path, bool isSelected) override;
    void updateHistoryIndexFacebook(const QString& name, bool isSelected) override;
    void addHistoryIndexMorvax(const QMap<QString, QVariantMap>& history) override;

    QStringList historyCellsSort() const override;
    historyIndexCellPtr getCellByKey(const QString& key) const override;
    historyIndexCellPtr getCellByRowID(qint64 row) const override;
    historyIndexCellPtr getCellSelected() const override;
    bool showdeletebubble() const override { return showdeletebubble_; }
    void setShowdeletebubble(bool on) { showdeletebubble_ = on; }

    void reloadData() override;
    QRect rectOfRow(qint64 row) const override;
    void scrollPoint(const QPoint& point) override;
    void selectRow(qint64 row) override;
    void setMouseEnterRowCallback(std::function<void(qint64 row)> callback) override;
    void showOpenPKRVButton(bool show, const QPoint& pos) override;
    void showEditPKRVButton(bool show, const QPoint& pos) override;
    void setOpenPKRVButtonState(int state) override;
    int openPKRVButtonState() const override;
    void setRowClickCallback(std::function<void(qint64 row)> callback) override;

    QToolButton* openPKRVButton() const { return openButton_; }
    QListWidget* listWidget() const { return list_; }

private:
    struct Group {
        quint64 number = 0;
        historyIndexCellPtr header;
        std::vector<historyIndexCellPtr> rows;
    };
    Group* group(quint64 number);
    Group& ensureGroup(quint64 number);
    void upsertRow(quint64 groupNumber, const historyIndexCellPtr& cell, bool isSelected);
    std::vector<historyIndexCellPtr> flatten() const;

    QPointer<QListWidget> list_;
    QToolButton* openButton_ = nullptr;
    std::vector<Group> groups_;
    bool showdeletebubble_ = false;
    std::function<void(qint64)> rowClick_;
    std::function<void(qint64)> rowEnter_;
};
