/*
 * Plain bar button that draws its caption centred by itself instead of through drawCaptionAt. It
 * follows the widget's own enabled state: disabled selects the Disabled slices and blocks clicks,
 * and the EnabledChange repaint shows the new set at once.
 */
#include "controls/iDeviceButton4View.h"

#include "controls/DisplayedSource.h"

#include <QEvent>
#include <QPainter>

iDeviceButton4View::iDeviceButton4View(QWidget* parent)
    : iDeviceButtonView(QStringLiteral("NSColor_BUTTON4_NORMAL"), kCapWidth, parent) {}

void iDeviceButton4View::updateTheme(bool forceIOSTheme) {
    applyTheme(
        forceIOSTheme || DisplayedSource::iosThemeSetting(), iDeviceButtonBlue(),
        {{{"b1n", "b2n", "b3n"}, {"b1p", "b2p", "b3p"}, {"b1s", "b2s", "b3s"}, {"b1d", "b2d", "b3d"}}});
}

iDeviceButtonView::State iDeviceButton4View::drawState() const {
    // Disabled is checked before Pressed and takes precedence over it.
    if (!QWidget::isEnabled()) return Disabled;
    return pressed() ? Pressed : Normal;
}

void iDeviceButton4View::drawCaption(QPainter& painter) {
    // Centred in (x, y - 3, w, h - 3) of the y-upwards original: its top edge lies 6
    // points below the button's top.
    painter.setFont(iDeviceButtonFont());
    painter.setPen(captionColor());
    painter.drawText(QRectF(0, 6, width(), height() - 3), Qt::AlignHCenter | Qt::AlignTop, text_);
}

void iDeviceButton4View::changeEvent(QEvent* event) {
    // Without this repaint, the slices would stay in the old state until some other update.
    if (event->type() == QEvent::EnabledChange) update();
    iDeviceButtonView::changeEvent(event);
}
