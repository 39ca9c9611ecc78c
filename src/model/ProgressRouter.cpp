/*
 * Routes progress reports from any thread to the receiver registered for the bar that barFor picks
 * from notifyType. Every report runs through Dispatch::mainSync, except an increment made on the
 * main thread. Inside the lambda the receiver is looked up again under the mutex, so a receiver
 * cleared with setReceiver before the lambda runs is not called. The cancel flag pointer is stored
 * atomically and is read only by setProgressPosAndGetFlag.
 */
#include "model/ProgressRouter.h"

#include "platform/Dispatch.h"

ProgressRouter& ProgressRouter::sharedInstance() {
    // As a function-local static, the router is built once on first use, and the language makes
    // that initialisation thread-safe.
    static ProgressRouter router;
    return router;
}

ProgressRouter::Bar ProgressRouter::barFor(quint64 notifyType) {
    switch (notifyType) {
        case 2:
        case 3:
        case 4:
            return Bar::SavePanel;
        case 5:
            return Bar::AndroidGuide;
        case 6:
            return Bar::MessengerImport;
        default:
            return Bar::MainLoader;
    }
}

void ProgressRouter::setReceiver(Bar bar, ProgressReceiver* receiver) {
    std::lock_guard lock(mutex_);
    receivers_[static_cast<int>(bar)] = receiver;
}

ProgressReceiver* ProgressRouter::receiver(Bar bar) const { return target(bar); }

ProgressReceiver* ProgressRouter::target(Bar bar) const {
    std::lock_guard lock(mutex_);
    // The lock covers only the table read; the receiver is called after the lock is released.
    return receivers_[static_cast<int>(bar)];
}

void ProgressRouter::setCancelFlag(const std::atomic<int>* flag) { cancelFlag_.store(flag); }

void ProgressRouter::setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                                          quint64 notifyType) {
    Dispatch::mainSync([=, this] {
        if (auto* r = target(barFor(notifyType))) r->setupProgressSection(section, percent, max, type, notifyType);
    });
}

// The four-argument form always uses type 0, which is proportional.
void ProgressRouter::setupProgressSection(quint64 section, quint64 percent, double max, quint64 notifyType) {
    setupProgressSection(section, percent, max, 0, notifyType);
}

void ProgressRouter::setupFinishedProgressSection(quint64 section, quint64 percent, quint64 notifyType) {
    // Both calls run within a single main-thread hop, so the bar never shows this section set up
    // but still empty.
    Dispatch::mainSync([=, this] {
        if (auto* r = target(barFor(notifyType))) {
            r->setupProgressSection(section, percent, 1.0, 0, notifyType);
            r->setProgressPos(section, 1.0, notifyType);
        }
    });
}

void ProgressRouter::setProgressPos(quint64 section, double pos, quint64 notifyType) {
    Dispatch::mainSync([=, this] {
        if (auto* r = target(barFor(notifyType))) r->setProgressPos(section, pos, notifyType);
    });
}

int ProgressRouter::setProgressPosAndGetFlag(quint64 section, double pos, quint64 notifyType) {
    // A report the end let go stops the scan as the Stop button does: nobody waits for the rest.
    const bool reported = Dispatch::mainSync([=, this] {
        if (auto* r = target(barFor(notifyType))) r->setProgressPos(section, pos, notifyType);
    });
    if (!reported) return 1;
    // Only notifyType 1 (main loader) and 3 (a save panel bar) poll the cancel flag. When no flag
    // is installed, the answer is 0.
    if (notifyType != 1 && notifyType != 3) return 0;
    const std::atomic<int>* flag = cancelFlag_.load();
    return flag ? flag->load() : 0;
}

void ProgressRouter::setProgressInc(quint64 section, double inc, quint64 notifyType) {
    Bar bar = barFor(notifyType);
    if (bar == Bar::MessengerImport) bar = Bar::MainLoader;  // the import view takes no increments
    // What mainSync would run in place, without wrapping it first: readers step once a row.
    if (Dispatch::isMainThread()) {
        if (auto* r = target(bar)) r->setProgressInc(section, inc, notifyType);
        return;
    }
    Dispatch::mainSync([=, this] {
        if (auto* r = target(bar)) r->setProgressInc(section, inc, notifyType);
    });
}

void ProgressRouter::setProgressPosVariable(quint64 section, quint64 percent) {
    Dispatch::mainSync([=, this] {
        // This call always goes to the main loader, whatever bar the caller reports to. For other
        // receivers the base implementation does nothing.
        if (auto* r = target(Bar::MainLoader)) r->setProgressPosVariable(section, percent);
    });
}
