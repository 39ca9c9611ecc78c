#include "model/SectionedProgress.h"

#include "model/ProgressBarTarget.h"

#include <cmath>

SectionedProgress::SectionedProgress(ProgressBarTarget* bar, Kinds kinds) : bar_(bar), kinds_(kinds) {}

quint64 SectionedProgress::base(quint64 section) const {
    quint64 sum = 0;
    // Keys are sorted; sections may be sparse, so walk the records rather than 1..n-1.
    for (auto it = table_.cbegin(); it != table_.cend() && it.key() < section; ++it) sum += it->percent;
    return sum;
}

double SectionedProgress::proportionalValue(const Section& record, double pos) const {
    double fraction;
    if (record.max > 0.0) {
        fraction = pos / record.max;
    } else {
        fraction = pos > 0.0 ? 1.0 : 0.0;
    }
    // Factor order matters for rounding: the quotient first, then the share.
    const double share = std::round(static_cast<double>(record.percent) * fraction);
    return static_cast<double>(base(record.index)) + share;
}

void SectionedProgress::setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                                             quint64 /*notifyType*/) {
    if (section == 0) return;
    if (section == 1) {
        table_.clear();
        if (bar_) bar_->initProgress();
    }
    const double kind = kinds_ == Kinds::ProportionalOnly ? 0.0 : static_cast<double>(type);
    // A set-up that comes too late is dropped, and an existing record keeps its position.
    if (static_cast<quint64>(table_.size()) < section) {
        table_.insert(section, Section{section, percent, 0.0, max, kind});
    }
}

void SectionedProgress::setProgressPos(quint64 section, double pos, quint64 /*notifyType*/) {
    if (section == 0) return;
    auto it = table_.find(section);
    if (it == table_.end()) return;
    const double value =
        it->type == 1.0 ? static_cast<double>(base(section) + it->percent) : proportionalValue(*it, pos);
    if (bar_ && bar_->setProgress(value)) it->pos = pos;
}

void SectionedProgress::setProgressInc(quint64 section, double inc, quint64 /*notifyType*/) {
    if (section == 0) return;
    auto it = table_.find(section);
    if (it == table_.end()) return;
    it->pos += inc;
    // Under increments every section advances in proportion, whatever its kind.
    const double value = proportionalValue(*it, it->pos);
    if (bar_) bar_->setProgress(value);
}

void SectionedProgress::setProgressPosVariable(quint64 section, quint64 percent) {
    if (section == 0) return;
    auto it = table_.find(section);
    if (it == table_.end()) return;
    it->percent = percent;
    setProgressPos(section, it->max, 1);
}
