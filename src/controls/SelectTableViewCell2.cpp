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

void SelectTableViewCell2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = AppFont::font(12);
    const QFontMetricsF metrics(font);
    const double h = metrics.height();
    const QRectF line(0, (height() - h) / 2, width(), h);
    painter.setFont(font);
    painter.setPen(textColor());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(stringValue_, Qt::ElideRight, line.width()));
}
