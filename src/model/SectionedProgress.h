#pragma once

#include "model/ProgressReceiver.h"

#include <QMap>

class ProgressBarTarget;

// The section table of one progress bar. A task divides the bar (0 to 100) into numbered
// sections, each with a share in whole points, a maximum position and a kind; the bar
// shows the shares of all earlier sections plus the done part of the current one.
//
// The main loader knows two kinds of section (proportional and fixed share); the other
// bars (save panel, connection guide, Messenger import) treat every section as
// proportional. Main thread only: ProgressRouter brings worker reports here.
class SectionedProgress : public ProgressReceiver {
public:
    struct Section {
        quint64 index = 0;
        quint64 percent = 0;
        double pos = 0.0;
        double max = 0.0;
        double type = 0.0;  // 0 proportional, 1 fixed share
    };
    using SectionTable = QMap<quint64, Section>;

    enum class Kinds { ProportionalAndFixed, ProportionalOnly };

    // The bar is not owned and must outlive this table (or be replaced with setBar).
    explicit SectionedProgress(ProgressBarTarget* bar, Kinds kinds = Kinds::ProportionalAndFixed);

    void setBar(ProgressBarTarget* bar) { bar_ = bar; }

    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override;
    void setProgressPos(quint64 section, double pos, quint64 notifyType) override;
    void setProgressInc(quint64 section, double inc, quint64 notifyType) override;
    void setProgressPosVariable(quint64 section, quint64 percent) override;

    const SectionTable& mainProgressDictionary() const { return table_; }
    void setMainProgressDictionary(const SectionTable& table) { table_ = table; }

    // B(n): the shares of every section numbered below n.
    quint64 base(quint64 section) const;
    // The bar value of a section at a position: its base plus its share times pos ÷ max,
    // rounded half away from zero. A section whose maximum is not positive counts as
    // complete once its position is above 0 (the quotient would not be a finite number).
    double proportionalValue(const Section& record, double pos) const;

private:
    ProgressBarTarget* bar_;
    Kinds kinds_;
    SectionTable table_;
};
