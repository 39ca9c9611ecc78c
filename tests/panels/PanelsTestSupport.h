#pragma once

#include "panels/HistoryIndexTable.h"
#include "panels/HistoryListHost.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A table that only remembers what the controller asked of it.
class RecordingTable : public HistoryIndexTable {
public:
    qint64 selectedRow() const override { return selected; }
    void selectRow(qint64 row) override { selected = row; }
    void reloadData() override { ++reloads; }
    void redraw() override { ++redraws; }
    void updateCellWithRowID(qint64 row, bool reCalc) override { updates.push_back({row, reCalc}); }

    qint64 selected = -1;
    int reloads = 0;
    int redraws = 0;
    std::vector<std::pair<qint64, bool>> updates;
};

// The main window controller as far as the history list and its files need it.
class FakeHost : public HistoryListHost {
public:
    bool dontClick() const override { return lock; }
    QString getDeviceTypeDataDir(bool) const override {
        if (onGetFolder) onGetFolder();
        return folder;
    }
    bool ignoreMMSChecked() const override { return ignoreMMS; }
    void deleteHistoryByFilePath(const QString& path) override {
        deleted.append(path);
        if (onDelete) onDelete(path);
    }

    bool lock = false;
    bool ignoreMMS = false;
    QString folder;
    QStringList deleted;
    std::function<void()> onGetFolder;
    std::function<void(const QString&)> onDelete;
};
