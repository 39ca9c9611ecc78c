/*
 * Segmented control made of equal-width segments. Each segment draws an optional square image
 * followed by its label, centred together. The setters check the segment's range and repaint. A
 * release inside the widget maps its x position to a segment and goes through click, which selects
 * it and emits actionSent. The selection changes only the text colour.
 */
#include "controls/radioSegmentedControl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

radioSegmentedControl::radioSegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), labels_(labels), images_(labels.size()) {
    QFont small = font();
    small.setPointSizeF(11);
    setFont(small);
    resize(sizeHint());
}

void radioSegmentedControl::setLabel(const QString& label, int segment) {
    if (segment < 0 || segment >= segmentCount()) return;
    labels_[segment] = label;
    update();
}

void radioSegmentedControl::setSelectedSegment(int segment) {
    // Out-of-range values clear the selection to -1. On an empty control every value is out of
    // range.
    selected_ = (segment >= 0 && segment < segmentCount()) ? segment : -1;
    update();
}

void radioSegmentedControl::setImage(const QImage& image, int segment) {
    if (segment < 0 || segment >= segmentCount()) return;
    images_[segment] = image;
    update();
}

void radioSegmentedControl::setImageSize(int size) {
    imageSize_ = size;
    update();
}

QSize radioSegmentedControl::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& label : labels_) widest = std::max(widest, metrics.horizontalAdvance(label));
    // Each segment fits the widest label, the image and 22 points of padding. Example: a widest
    // label of 60 and an image of 10 give 92 per segment, or 276 for three segments.
    const int segment = widest + imageSize_ + 22;
    // The hint is at least one segment wide, even when there are no labels.
    return {segment * std::max(1, segmentCount()), std::max(metrics.height(), imageSize_) + 8};
}

void radioSegmentedControl::click(int segment) {
    if (segment < 0 || segment >= segmentCount()) return;
    setSelectedSegment(segment);
    emit actionSent();
}

void radioSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the widget, for example after dragging off, selects nothing.
    if (segmentCount() == 0 || !rect().contains(event->position().toPoint())) return;
    // Example: width 300, three segments and x 150 give 150 * 3 / 300 = 1, the middle segment.
    click(int(event->position().x() * segmentCount() / std::max(1, width())));
}

void radioSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, 5, 5);
    painter.fillPath(outline, QColor(250, 250, 250));
    painter.setPen(QColor(190, 190, 190));
    painter.drawPath(outline);
    const int count = std::max(1, segmentCount());
    const qreal segmentWidth = frame.width() / count;
    for (int i = 0; i < segmentCount(); ++i) {
        const QRectF cell(frame.left() + i * segmentWidth, frame.top(), segmentWidth, frame.height());
        if (i > 0) painter.drawLine(cell.topLeft(), cell.bottomLeft());
        const QFontMetrics metrics(font());
        const bool hasImage = !images_[i].isNull();
        const int contentWidth = metrics.horizontalAdvance(labels_[i]) +
                                 (hasImage ? imageSize_ + (labels_[i].isEmpty() ? 0 : 4) : 0);
        qreal x = cell.center().x() - contentWidth / 2.0;
        if (hasImage) {
            const QRectF target(x, cell.center().y() - imageSize_ / 2.0, imageSize_, imageSize_);
            painter.drawImage(target, images_[i]);
            x += imageSize_ + 4;
        }
        painter.setPen(i == selected_ ? QColor(30, 30, 30) : QColor(90, 90, 90));
        painter.drawText(QRectF(x, cell.top(), cell.right() - x, cell.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, labels_[i]);
        // The pen is reset so the next divider line is drawn in the frame grey.
        painter.setPen(QColor(190, 190, 190));
    }
}
