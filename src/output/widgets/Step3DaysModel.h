#pragma once

#include "controls/SelectTableViewCell.h"
#include "model/TMessageIndexRecord.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

class SaveListSelectionModel;
class SaveOptionController;
class SelectTableView;

// The step-3 list of the days of the current conversation: column 0 the day's check box
// (disabled, and the row not selectable, for a day that is not enabled), column 1 the day.
// A selection made by the user is stamped into the day records (see SaveSelectionStamps);
// syncSelectVersionToSelection shows the stamps as the selection again. Main thread.
class Step3DaysModel : public QAbstractTableModel {
    Q_OBJECT
public:
    Step3DaysModel(SaveOptionController* controller, SelectTableView* table, QObject* parent = nullptr);

    // Lists the days of the current conversation again (none without one).
    void reload();
    void syncSelectionToSelectVersion();
    void syncSelectVersionToSelection();
    // The table's selection changed: stamped unless the panel is changing it itself.
    void tableViewSelectionDidChange();

    bool clearSelectBeforeSync() const { return clearSelectBeforeSync_; }
    void setClearSelectBeforeSync(bool clear) { clearSelectBeforeSync_ = clear; }
    bool skipSyncSelectionToSelectVersion() const { return skipSync_; }
    void setSkipSyncSelectionToSelectVersion(bool skip) { skipSync_ = skip; }
    const std::vector<TMessageIndexDaysRecordPtr>& DaysArray() const { return DaysArray_; }
    SelectTableViewCell* cellAtRow(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    SaveListSelectionModel* selection() const;

    SaveOptionController* controller_;
    SelectTableView* table_;
    bool clearSelectBeforeSync_ = true;
    bool skipSync_ = false;
    std::vector<TMessageIndexDaysRecordPtr> DaysArray_;
    std::vector<std::unique_ptr<SelectTableViewCell>> cells_;
};
