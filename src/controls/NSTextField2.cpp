/*
 * Turns a label into a clickable link whose text colour follows the pointer. A press shows the
 * pressed colour. A release brings back the normal colour, runs the stored action and emits
 * actionSent. setEnabled only swaps the colour, so clicks keep working.
 */
#include "controls/NSTextField2.h"

#include <QApplication>
#include <QMouseEvent>

NSTextField2::NSTextField2(QWidget* parent) : QLabel(parent) {}

NSTextField2::NSTextField2(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void NSTextField2::showTextColor(const QColor& color) {
    QPalette shown = palette();
    // An invalid colour falls back to the application palette's text colour for this widget, so
    // clearing a stored colour restores the default.
    shown.setColor(QPalette::WindowText,
                   color.isValid() ? color : QApplication::palette(this).color(QPalette::WindowText));
    setPalette(shown);
}

QColor NSTextField2::shownTextColor() const { return palette().color(QPalette::WindowText); }

void NSTextField2::setEnabled(bool enabled) {
    // Without a disable colour set, a disabled label shows the default colour because
    // showTextColor treats an invalid colour as the default.
    showTextColor(enabled ? textColorMouseNormal_ : textColorDisable_);
}

void NSTextField2::mousePressEvent(QMouseEvent* event) {
    if (textColorMouseDown_.isValid()) showTextColor(textColorMouseDown_);
    QLabel::mousePressEvent(event);
}

void NSTextField2::mouseReleaseEvent(QMouseEvent* event) {
    if (textColorMouseNormal_.isValid()) showTextColor(textColorMouseNormal_);
    // Sent wherever the pointer was released: the label has no pressed state to cancel.
    if (defaultSelector_) defaultSelector_();
    emit actionSent();
    QLabel::mouseReleaseEvent(event);
}
