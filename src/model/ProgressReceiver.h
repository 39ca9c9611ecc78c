#pragma once

#include <QtGlobal>

// The owner of one progress bar (the main loader, the save panel, the Android connection
// guide, the Messenger import view). Called on the main thread only, by ProgressRouter.
class ProgressReceiver {
public:
    virtual ~ProgressReceiver() = default;
    // `type` 0 proportional, 1 fixed share; receivers other than the main loader treat every
    // section as proportional. `notifyType` is passed on for receivers that own several bars.
    virtual void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                                      quint64 notifyType) = 0;
    virtual void setProgressPos(quint64 section, double pos, quint64 notifyType) = 0;
    virtual void setProgressInc(quint64 section, double inc, quint64 notifyType) = 0;
    // Main loader only: a new share for a section, shown complete.
    virtual void setProgressPosVariable(quint64 /*section*/, quint64 /*percent*/) {}
};
