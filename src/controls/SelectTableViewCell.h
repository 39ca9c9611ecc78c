#pragma once

#include <QRect>
#include <QVariant>

class QPainter;
class QTableView;

// A check box standing for one table row: its mark mirrors whether that row is selected in
// the table that draws it. The save panel's grids make one per row and keep the row's
// record in FData.
class SelectTableViewCell {
public:
    // Draws the check box in the frame; the table decides its mark and enabled state.
    void drawWithFrame(QPainter& painter, const QRect& frame, const QTableView& table);

    qint64 CellRowID() const { return cellRowID_; }
    void setCellRowID(qint64 row) { cellRowID_ = row; }
    QVariant FData() const { return fData_; }
    void setFData(const QVariant& data) { fData_ = data; }

    // The state of the last drawing: a cell once drawn disabled stays disabled.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // 3 a check box (the default), 4 a radio button (a list of single selection).
    int buttonType() const { return buttonType_; }
    void setButtonType(int type) { buttonType_ = type; }
    bool isChecked() const { return checked_; }

private:
    qint64 cellRowID_ = 0;
    QVariant fData_;
    bool enabled_ = true;
    bool checked_ = false;
    int buttonType_ = 3;
};
