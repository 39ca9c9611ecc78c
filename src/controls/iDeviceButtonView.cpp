/*
 * Shared engine of the themed buttons. applyTheme writes the caption colour to the shared settings
 * store and loads a 4×3 grid of bitmaps. paintEvent picks the row for the subclass's drawState,
 * stretches it over the three slice rectangles, then lets the subclass draw its caption. The mouse
 * handlers keep pressed_; a release that still holds it calls clickCompleted, repaints, runs the
 * action and emits actionSent, in that order.
 */
#include "controls/iDeviceButtonView.h"

#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

QColor iDeviceButtonBlue() { return QColor::fromRgbF(0.17647f, 0.46274f, 0.85098f, 1.0f); }

QFont iDeviceButtonFont() { return AppFont::font(12); }

iDeviceButtonView::iDeviceButtonView(QString colorKey, int leftCapWidth, QWidget* parent)
    : QWidget(parent), colorKey_(std::move(colorKey)), leftCapWidth_(leftCapWidth) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void iDeviceButtonView::applyTheme(bool iosStyle, const QColor& iosColor,
                                   const std::array<std::array<const char*, 3>, 4>& names) {
    auto& store = commonController::sharedInstance();
    // Outside the iOS style the caption colour is stored as white. captionColor reads it back
    // under the same key.
    store.setVar(colorKey_, iosStyle ? iosColor : QColor(Qt::white));
    // Example: with the iOS style the name b1n is requested as "b1n_ios7" with type bmp.
    const QString suffix = iosStyle ? QStringLiteral("_ios7") : QString();
    for (int state = 0; state < 4; ++state)
        for (int part = 0; part < 3; ++part) {
            const char* name = names[state][part];
            pics_[state][part] =
                name ? store.getResourceByName(QLatin1String(name) + suffix, QStringLiteral("bmp"))
                     : QImage();
        }
    update();
}

std::array<QRectF, 3> iDeviceButtonView::sliceRects() const {
    // Anchored at the bottom: the original's origin is the lower-left corner.
    const double w = width();
    const double top = height() - kSliceHeight;
    return {QRectF(0, top, leftCapWidth_, kSliceHeight),
            QRectF(leftCapWidth_, top, w - leftCapWidth_ - kCapWidth, kSliceHeight),
            QRectF(w - kCapWidth, top, kCapWidth, kSliceHeight)};
}

QColor iDeviceButtonView::captionColor() const {
    const QVariant stored = commonController::sharedInstance().getVar(colorKey_);
    if (stored.canConvert<QColor>() && stored.value<QColor>().isValid()) return stored.value<QColor>();
    return palette().color(QPalette::ButtonText);
}

void iDeviceButtonView::drawCaptionAt(QPainter& painter, const QString& text, double x, double y) {
    const QFont font = iDeviceButtonFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(captionColor());
    const double lineTop = height() - y - metrics.height();
    painter.drawText(QPointF(x, lineTop + metrics.ascent()), text);
}

void iDeviceButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto rects = sliceRects();
    const auto& slices = pics_[drawState()];
    for (int part = 0; part < 3; ++part)
        if (!slices[part].isNull() && rects[part].width() > 0) painter.drawImage(rects[part], slices[part]);
    drawCaption(painter);
}

void iDeviceButtonView::mousePressEvent(QMouseEvent* event) {
    if (!takesClicks()) return;
    pressed_ = true;
    update();
    QWidget::mousePressEvent(event);
}

void iDeviceButtonView::mouseMoveEvent(QMouseEvent* event) {
    // Leaving the button cancels the press for good: coming back does not press again.
    if (takesClicks() && pressed_ && !QRectF(rect()).contains(event->position())) {
        pressed_ = false;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void iDeviceButtonView::mouseReleaseEvent(QMouseEvent* event) {
    if (!takesClicks()) return;
    if (pressed_) {
        pressed_ = false;
        clickCompleted();
        update();
        if (defaultSelector_) defaultSelector_();
        emit actionSent();
    }
    QWidget::mouseReleaseEvent(event);
}
