/*
 * Back-shaped Message button. Its left cap comes from bitmaps separate from the other buttons'
 * caps and is 15 wide. The caption is blue or white by theme and sits at x 27, 8 points above the
 * bottom.
 */
#include "controls/iDeviceButton3View.h"

#include "controls/DisplayedSource.h"

iDeviceButton3View::iDeviceButton3View(QWidget* parent)
    : iDeviceButtonView(QStringLiteral("NSColor_BUTTON3_NORMAL"), kLeftCapWidth, parent) {}

void iDeviceButton3View::updateTheme() {
    // The selected set is loaded with the others but never drawn.
    applyTheme(
        DisplayedSource::iosStyleForSourceOnScreen(), iDeviceButtonBlue(),
        {{{"a1n", "b2n", "b3n"}, {"a1p", "b2p", "b3p"}, {"b1s", "b2s", "b3s"}, {nullptr, nullptr, nullptr}}});
}

void iDeviceButton3View::drawCaption(QPainter& painter) { drawCaptionAt(painter, text_, 27, 8); }
