#pragma once

#include <QTimer>
#include <QWidget>

// The loader's spinner: a ring of ticks that turns while animated. It animates on the main
// thread's timer, so it only turns while the event loop runs; between two turns nothing
// redraws it, which is what a busy main thread would show anyway.
class loaderSpinner : public QWidget {
    Q_OBJECT
public:
    explicit loaderSpinner(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};
