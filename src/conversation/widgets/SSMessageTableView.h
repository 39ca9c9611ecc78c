#pragma once

#include "cells/SSMessageCellProtocol.h"
#include "conversation/SSMessagePageLoop.h"
#include "conversation/SSMessagePageRange.h"
#include "conversation/SSMessageRowLayout.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointF>

#include <atomic>
#include <functional>
#include <vector>

class QPageLayout;
class QPrinter;
class SSMessageInfoSelect;
class SSMessagePrintDialog;
class SSMessageViewController;

// The bubble table: a scrolling column of rows of varying height, fed by the message view
// controller. Each row is measured once by its cell; the table keeps the rows' tops as
// prefix sums and paints only the rows in view, through the same paint path that prints
// and renders pages.
//
// The mouse: a press only remembers where it happened; a drag scrolls the conversation like
// a sheet of paper; a short horizontal swipe hides or shows the sender and time columns; any
// other release is a click on a bubble (the copy pop-up, or the selection in edit mode). The
// table never selects rows. Main thread.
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

    // The table's bounds: the view's width (or the page layout width) and the height of all rows.
    QRectF bounds() const override;
    // While pages are made the rows are laid out at the paper's printable width instead of the
    // view's; 0 gives the view's width back. Set on the main thread before the rows are built.
    void setPageLayoutWidth(double width) { pageLayoutWidth_.store(width); }

    // The ground behind the rows (the theme's table colour).
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    // The options panel's form choices; none reads segment 0 of both. Not owned.
    void setInfoSelect(const SSMessageInfoSelect* select) { infoSelect_ = select; }

    // ---- paging and printing ----
    // The page height of a job: printable height over the scale the table is printed at.
    static double calculatePrintHeight(const QPageLayout& layout, double scalingFactor);
    // Cuts the rows into pages of the given height (table points) and keeps them for
    // rectForPage; answers the number of pages (at least 1).
    qint64 knowsPageRange(double pageHeight);
    // Page n (from 1): the table's width, and the page's top and height; empty outside.
    QRectF rectForPage(qint64 page) const;
    const std::vector<SSMessagePageRange::Page>& printPagesInfo() const { return printPagesInfo_; }
    // The header of the pages: "CURRENT_PRINT_NAME", the save panel's logo box (read through
    // the controller's host) and the print font offset.
    SSMessagePageLoop::Decoration pageDecoration() const;
    // The print panel; none is the desktop's. Not owned.
    void setPrintDialog(SSMessagePrintDialog* dialog) { printDialog_ = dialog; }
    // Offers the print panel and prints all rows through the page loop.
    void print();
    // Offers the print panel and prints what the view shows, cut into pages.
    void printVisiblePart();

    // The press as remembered (window coordinates, y down) and the scroll position then.
    QPointF MouseDownPosInWindow() const { return MouseDownPosInWindow_; }
    QPointF preScrollerPos() const { return preScrollerPos_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Home and End go to the conversation's start and end; the other keys scroll as usual.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateScrollRange();
    // Rows added since the last layout (the controller calls this on the main thread).
    void rowsAdded();
    // A horizontal swipe: the side columns' settings change and the rows are laid out again.
    void swipe(bool toTheRight);
    void click(QPointF viewportPoint);
    void hideCopyView();
    // The print panel, then `paint` onto the printer it set up; named after the page header.
    void printThroughPanel(const std::function<SSMessagePageLoop::Result(QPrinter&, const SSMessagePageLoop::Decoration&)>& paint);

    SSMessageViewController* controller_ = nullptr;
    SSMessageRowLayout layout_;
    QColor backgroundColor_ = Qt::white;
    const SSMessageInfoSelect* infoSelect_ = nullptr;
    SSMessagePrintDialog* printDialog_ = nullptr;
    // Read by the row builders on the saving worker.
    std::atomic<double> pageLayoutWidth_{0};
    std::vector<SSMessagePageRange::Page> printPagesInfo_;
    QPointF MouseDownPosInWindow_;
    QPointF preMousePos_;
    QPointF preScrollerPos_;
    bool pressed_ = false;
};
