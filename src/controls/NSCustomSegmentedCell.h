#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class NSCustomSegmentedControl;
class QPainter;

// The text attributes of a segment label: font and colour.
struct SegmentTextAttributes {
    QFont font;
    QColor color;
    bool operator==(const SegmentTextAttributes&) const = default;
};

// A label with the attributes it is drawn with.
struct SegmentAttributedString {
    QString text;
    SegmentTextAttributes attributes;
};

// The cell that draws one segment of NSCustomSegmentedControl: it takes the label's
// attributes from the control (the selected set for the selected segment, the normal set
// otherwise), keeps the attributed label as its value and draws the segment with it.
class NSCustomSegmentedCell {
public:
    void drawSegment(QPainter& painter, int segment, const QRectF& frame,
                     const NSCustomSegmentedControl& view);
    const SegmentAttributedString& attributedStringValue() const { return value_; }

private:
    SegmentAttributedString value_;
};
