/*
 * Paints a themed bar background. updateTheme picks the top or bottom bitmap by panel type, adds a
 * suffix when the on-screen source uses the iOS style, and requests a repaint. slices() cuts that
 * bitmap into two caps and a one-column centre stretched across the width, and paintEvent draws
 * them along the bottom edge.
 */
#include "controls/smsPanelView.h"

#include "controls/DisplayedSource.h"
#include "model/commonController.h"

#include <QPainter>

smsPanelView::smsPanelView(QWidget* parent) : QWidget(parent) {}

void smsPanelView::updateTheme() {
    const QString suffix = DisplayedSource::iosStyleForSourceOnScreen() ? QStringLiteral("_ios7") : QString();
    const QString name =
        (panelType_ == 1 ? QStringLiteral("panelbacktop") : QStringLiteral("panelbackbottom")) + suffix;
    panelBack_ = commonController::sharedInstance().getResourceByName(name, QStringLiteral("bmp"));
    // Kept for the panelBackRectS accessor; slices() reads the bitmap size itself.
    panelBackRectS_ = QRect(0, 0, panelBack_.width(), panelBack_.height());
    update();
}

std::array<smsPanelView::Slice, 3> smsPanelView::slices() const {
    if (panelBack_.isNull()) return {};
    const int iw = panelBack_.width();
    const int ih = panelBack_.height();
    const int half = iw / 2;
    const double w = width();
    // The original lays the bitmap from the bottom edge upwards.
    const double top = height() - ih;
    return {Slice{QRect(0, 0, half, ih), QRectF(0, top, half, ih)},
            Slice{QRect(half, 0, 1, ih), QRectF(half, top, w - half, ih)},
            Slice{QRect((iw + 1) / 2, 0, half, ih), QRectF(w - half, top, half, ih)}};
}

void smsPanelView::paintEvent(QPaintEvent*) {
    if (panelBack_.isNull()) return;
    QPainter painter(this);
    // A centre slice with no width is skipped; this happens when the widget is no wider than half
    // the bitmap.
    for (const Slice& slice : slices())
        if (slice.target.width() > 0) painter.drawImage(slice.target, panelBack_, slice.source);
}
