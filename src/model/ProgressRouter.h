#pragma once

#include "model/ProgressReceiver.h"

#include <atomic>
#include <functional>
#include <mutex>

// The single entry point of every progress report, addressed by notifyType:
//   1, 0 and above 6: the main loader bar; 2, 3, 4: the save panel's bars (notifyType
//   passed on); 5: the Android connection guide; 6: the Messenger import view (which takes
//   no increments: an increment with 6 goes to the main loader).
// Callable from any thread: a worker's report runs synchronously on the main thread, so the
// bar is updated (and the cancel poll answered) before the call returns. A bar without a
// registered receiver ignores its reports.
class ProgressRouter {
public:
    enum class Bar { MainLoader, SavePanel, AndroidGuide, MessengerImport };

    static ProgressRouter& sharedInstance();

    // Main thread. A receiver unregisters by setting nullptr before it goes away.
    void setReceiver(Bar bar, ProgressReceiver* receiver);
    ProgressReceiver* receiver(Bar bar) const;

    // The flag the cancel poll answers: non-zero once the user asked the running scan to stop.
    void setCancelFlag(const std::atomic<int>* flag);

    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type, quint64 notifyType);
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 notifyType);
    // A section complete at once: max 1, proportional, then position 1.
    void setupFinishedProgressSection(quint64 section, quint64 percent, quint64 notifyType);
    void setProgressPos(quint64 section, double pos, quint64 notifyType);
    // A position report, then the cancel flag for notifyType 1 or 3; 0 for any other; 1 for
    // any when the report was let go by the end (the scan stops).
    int setProgressPosAndGetFlag(quint64 section, double pos, quint64 notifyType);
    void setProgressInc(quint64 section, double inc, quint64 notifyType);
    void setProgressPosVariable(quint64 section, quint64 percent);

    static Bar barFor(quint64 notifyType);

private:
    ProgressRouter() = default;
    ProgressReceiver* target(Bar bar) const;

    mutable std::mutex mutex_;  // guards the receiver table against a worker's lookup
    ProgressReceiver* receivers_[4] = {nullptr, nullptr, nullptr, nullptr};
    std::atomic<const std::atomic<int>*> cancelFlag_{nullptr};
};
