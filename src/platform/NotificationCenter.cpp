/*
 * Keeps observers as shared entries in a mutex-guarded list, in the order they were added. post
 * copies the matching entries under the lock and calls them outside it. A copy keeps its entry
 * alive during the call, and the active flag stops calls that have not started yet.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <atomic>

struct NotificationCenter::Entry {
    ObserverId id;
    QString name;
    Observer observer;
    std::atomic<bool> active{true};
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

// Ids start at 1 and only grow under the lock, so a removed id is never handed out again.
NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name, Observer observer) {
    std::lock_guard lock(mutex_);
    auto entry = std::make_shared<Entry>();
    entry->id = nextId_++;
    entry->name = name;
    entry->observer = std::move(observer);
    entries_.push_back(entry);
    return entry->id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e->id == id; });
    if (it == entries_.end()) return;
    (*it)->active.store(false);
    entries_.erase(it);
}

void NotificationCenter::post(const QString& name, const QVariant& payload) {
    // Copy the matching entries, then call them without the lock, so an observer may
    // add or remove observers (or post) without deadlocking.
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if (e->name == name) matching.push_back(e);
    }
    for (const auto& e : matching)
        if (e->active.load()) e->observer(payload);
}

bool NotificationCenter::hasObservers(const QString& name) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e->name == name; });
}
