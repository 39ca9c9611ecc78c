#pragma once

#include "model/TMessageIndexRecord.h"

#include <QAbstractTableModel>
#include <QList>

class SaveOptionController;

// The step-3 list of the conversations chosen in step 2: row i is the conversation of step-2
// row Step2ContactSelectedRowIDs[i]. Columns: the name, the number of messages chosen, the
// number of messages (the larger of that and the chosen number) and, unseen, the record,
// which the writers take row by row. Main thread.
class Step3ContactsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit Step3ContactsModel(SaveOptionController* controller, QObject* parent = nullptr);

    const QList<int>& Step2ContactSelectedRowIDs() const { return Step2ContactSelectedRowIDs_; }
    void setStep2ContactSelectedRowIDs(const QList<int>& rows);
    qint64 preSelectedRowID() const { return preSelectedRowID_; }
    void setPreSelectedRowID(qint64 row) { preSelectedRowID_ = row; }

    // The conversation of a row; none out of range.
    TMessageIndexRecordPtr recordAtRow(int row) const;
    // Redraws the name and count columns of a row.
    void reloadRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    SaveOptionController* controller_;
    QList<int> Step2ContactSelectedRowIDs_;
    qint64 preSelectedRowID_ = -1;
};
