#pragma once

#include <QDBusUnixFileDescriptor>

#include <mutex>

// Keeps the computer from idle sleep while a device backup runs: systemd-logind's "idle"
// inhibitor lock, held as the file descriptor logind hands out and released by closing it.
// Where no system bus or no logind answers (containers, CI) it does nothing. Any thread.
class logindIdleInhibitor {
public:
    logindIdleInhibitor() = default;
    ~logindIdleInhibitor() { release(); }

    // True when logind gave a lock; a lock held before is let go first.
    bool take(const QString& why);
    void release();
    bool isHeld() const;

private:
    mutable std::mutex mutex_;
    QDBusUnixFileDescriptor lock_;
};
