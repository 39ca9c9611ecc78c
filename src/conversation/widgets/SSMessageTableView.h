#pragma once

#include "cells/SSMessageCellProtocol.h"
#include "conversation/SSMessageRowLayout.h"

#include <QAbstractScrollArea>

class SSMessageViewController;

// The bubble table: a scrolling column of rows of varying height, fed by the message view
// controller. Each row is measured once by its cell; the table keeps the rows' tops as
// prefix sums and paints only the rows in view, through the same paint path that prints
// and renders pages. Main thread.
class SSMessageTableView : public QAbstractScrollArea, public SSMessageControlView {
    Q_OBJECT
public:
    explicit SSMessageTableView(QWidget* parent = nullptr);

    // The data source; the table follows its rows as they are added.
    void setController(SSMessageViewController* controller);
    SSMessageViewController* controller() const { return controller_; }

    // Lays every row out again (after a new conversation or a changed side setting).
    void reloadData();
    void scrollRowToVisible(qint64 row);
    const SSMessageRowLayout& rowLayout() const { return layout_; }

    // The table's bounds: the view's width and the height of all rows.
    QRectF bounds() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateScrollRange();
    // Rows added since the last layout (the controller calls this on the main thread).
    void rowsAdded();

    SSMessageViewController* controller_ = nullptr;
    SSMessageRowLayout layout_;
};
