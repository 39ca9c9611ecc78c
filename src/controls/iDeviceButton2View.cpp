/*
 * Red Delete button. Its theme loads red slices and has no Selected set. Its own flag chooses
 * between the Normal and Disabled sets, and the caption's x shifts left as the text grows longer.
 */
#include "controls/iDeviceButton2View.h"

#include "controls/DisplayedSource.h"

iDeviceButton2View::iDeviceButton2View(QWidget* parent)
    : iDeviceButtonView(QStringLiteral("NSColor_BUTTON2_NORMAL"), kCapWidth, parent) {}

void iDeviceButton2View::updateTheme() {
    // The red button keeps a white caption in both looks.
    applyTheme(DisplayedSource::iosStyleForSourceOnScreen(), QColor(Qt::white),
               {{{"r21n", "r22n", "r23n"},
                 {"r21p", "r22p", "r23p"},
                 {nullptr, nullptr, nullptr},
                 {"r21d", "r22d", "r23d"}}});
}

iDeviceButtonView::State iDeviceButton2View::drawState() const {
    if (pressed()) return Pressed;
    // Pressed is checked first. A disabled button still cannot become pressed, because takesClicks
    // blocks the press.
    return enabled_ ? Normal : Disabled;
}

int iDeviceButton2View::captionOffset(qsizetype length) {
    // "Delete (n)" grows with the count: longer captions start further left.
    switch (length) {
        case 10:
            return 36;
        case 11:
            return 32;
        case 12:
            return 28;
        case 13:
            return 24;
        case 14:
            return 20;
        case 15:
            return 16;
        // Example: "Delete (3)" has 10 characters and gives 36. Plain "Delete" (6 characters) and
        // anything longer than 15 fall to 40.
        default:
            return 40;
    }
}

void iDeviceButton2View::drawCaption(QPainter& painter) {
    drawCaptionAt(painter, text_, captionOffset(text_.size()), 8);
}
