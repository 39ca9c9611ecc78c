/*
 * Batches a worker's per-row progress steps for the main thread: step() counts each one, and
 * post() sends the whole count once no hop is queued and 8 ms have passed since the last. The
 * destructor flushes what is left. On the main thread each step goes straight to the router and
 * nothing is counted.
 */
#include "model/GatheredProgressSteps.h"

#include "model/ProgressRouter.h"
#include "platform/Dispatch.h"

namespace {
constexpr qint64 kHopIntervalMs = 8;
}  // namespace

GatheredProgressSteps::GatheredProgressSteps(quint64 section, quint64 notifyType)
    : section_(section),
      notifyType_(notifyType),
      onMainThread_(Dispatch::isMainThread()),
      hopQueued_(std::make_shared<std::atomic<bool>>(false)) {
    sinceHop_.start();
}

GatheredProgressSteps::~GatheredProgressSteps() {
    if (unsent_ > 0) post();
}

void GatheredProgressSteps::step() {
    if (onMainThread_) {
        ProgressRouter::sharedInstance().setProgressInc(section_, 1.0, notifyType_);
        return;
    }
    ++unsent_;
    if (hopQueued_->load() || sinceHop_.elapsed() < kHopIntervalMs) return;
    post();
}

void GatheredProgressSteps::post() {
    const double steps = double(unsent_);
    unsent_ = 0;
    sinceHop_.restart();
    hopQueued_->store(true);
    // The flag is captured by shared pointer, so the queued call can clear it even after this
    // object has been destroyed.
    Dispatch::mainAsync([queued = hopQueued_, section = section_, notifyType = notifyType_, steps] {
        queued->store(false);
        ProgressRouter::sharedInstance().setProgressInc(section, steps, notifyType);
    });
}
