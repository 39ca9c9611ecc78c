#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <functional>

// One result grid's table: "message" (columns "1" to "3") or "contact" (columns "1" and
// "2"), one row per shown hit. The texts come from the owner's cell function; the rows
// change only when the owner resets them. Main thread.
class SearchGridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CellText = std::function<QString(const QString& table, const QString& column, int row)>;
    using RowCount = std::function<int()>;

    SearchGridTableModel(QString table, RowCount rows, CellText text, QObject* parent = nullptr);

    const QString& tableIdentifier() const { return table_; }
    // The column identifier of a column ("1" for column 0, ...).
    static QString columnIdentifier(int column) { return QString::number(column + 1); }
    // Asks the views to read every row again.
    void reset();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString table_;
    RowCount rows_;
    CellText text_;
};
