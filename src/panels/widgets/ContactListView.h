#pragma once

#include <QPoint>
#include <QPointF>
#include <QWidget>

class QLabel;
class QPushButton;
class SelectTableView;

// The floating panel of a conversation's participants: a title, the participant grid and
// a close button. It starts at (336, 220) of the main window view and follows the mouse
// when dragged by its background, by the pointer's movement (it is not kept inside the
// window). Main thread only.
class ContactListView : public QWidget {
    Q_OBJECT
public:
    static constexpr QPoint kStartOrigin{336, 220};

    explicit ContactListView(QWidget* parent = nullptr);

    SelectTableView* contactListGrid() const { return contactListGrid_; }
    QPushButton* contactListClose() const { return contactListClose_; }
    QPointF lastDragLocation() const { return lastDragLocation_; }

    // The drag steps, with pointer locations in window coordinates.
    void dragStart(const QPointF& windowLocation);
    void dragTo(const QPointF& windowLocation);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* title_;
    SelectTableView* contactListGrid_;
    QPushButton* contactListClose_;
    QPointF lastDragLocation_;
};
