#pragma once

// The bar a sectioned progress table drives: a value from 0 to 100 that only rises
// between two resets. The main loader's bar implements it in the window; tests use a fake.
// Called on the main thread only.
class ProgressBarTarget {
public:
    virtual ~ProgressBarTarget() = default;
    // Takes the value only when it is strictly greater than the bar's current value and
    // answers whether it took it.
    virtual bool setProgress(double value) = 0;
    // An empty determinate bar of maximum 100. The bar repaints itself; it must not spin
    // the event loop, since reports arrive inside synchronous calls of workers.
    virtual void initProgress() = 0;
};
