#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// Steps of one progress section reported by a worker once per row. Each step is handed to
// the main thread without waiting, and the steps that pile up while the main thread is busy
// reach the bar as one increment: a round trip per row would cost more than the row itself.
// Posted in order, they arrive before anything the worker later runs on the main thread
// (the next section's set-up, the task's finish step). On the main thread a step goes
// straight to the bar.
class GatheredProgressSteps {
public:
    GatheredProgressSteps(quint64 section, quint64 notifyType);

    // Any thread.
    void step();

private:
    quint64 section_;
    quint64 notifyType_;
    std::shared_ptr<std::atomic<qint64>> pending_;
};
