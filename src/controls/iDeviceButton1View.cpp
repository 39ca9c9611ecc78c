/*
 * Edit/Done button. The base class draws the slices of the state chosen here, and this class
 * places the caption. The Selected set is shown while edit mode is on.
 */
#include "controls/iDeviceButton1View.h"

#include "controls/DisplayedSource.h"

iDeviceButton1View::iDeviceButton1View(QWidget* parent)
    : iDeviceButtonView(QStringLiteral("NSColor_BUTTON1_NORMAL"), kCapWidth, parent) {}

void iDeviceButton1View::updateTheme(bool forceIOSTheme) {
    applyTheme(
        forceIOSTheme || DisplayedSource::iosThemeSetting(), iDeviceButtonBlue(),
        {{{"b1n", "b2n", "b3n"}, {"b1p", "b2p", "b3p"}, {"b1s", "b2s", "b3s"}, {nullptr, nullptr, nullptr}}});
}

iDeviceButtonView::State iDeviceButton1View::drawState() const {
    if (pressed()) return Pressed;
    return edit_ ? Selected : Normal;
}

void iDeviceButton1View::drawCaption(QPainter& painter) {
    // In edit mode text1_ is drawn at x 28; otherwise text2_ is drawn at x 32. Both sit 8 points
    // above the bottom.
    if (edit_)
        drawCaptionAt(painter, text1_, 28, 8);
    else
        drawCaptionAt(painter, text2_, 32, 8);
}
