#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;

// A column of button cells: radio buttons (one on at a time), check boxes or plain buttons,
// each with a title and a tag. The save panel's file-type, print, PDF-split and message-source
// groups. Rows are 22 points apart; sizeToCells fits the frame to them. Main thread only.
class ButtonMatrix : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Radio, CheckBox };
    struct Row {
        QString title;
        qint64 tag = 0;
    };
    static constexpr int kRowHeight = 22;

    explicit ButtonMatrix(QWidget* parent = nullptr);

    // Empties the matrix and fills it with one cell per row (the first radio row is on).
    void setRows(const QList<Row>& rows, Kind kind);
    Kind kind() const { return kind_; }
    int numberOfRows() const { return int(cells_.size()); }
    QAbstractButton* cellAtRow(int row) const;
    qint64 tagOfRow(int row) const;
    // The first row that is on, -1 for none.
    int selectedRow() const;
    // A radio row on (the others off); a check-box row on.
    void selectCellAtRow(int row);
    void deselectAllCells();
    void sizeToCells();

    // Called with the row after a click on a cell.
    void setAction(std::function<void(int row)> action) { action_ = std::move(action); }

private:
    Kind kind_ = Kind::Radio;
    QList<QAbstractButton*> cells_;
    QList<qint64> tags_;
    QButtonGroup* group_;
    std::function<void(int)> action_;
};
