#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Process-wide notifications by name. Observers run synchronously on the posting
// thread, in the order they were added. An observer may be removed at any time, also
// while another thread is posting: once removeObserver returns, no new call of it
// starts (a call already under way on another thread runs to its end).
class NotificationCenter {
public:
    using Observer = std::function<void(const QVariant& payload)>;
    using ObserverId = std::uint64_t;

    static NotificationCenter& defaultCenter();

    ObserverId addObserver(const QString& name, Observer observer);
    void removeObserver(ObserverId id);
    void post(const QString& name, const QVariant& payload = {});

    bool hasObservers(const QString& name) const;

private:
    struct Entry;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    ObserverId nextId_ = 1;
};
