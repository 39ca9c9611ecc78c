#include "model/GatheredProgressSteps.h"

#include "model/ProgressRouter.h"
#include "platform/Dispatch.h"

GatheredProgressSteps::GatheredProgressSteps(quint64 section, quint64 notifyType)
    : section_(section), notifyType_(notifyType), pending_(std::make_shared<std::atomic<qint64>>(0)) {}

void GatheredProgressSteps::step() {
    if (Dispatch::isMainThread() && pending_->load() == 0) {
        ProgressRouter::sharedInstance().setProgressInc(section_, 1.0, notifyType_);
        return;
    }
    if (pending_->fetch_add(1) != 0) return;
    Dispatch::mainAsync([pending = pending_, section = section_, notifyType = notifyType_] {
        if (const qint64 steps = pending->exchange(0))
            ProgressRouter::sharedInstance().setProgressInc(section, double(steps), notifyType);
    });
}
