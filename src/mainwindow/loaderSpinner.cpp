/*
 * Draws twelve ticks around the widget's centre and fades each one by how far it trails the
 * current step. A timer advances the step every 80 ms and requests a repaint.
 */
#include "mainwindow/loaderSpinner.h"

#include "mainwindow/MainWindowStyle.h"

#include <QPainter>

namespace {
constexpr int kTicks = 12;
constexpr int kIntervalMs = 80;
}  // namespace

loaderSpinner::loaderSpinner(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The step wraps modulo kTicks, so after 11 it goes back to 0.
        step_ = (step_ + 1) % kTicks;
        update();
    });
    resize(sizeHint());
}

void loaderSpinner::startAnimation() {
    // The guard keeps a running timer from being restarted, which would delay the next turn.
    if (!timer_.isActive()) timer_.start();
}

void loaderSpinner::stopAnimation() { timer_.stop(); }

QSize loaderSpinner::sizeHint() const {
    return {MainWindowStyle::kLoaderSpinnerSize, MainWindowStyle::kLoaderSpinnerSize};
}

void loaderSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(MainWindowStyle::kSecondaryLabel);
    // Pen width and tick length scale with the shorter side, and each tick runs from 22 to 44
    // percent of it.
    pen.setWidthF(side / 9.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kTicks; ++i) {
        // The tick at the current step is darkest; the trail fades behind it.
        const int age = (step_ - i + kTicks) % kTicks;
        QColor colour = MainWindowStyle::kSecondaryLabel;
        // Example with step 3: tick 3 has age 0 and full alpha, while tick 4 has age 11 and alpha
        // 1-11/12*0.85, about 0.22.
        colour.setAlphaF(1.0 - age / double(kTicks) * 0.85);
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kTicks);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.44));
        painter.restore();
    }
}
