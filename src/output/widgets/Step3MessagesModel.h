#pragma once

#include "controls/SelectTableViewCell.h"
#include "model/TMessageRecord.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

class SaveListSelectionModel;
class SaveOptionController;
class SelectTableView;

// The step-3 list of the messages of the chosen days: column 0 the check box, column 1 the
// time, column 2 the text (the subject, or the first 60 characters with line feeds as
// spaces, or "Attachment"). Rows are 24 points high. Selections are stamped into the message
// records as for the days. Main thread.
class Step3MessagesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    Step3MessagesModel(SaveOptionController* controller, SelectTableView* table, QObject* parent = nullptr);

    const std::vector<TMessageRecordPtr>& MessageRecords() const { return MessageRecords_; }
    // Lists these messages (the cells are made anew).
    void setMessageRecords(std::vector<TMessageRecordPtr> records);
    void syncSelectionToSelectVersion();
    // force: every listed message is stamped and selected.
    void syncSelectVersionToSelection(bool force);
    void tableViewSelectionDidChange();

    bool clearSelectBeforeSync() const { return clearSelectBeforeSync_; }
    void setClearSelectBeforeSync(bool clear) { clearSelectBeforeSync_ = clear; }
    bool skipSyncSelectionToSelectVersion() const { return skipSync_; }
    void setSkipSyncSelectionToSelectVersion(bool skip) { skipSync_ = skip; }
    SelectTableViewCell* cellAtRow(int row) const;

    // The text column of a message.
    static QString messageText(const TMessageRecord& record);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    SaveListSelectionModel* selection() const;

    SaveOptionController* controller_;
    SelectTableView* table_;
    std::vector<TMessageRecordPtr> MessageRecords_;
    bool clearSelectBeforeSync_ = true;
    bool skipSync_ = false;
    std::vector<std::unique_ptr<SelectTableViewCell>> cells_;
};
