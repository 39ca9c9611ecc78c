/*
 * Draws one vertically centred line of text, elided to the width, in a colour that depends on the
 * selected flag. The setters store their value and schedule a repaint. paintEvent and outside
 * delegates share drawRect, which takes the static font and textColor, so both kinds of painter
 * give the same look.
 */
#include "controls/SelectTableViewCell2.h"

#include "platform/AppFont.h"
#include "platform/TextLayer.h"

#include <QPainter>

SelectTableViewCell2::SelectTableViewCell2(QWidget* parent) : QWidget(parent) {}

void SelectTableViewCell2::setIsSelected(bool selected) {
    isSelected_ = selected;
    update();
}

void SelectTableViewCell2::setStringValue(const QString& value) {
    stringValue_ = value;
    update();
}

// This is black at half opacity (alpha 128 of 255).
QColor SelectTableViewCell2::secondaryLabelColor() { return QColor(0, 0, 0, 128); }

QColor SelectTableViewCell2::textColor() const {
    return isSelected_ ? QColor(Qt::white) : secondaryLabelColor();
}

QFont SelectTableViewCell2::font() { return AppFont::font(12); }

void SelectTableViewCell2::drawRect(QPainter& painter, const QRectF& rect) const {
    AttributedText text;
    text.text = stringValue_;
    text.font = SelectTableViewCell2::font();
    text.color = textColor();
    const double h = TextLayer::lineHeight(text.font);
    // Cut and drawn in one font, so the cut text is shown whole.
    TextLayer::drawElided(painter, QRectF(rect.x(), rect.y() + (rect.height() - h) / 2, rect.width(), h),
                          text);
}

void SelectTableViewCell2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawRect(painter, QRectF(rect()));
}
