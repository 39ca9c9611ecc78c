#pragma once

#include "controls/MouseEnterRowTracker.h"
#include "panels/HistoryIndexTable.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QPushButton;
class historyIndexController;

// The history list's table: one column of rows painted by their row objects, with the
// row under the mouse tracked by the hover rules of the selectable tables, the archive
// rows' delete button handled on press, drag and release, and the "Open Folder", "Open"
// and "Edit" buttons placed over it.
//
// A click belongs to the row the mouse went down on: that row is selected at the press,
// and its click is sent only when the mouse comes up on that same row. A release over
// another row, over no row or outside the list sends nothing and gives the selection back
// to the row that had it before the press, so the selected row stays the one whose source
// is shown. The keyboard scrolls the list but never selects.
// Coordinates are the table's content coordinates (origin top left, scrolled with the
// rows). Main thread only.
class historyIndexView : public QAbstractScrollArea, public HistoryIndexTable {
    Q_OBJECT
public:
    explicit historyIndexView(QWidget* parent = nullptr);
    ~historyIndexView() override;

    historyIndexController* controller() const { return controller_; }
    // The colour below the last row (white unless set).
    void setBackgroundColor(const QColor& color);
    void setController(historyIndexController* controller);

    // HistoryIndexTable
    qint64 selectedRow() const override;
    void selectRow(qint64 row) override;
    void reloadData() override;
    void redraw() override;
    void updateCellWithRowID(qint64 row, bool reCalc) override;

    // The row's rectangle in content coordinates; empty for a row not in the list.
    QRectF rectOfRow(qint64 row) const;
    // The row at a content point, -1 when none.
    qint64 rowAtPoint(const QPointF& point) const;
    // Content y of the top of the visible area; scrolls so that y is at the top.
    double scrollPosition() const;
    void scrollToPoint(const QPointF& point);
    double contentHeight() const;
    // The width of the rows: the view's inside less a shown scroll bar.
    double tableWidth() const;

    // Hover: the callback gets the row the mouse moved onto, or -1 when it left the
    // table (not when it moved below the last row). Only the first registration takes effect.
    void setMouseEnterRowCallback(std::function<void(qint64 row)> callback);
    qint64 mouseEnterRow() const { return hover_.mouseEnterRow(); }

    // The three buttons. A point with a zero coordinate leaves the button where it was.
    void showOpenHistoryButton(bool show, const QPointF& pos, qint64 rowID);
    void showOpenPKRVButton(bool show, const QPointF& pos);
    void showEditPKRVButton(bool show, const QPointF& pos);
    QPushButton* openHistoryButton() const { return openHistoryButton_; }
    QPushButton* openPKRVButton() const { return openPKRVButton_; }
    QPushButton* editPKRVButton() const { return editPKRVButton_; }

signals:
    // The table's click action: the row the mouse went down and came up on.
    void rowClicked(qint64 row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QPointF contentPoint(const QPointF& viewportPoint) const;
    void mouseDragged(const QPointF& point);
    // True when a pressed delete button removed its archive.
    bool mouseUp();
    void placeButton(QPushButton* button, const QPointF& pos, bool show);
    void layoutButtons();
    void updateScrollRange();

    historyIndexController* controller_ = nullptr;
    QColor background_{255, 255, 255};
    // The selected row's key in the list's order (empty: none).
    QString selectedKey_;
    bool leftDown_ = false;
    // The row of the last left press (-1: none) and the selection before it.
    qint64 pressedRow_ = -1;
    QString selectionBeforePress_;
    MouseEnterRowTracker hover_;
    QPushButton* openHistoryButton_;
    QPushButton* openPKRVButton_;
    QPushButton* editPKRVButton_;
};
