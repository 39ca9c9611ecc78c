#pragma once

#include "model/ProgressBarTarget.h"

#include <QPointer>
#include <QProgressBar>

#include <algorithm>
#include <functional>

// One of the save panel's three bars as its section table drives it: a value that only
// rises between two resets, and with each rise the percent caption of its loader. Main thread.
class SaveProgressBar : public ProgressBarTarget {
public:
    SaveProgressBar(QProgressBar* bar, std::function<void(double)> percent)
        : bar_(bar), percent_(std::move(percent)) {}

    bool setProgress(double value) override {
        if (!bar_ || value <= double(bar_->value())) return false;
        bar_->setValue(int(std::clamp(value, 0.0, 100.0)));
        if (percent_) percent_(value);
        return true;
    }
    void initProgress() override {
        if (!bar_) return;
        bar_->setRange(0, 100);
        bar_->setValue(0);
    }
    QProgressBar* bar() const { return bar_; }

private:
    QPointer<QProgressBar> bar_;
    std::function<void(double)> percent_;
};
