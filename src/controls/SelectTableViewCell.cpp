/*
 * Paints a check box or radio indicator for one row in the table's style. The mark comes from the
 * table's selection model at the moment of drawing.
 */
#include "controls/SelectTableViewCell.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

void SelectTableViewCell::drawWithFrame(QPainter& painter, const QRect& frame, const QTableView& table) {
    enabled_ = enabled_ && table.isEnabled();
    const QItemSelectionModel* selection = table.selectionModel();
    // With no selection model or a negative row ID, the box is drawn unchecked.
    checked_ = selection && cellRowID_ >= 0 && selection->isRowSelected(int(cellRowID_), table.rootIndex());
    QStyleOptionButton option;
    option.rect = frame;
    option.state = (checked_ ? QStyle::State_On : QStyle::State_Off) |
                   (enabled_ ? QStyle::State_Enabled : QStyle::State_None);
    // Any button type other than 4 draws a check box.
    table.style()->drawPrimitive(buttonType_ == 4 ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                                 &option, &painter, &table);
}
