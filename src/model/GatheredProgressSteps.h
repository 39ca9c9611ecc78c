#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>
#include <memory>

// Steps of one progress section reported by a worker once per row. The steps are handed to
// the main thread without waiting, at most one hop every few milliseconds, each carrying all
// steps gathered since the last: a round trip per row would cost more than the row itself,
// and a bar cannot show more than that anyway. Whatever is left goes at the end (the
// destructor). Posted in order, the hops arrive before anything the worker later runs on the
// main thread (the next section's set-up, the task's finish step). On the main thread a step
// goes straight to the bar.
class GatheredProgressSteps {
public:
    GatheredProgressSteps(quint64 section, quint64 notifyType);
    ~GatheredProgressSteps();
    GatheredProgressSteps(const GatheredProgressSteps&) = delete;
    GatheredProgressSteps& operator=(const GatheredProgressSteps&) = delete;

    // The thread that made the object.
    void step();

private:
    void post();

    quint64 section_;
    quint64 notifyType_;
    bool onMainThread_;
    qint64 unsent_ = 0;
    QElapsedTimer sinceHop_;
    // A hop waits in the main thread's queue; later steps join the next one.
    std::shared_ptr<std::atomic<bool>> hopQueued_;
};
