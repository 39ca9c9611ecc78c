#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(NotificationCenter, ObserversRunOnThePostingThreadInOrder) {
    NotificationCenter center;
    std::vector<QString> seen;
    std::thread::id observedOn;
    center.addObserver(QStringLiteral("a"), [&](const QVariant& v) {
        seen.push_back(QStringLiteral("1:") + v.toString());
        observedOn = std::this_thread::get_id();
    });
    center.addObserver(QStringLiteral("a"), [&](const QVariant& v) { seen.push_back(QStringLiteral("2:") + v.toString()); });
    center.addObserver(QStringLiteral("b"), [&](const QVariant&) { seen.push_back(QStringLiteral("b")); });

    std::thread poster([&] { center.post(QStringLiteral("a"), QStringLiteral("x")); });
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("1:x"), QStringLiteral("2:x")}));
    EXPECT_EQ(observedOn, posterId);
}

TEST(NotificationCenter, RemovedObserverIsNotCalledAndMayRemoveItself) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::ObserverId id = 0;
    id = center.addObserver(QStringLiteral("n"), [&](const QVariant&) {
        ++calls;
        center.removeObserver(id);
    });
    center.post(QStringLiteral("n"));
    center.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(center.hasObservers(QStringLiteral("n")));
}

TEST(NotificationCenter, ObservingStopsWhileAnotherThreadPosts) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};
    const auto id = center.addObserver(QStringLiteral("row"), [&](const QVariant&) {
        ++calls;
        if (removed) ++callsAfterRemoval;
    });
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop) center.post(QStringLiteral("row"), 1);
    });
    while (calls < 100) std::this_thread::yield();
    center.removeObserver(id);
    // A call already under way may finish; give it a moment, then no call may begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    removed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    poster.join();
    EXPECT_EQ(callsAfterRemoval, 0);
}
