#pragma once

#include <QRectF>
#include <QScrollArea>

class SSMessageTableView;

// The scroll view around the bubble table. It redraws the table whenever it scrolls, and
// when printed by itself it cuts its frame into equal slices of the page height. Its
// coordinates run top-down, as the table's do. Main thread.
class SSMessageScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit SSMessageScrollView(QWidget* parent = nullptr);

    // Once, by the right-hand area: scrolling marks the table for redisplay.
    void initWithAPP();
    void boundsDidChangeNotification();
    bool isFlipped() const { return true; }

    // The bubble table it shows, if any.
    SSMessageTableView* table() const;

    // Printed by itself: the number of slices and slice n (from 1) of the frame.
    qint64 knowsPageRange(double pageHeight) const;
    QRectF rectForPage(qint64 page, double pageHeight) const;

    // Offers the print panel and prints the table as it is shown: its visible part, cut into
    // pages of the page height.
    void print();

private:
    bool observing_ = false;
};
