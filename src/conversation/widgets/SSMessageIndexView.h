#pragma once

#include "model/MessageManager.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractScrollArea;
class SSMessageIndexCell;
class SSMessageIndexHost;

// The conversation list: one 61-point row per conversation of the source on screen, in a
// single column, as the document of the right-hand area's list scroll area. Filling it
// writes every conversation's row position back into its record (CellYPos, CellRowID1),
// by which the controller, the search results and the row flicker find the row.
//
// A press makes the row under the pointer the pressed row; a release opens its
// conversation through the host, unless the pointer was dragged more than 10 points
// vertically, which turns the press into scrolling. In edit mode presses are ignored.
//
// The list publishes the six row colours into the settings store and owns the row
// artwork. Main thread only; y grows downwards and row 0 is at the top.
//
// The keyboard works the list too: see keyRow.
class SSMessageIndexView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 61;
    // Beyond this vertical drag (strictly more) a press becomes a scroll.
    static constexpr double kDragThreshold = 10;
    // The width of the frame around the keyboard's row.
    static constexpr double kFocusFrameWidth = 2;

    // The cell width starts 28 points narrower than the frame.
    explicit SSMessageIndexView(const QRect& frame = QRect(0, 0, 400, 300), QWidget* parent = nullptr);
    ~SSMessageIndexView() override;

    void setHost(SSMessageIndexHost* host) { host_ = host; }
    SSMessageIndexHost* host() const { return host_; }

    // Colours and row images of the look in force.
    void updateTheme();

    // Fill operations: a null list changes nothing.
    void addIndexiOSSMS(const MessageManager::IndexSortList* list);
    void addIndexAndroidSMS(const MessageManager::IndexSortList* list);
    void addIndexWhatsappWABusiness(quint64 source, const MessageManager::IndexSortList* list);
    void addIndexMessenger(const MessageManager::IndexSortList* list);
    // Removes every row and fits the list to none.
    void clear();

    void setEditDone(bool editDone);
    bool showdeletebubble() const { return showdeletebubble_; }
    void setShowdeletebubble(bool show);

    SSMessageIndexCell* MessageIndexCellPress() const { return messageIndexCellPress_; }
    void setMessageIndexCellPress(SSMessageIndexCell* cell);
    SSMessageIndexCell* MessageIndexCellSelect() const { return messageIndexCellSelect_; }
    void setMessageIndexCellSelect(SSMessageIndexCell* cell) { messageIndexCellSelect_ = cell; }

    double currentYPos() const { return currentYPos_; }
    void setCurrentYPos(double y) { currentYPos_ = y; }
    QPointF preMousePos() const { return preMousePos_; }
    QPointF preScrollerPos() const { return preScrollerPos_; }

    // The grid.
    QSizeF cellSize() const { return cellSize_; }
    void setCellSize(const QSizeF& size) { cellSize_ = size; }
    // Fits the frame to the rows: the cell width by 61 points per row.
    void sizeToCells();
    int numberOfRows() const { return static_cast<int>(cells_.size()); }
    SSMessageIndexCell* cellAtRow(int row) const;
    QRectF cellFrameAtRow(int row) const;
    // The row under a point of the list, or -1.
    int rowAtPoint(const QPointF& point) const;
    // Lays out and paints one row (the display cycle does this for every visible row).
    void drawRow(QPainter& painter, int row);

    QImage indexBack1() const { return indexBack1_; }
    void setIndexBack1(const QImage& image) { indexBack1_ = image; }
    QImage indexBack2() const { return indexBack2_; }
    void setIndexBack2(const QImage& image) { indexBack2_ = image; }
    QImage indexArrow1() const { return indexArrow1_; }
    void setIndexArrow1(const QImage& image) { indexArrow1_ = image; }
    QImage indexArrow2() const { return indexArrow2_; }
    void setIndexArrow2(const QImage& image) { indexArrow2_ = image; }
    QImage indexDeleteBubble1() const { return indexDeleteBubble1_; }
    void setIndexDeleteBubble1(const QImage& image) { indexDeleteBubble1_ = image; }
    QImage indexDeleteBubble2() const { return indexDeleteBubble2_; }
    void setIndexDeleteBubble2(const QImage& image) { indexDeleteBubble2_ = image; }

    // The scroll area whose document the list is, if any.
    QAbstractScrollArea* scrollArea() const;

    // The keyboard's row: Up and Down (Page Up/Down, Home, End) move it, Return or Enter opens
    // its conversation as a click on it does; a press makes the pressed row the keyboard's.
    // While the list has the focus the row is framed. -1 when none.
    int keyRow() const { return keyRow_; }
    void setKeyRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void fill(quint64 source, const MessageManager::IndexSortList* list);
    void updateRow(const SSMessageIndexCell* cell);
    QPointF visibleOrigin() const;

    SSMessageIndexHost* host_ = nullptr;
    std::vector<std::unique_ptr<SSMessageIndexCell>> cells_;
    QSizeF cellSize_;

    QImage indexBack1_;
    QImage indexBack2_;
    QImage indexArrow1_;
    QImage indexArrow2_;
    double currentYPos_ = -1;
    bool showdeletebubble_ = false;
    SSMessageIndexCell* messageIndexCellPress_ = nullptr;
    SSMessageIndexCell* messageIndexCellSelect_ = nullptr;
    // Window coordinates with y upwards, as the drag rule measures.
    QPointF preMousePos_;
    QPointF preScrollerPos_;
    QImage indexDeleteBubble1_;
    QImage indexDeleteBubble2_;
    int keyRow_ = -1;
};
