/*
 * Counts a phone's open connections under a mutex and stamps the time the count last fell to zero,
 * which alive() measures the grace from.
 */
#include "android/LinkPhoneSession.h"

LinkPhoneSession::LinkPhoneSession(QString identity, QString address, Now now)
    : identity_(std::move(identity)),
      address_(std::move(address)),
      now_(now ? std::move(now) : Now(&Clock::now)),
      lastClosed_(now_()) {}

void LinkPhoneSession::join() {
    std::lock_guard lock(mutex_);
    ++open_;
}

void LinkPhoneSession::leave() {
    std::lock_guard lock(mutex_);
    // An unmatched leave() never drives the count below zero, but it still restamps the close
    // time.
    if (open_ > 0) --open_;
    if (open_ == 0) lastClosed_ = now_();
}

void LinkPhoneSession::end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
}

bool LinkPhoneSession::alive(Clock::time_point now, std::chrono::milliseconds grace) const {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    return open_ > 0 || now - lastClosed_ <= grace;
}
