#include "controls/SelectTableViewCell2.h"

#include "platform/AppFont.h"

#include <QFontMetricsF>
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

QColor SelectTableViewCell2::secondaryLabelColor() { return QColor(0, 0, 0, 128); }

QColor SelectTableViewCell2::textColor() const {
    return isSelected_ ? QColor(Qt::white) : secondaryLabelColor();
}

QFont SelectTableViewCell2::font() { return AppFont::font(12); }

void SelectTableViewCell2::drawRect(QPainter& painter, const QRectF& rect) const {
    const QFont font = SelectTableViewCell2::font();
    const QFontMetricsF metrics(font);
    const double h = metrics.height();
    const QRectF line(rect.x(), rect.y() + (rect.height() - h) / 2, rect.width(), h);
    painter.save();
    painter.setFont(font);
    painter.setPen(textColor());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(stringValue_, Qt::ElideRight, line.width()));
    painter.restore();
}

void SelectTableViewCell2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawRect(painter, QRectF(rect()));
}
