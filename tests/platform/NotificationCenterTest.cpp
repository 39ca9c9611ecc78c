/*
 * Tests a registry of observers keyed by name. An observer added for a name runs when that name is
 * posted, synchronously on the posting thread and in the order it was added, and observers of
 * other names stay silent. Removal is checked from inside the observer's own call, and while
 * another thread keeps posting.
 */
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

    // Posting from a separate thread lets the test compare the id recorded inside the observer
    // with the poster's id. Observer "b" must stay silent because only "a" is posted.
    std::thread poster([&] { center.post(QStringLiteral("a"), QStringLiteral("x")); });
    // The id is read before join because a joined std::thread reports a default id.
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("1:x"), QStringLiteral("2:x")}));
    EXPECT_EQ(observedOn, posterId);
}

TEST(NotificationCenter, RemovedObserverIsNotCalledAndMayRemoveItself) {
    NotificationCenter center;
    int calls = 0;
    // The lambda captures id by reference, so it sees the value addObserver returns. Both posts
    // happen after that assignment.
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
    std::atomic<long> postsDone{0};
    std::thread poster([&] {
        while (!stop) {
            center.post(QStringLiteral("row"), 1);
            ++postsDone;
        }
    });
    while (calls < 100) std::this_thread::yield();
    center.removeObserver(id);
    // A call already under way may finish. Once a post that began after the removal has
    // ended, every post that was under way has ended too (one poster), so no call may begin.
    const long atRemoval = postsDone;
    while (postsDone < atRemoval + 2) std::this_thread::yield();
    removed = true;
    const long atCheck = postsDone;
    while (postsDone < atCheck + 100) std::this_thread::yield();
    stop = true;
    poster.join();
    EXPECT_EQ(callsAfterRemoval, 0);
}
