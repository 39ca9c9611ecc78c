/*
 * Draws one segment of NSCustomSegmentedControl. A selected segment gets a translucent dark fill,
 * then any icon is drawn centred at 16 × 16. Last, the label is drawn centred in the whole frame
 * with the selected or the normal attributes.
 */
#include "controls/NSCustomSegmentedCell.h"

#include "controls/NSCustomSegmentedControl.h"

#include <QPainter>

void NSCustomSegmentedCell::drawSegment(QPainter& painter, int segment, const QRectF& frame,
                                        const NSCustomSegmentedControl& view) {
    const bool selected = segment == view.selectedSegment();
    // value_ is replaced on every draw, so attributedStringValue reflects the last segment drawn.
    value_ = {view.labelForSegment(segment), selected ? view.attributesSelected() : view.attributesNormal()};
    // Saving here lets the control draw its divider afterwards without this segment's pen, brush
    // or font.
    painter.save();
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 36));
        painter.drawRect(frame);
    }
    const QIcon image = view.imageForSegment(segment);
    if (!image.isNull()) {
        // An image segment: the picture centred, 16 points, the label (if any) beside it.
        const QSizeF size(16, 16);
        const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                            size.width(), size.height());
        // A disabled control draws the icon in its disabled mode.
        image.paint(&painter, target.toAlignedRect(), Qt::AlignCenter,
                    view.isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    painter.setFont(value_.attributes.font);
    // An attributes colour left invalid falls back to the palette's button text.
    painter.setPen(value_.attributes.color.isValid() ? value_.attributes.color
                                                     : view.palette().color(QPalette::ButtonText));
    painter.drawText(frame, Qt::AlignCenter, value_.text);
    painter.restore();
}
