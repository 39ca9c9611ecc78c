/*
 * A QWidget segmented control. The labels set the segment count; images and tooltips grow only as
 * far as a segment is given one. Each paint draws a rounded outline, has the cell draw every
 * segment in segmentFrame's equal slice, and draws a divider left of each segment after the first.
 * A press records the segment under the pointer. Only a release over that same segment selects it
 * and sends the action: first the callback, then actionSent.
 */
#include "controls/NSCustomSegmentedControl.h"

#include "platform/AppFont.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

NSCustomSegmentedControl::NSCustomSegmentedControl(QWidget* parent) : QWidget(parent) {
    // Both sets start with AppFont::font(12); the normal label is black at alpha 204 of 255, the
    // selected one opaque black.
    attributesNormal_ = {AppFont::font(12), QColor(0, 0, 0, 204)};
    attributesSelected_ = {AppFont::font(12), QColor(Qt::black)};
}

void NSCustomSegmentedControl::setLabels(const QStringList& labels) {
    labels_ = labels;
    // A selection past the new count is cleared rather than clamped.
    if (selectedSegment_ >= segmentCount()) selectedSegment_ = -1;
    updateGeometry();
    update();
}

void NSCustomSegmentedControl::setSegmentCount(int count) {
    // A negative count means no segments.
    count = std::max(0, count);
    while (labels_.size() < count) labels_.append(QString());
    while (labels_.size() > count) labels_.removeLast();
    if (selectedSegment_ >= segmentCount()) selectedSegment_ = -1;
    updateGeometry();
    update();
}

void NSCustomSegmentedControl::setImage(int segment, const QIcon& image) {
    if (segment < 0 || segment >= segmentCount()) return;
    while (images_.size() <= segment) images_.append(QIcon());
    images_[segment] = image;
    update();
}

void NSCustomSegmentedControl::setToolTipForSegment(int segment, const QString& tip) {
    if (segment < 0 || segment >= segmentCount()) return;
    while (toolTips_.size() <= segment) toolTips_.append(QString());
    toolTips_[segment] = tip;
}

bool NSCustomSegmentedControl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // value() gives an empty tip outside the list or off every segment, which hides any shown
        // tooltip; returning true keeps QWidget from handling the event as well.
        const QString tip = toolTips_.value(segmentAt(help->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void NSCustomSegmentedControl::setSelectedSegment(int segment) {
    // Any index out of range, -1 included, clears the selection.
    selectedSegment_ = segment >= 0 && segment < segmentCount() ? segment : -1;
    update();
}

void NSCustomSegmentedControl::setAttributesSelected(const SegmentTextAttributes& attributes) {
    attributesSelected_ = attributes;
    update();
}

void NSCustomSegmentedControl::setAttributesNormal(const SegmentTextAttributes& attributes) {
    attributesNormal_ = attributes;
    update();
}

QRectF NSCustomSegmentedControl::segmentFrame(int segment) const {
    if (segment < 0 || segment >= segmentCount()) return {};
    // Example: 300 wide with 3 segments gives slices 100 wide, with segment 2 starting at x 200.
    const double w = double(width()) / segmentCount();
    return QRectF(w * segment, 0, w, height());
}

int NSCustomSegmentedControl::segmentAt(const QPointF& point) const {
    for (int segment = 0; segment < segmentCount(); ++segment)
        if (segmentFrame(segment).contains(point)) return segment;
    return -1;
}

QSize NSCustomSegmentedControl::sizeHint() const {
    const QFontMetricsF metrics(attributesSelected_.font);
    double w = 0;
    // Every segment gets the width of the widest label plus 20, measured in the selected font:
    // labels measuring 40 and 60 give 160 for two.
    for (const QString& label : labels_) w = std::max(w, metrics.horizontalAdvance(label) + 20);
    return {int(w * std::max(1, segmentCount())), 24};
}

void NSCustomSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel outline on whole pixels under antialiasing.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.setBrush(QColor(255, 255, 255, 160));
    painter.drawRoundedRect(outline, 4, 4);
    for (int segment = 0; segment < segmentCount(); ++segment) {
        const QRectF frame = segmentFrame(segment);
        cell_.drawSegment(painter, segment, frame, *this);
        // The divider is drawn after the segment, so the selection fill does not cover it.
        if (segment > 0) {
            painter.setPen(QColor(0, 0, 0, 90));
            painter.drawLine(QPointF(frame.left(), 0.5), QPointF(frame.left(), height() - 0.5));
        }
    }
}

void NSCustomSegmentedControl::mousePressEvent(QMouseEvent* event) {
    pressedSegment_ = segmentAt(event->position());
    QWidget::mousePressEvent(event);
}

void NSCustomSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int segment = segmentAt(event->position());
    // A drag that ends on another segment or outside the control selects nothing.
    if (segment >= 0 && segment == pressedSegment_) {
        setSelectedSegment(segment);
        if (action_) action_();
        emit actionSent();
    }
    pressedSegment_ = -1;
    QWidget::mouseReleaseEvent(event);
}
