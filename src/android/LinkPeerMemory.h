#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// What the messages of one peer may make the program hold at once, over all its connections and
// servers: string bytes taken in while messages are read (and, over HTTP, request bodies), held
// until the message has been handled. Each message keeps its own limits; this bound stops many
// large messages in parallel (eight connections with 120 MiB each) from adding up. A read that
// finds no room waits for the peer's other messages to end, and fails after a while.
//
// Room is booked by each string and container as it is read, and by an HTTP request's bytes as
// they arrive; a booking larger than the whole room goes through alone. Any thread.
class LinkPeerMemory {
public:
    // One largest message and its handling, with room beside it for small calls.
    static constexpr int64_t kPerPeerBytes = int64_t(192) << 20;
    static constexpr std::chrono::seconds kWait{30};

    // The one account of the program: all servers share it.
    static LinkPeerMemory& shared();

    explicit LinkPeerMemory(int64_t perPeer = kPerPeerBytes, std::chrono::milliseconds wait = kWait);

    // Takes room for bytes of the peer; false when none came within the wait.
    bool take(const QString& peer, int64_t bytes);
    void give(const QString& peer, int64_t bytes);
    int64_t held(const QString& peer) const;

private:
    const int64_t perPeer_;
    const std::chrono::milliseconds wait_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    QHash<QString, int64_t> held_;
};

// Room taken for one message (or one HTTP request) of a peer, given back in one go.
class LinkPeerMemoryHold {
public:
    LinkPeerMemoryHold() = default;
    ~LinkPeerMemoryHold() { release(); }
    LinkPeerMemoryHold(const LinkPeerMemoryHold&) = delete;
    LinkPeerMemoryHold& operator=(const LinkPeerMemoryHold&) = delete;

    void attach(LinkPeerMemory* memory, const QString& peer) {
        release();
        memory_ = memory;
        peer_ = peer;
    }
    // False when the peer's room did not come in time (the message is not read on).
    bool take(int64_t bytes);
    void release();

private:
    LinkPeerMemory* memory_ = nullptr;
    QString peer_;
    int64_t held_ = 0;
};
