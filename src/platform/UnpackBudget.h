#pragma once

#include <QString>

// How much one unpacking (a zip, an archive, a decrypted and inflated backup) may write, so
// that a small hostile file cannot fill the disk: at most `ratio` times the packed size plus a
// fixed allowance, never more than a ceiling, and never so much that less than a reserve stays
// free on the target's volume (measured when the unpacking starts).
//
// The limits are process-wide; tests lower them for one test. Reading them is thread-safe;
// one budget object belongs to one unpacking on one thread. Several files brought in as one
// (the files of one backup, the files of one copied folder) share one budget: packedSize is
// then their total, and each file spends from it what it writes.
class UnpackBudget {
public:
    struct Limits {
        double ratio = 100;                    // bytes written per byte of the packed file
        qint64 allowance = qint64(64) << 20;   // on top of the ratio, so small files may grow
        qint64 ceiling = qint64(64) << 30;     // whatever the packed size
        qint64 reserve = qint64(512) << 20;    // left free on the target's volume
    };

    static Limits defaults() { return Limits(); }
    static Limits limits();
    static void setLimits(const Limits& limits);

    // A budget for unpacking `packedSize` bytes into `targetFolder` (which need not exist yet:
    // its nearest existing ancestor's volume is measured).
    UnpackBudget(qint64 packedSize, const QString& targetFolder);

    // The most the unpacking may write in all.
    qint64 allowed() const { return allowed_; }
    // True while `total` bytes written in all stay within the budget.
    bool admits(qint64 total) const { return total >= 0 && total <= allowed_; }
    // Why the budget ran out: the text to show when admits() said no.
    QString refusal() const;

    // A budget shared by several files: what they wrote so far, and what is left of it.
    qint64 spent() const { return spent_; }
    qint64 left() const { return allowed_ - spent_; }
    // Counts `bytes` more written; false once the total is past the budget.
    bool spend(qint64 bytes) {
        spent_ += bytes;
        return admits(spent_);
    }

    // The figures behind refusal(), for callers that say it in their own words.
    qint64 packedSize() const { return packedSize_; }
    bool limitedBySpace() const { return bySpace_; }
    qint64 freeSpace() const { return freeSpace_; }

private:
    qint64 packedSize_ = 0;
    qint64 allowed_ = 0;
    bool bySpace_ = false;  // the free space, not the packed size, set the limit
    qint64 freeSpace_ = 0;
    qint64 spent_ = 0;
};

// Sets other limits for as long as it lives (tests).
class ScopedUnpackLimits {
public:
    explicit ScopedUnpackLimits(const UnpackBudget::Limits& limits) : previous_(UnpackBudget::limits()) {
        UnpackBudget::setLimits(limits);
    }
    ~ScopedUnpackLimits() { UnpackBudget::setLimits(previous_); }
    ScopedUnpackLimits(const ScopedUnpackLimits&) = delete;
    ScopedUnpackLimits& operator=(const ScopedUnpackLimits&) = delete;

private:
    UnpackBudget::Limits previous_;
};
