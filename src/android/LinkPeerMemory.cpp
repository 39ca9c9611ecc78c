#include "android/LinkPeerMemory.h"

LinkPeerMemory& LinkPeerMemory::shared() {
    // Never destroyed: connection threads may still give room back while the program ends.
    static LinkPeerMemory* const memory = new LinkPeerMemory();
    return *memory;
}

LinkPeerMemory::LinkPeerMemory(int64_t perPeer, std::chrono::milliseconds wait)
    : perPeer_(perPeer), wait_(wait) {}

bool LinkPeerMemory::take(const QString& peer, int64_t bytes) {
    if (bytes <= 0) return true;
    std::unique_lock lock(mutex_);
    // A single step larger than the whole room is let through alone rather than never.
    const bool room = freed_.wait_for(lock, wait_, [&] {
        const int64_t now = held_.value(peer);
        return now == 0 || now + bytes <= perPeer_;
    });
    if (!room) return false;
    held_[peer] += bytes;
    return true;
}

void LinkPeerMemory::give(const QString& peer, int64_t bytes) {
    if (bytes <= 0) return;
    {
        std::lock_guard lock(mutex_);
        auto it = held_.find(peer);
        if (it == held_.end()) return;
        *it -= bytes;
        if (*it <= 0) held_.erase(it);
    }
    freed_.notify_all();
}

int64_t LinkPeerMemory::held(const QString& peer) const {
    std::lock_guard lock(mutex_);
    return held_.value(peer);
}

bool LinkPeerMemoryHold::take(int64_t bytes) {
    if (!memory_) return true;
    if (!memory_->take(peer_, bytes)) return false;
    held_ += bytes;
    return true;
}

void LinkPeerMemoryHold::release() {
    if (memory_ && held_ > 0) memory_->give(peer_, held_);
    held_ = 0;
}
