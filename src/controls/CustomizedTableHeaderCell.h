#pragma once

#include <QHeaderView>

// A table header whose sections are filled red and title their text 15 points in and
// 5 points down. Kept for tables that want it; none of the window's tables use it.
class CustomizedTableHeaderCell : public QHeaderView {
    Q_OBJECT
public:
    explicit CustomizedTableHeaderCell(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The rectangle the title is drawn in for a section's frame.
    static QRectF titleRect(const QRectF& frame);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void drawInteriorWithFrame(QPainter* painter, const QRect& frame, int logicalIndex) const;
};
