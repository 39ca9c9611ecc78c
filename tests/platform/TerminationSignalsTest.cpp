#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <vector>

// Each of the three signals ends the event loop through the main thread, not the process: the
// test process lives on to see the loop return with the status the handler gave.
TEST(TerminationSignals, EachSignalEndsTheEventLoopThroughTheMainThread) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::vector<int> heard;
        {
            const TerminationSignals endOnSignal([&](int number) {
                heard.push_back(number);
                QCoreApplication::exit(0);
            });
            ASSERT_TRUE(endOnSignal.installed());
            // Raised before the loop runs: it waits for the loop rather than being lost.
            ASSERT_EQ(std::raise(signal), 0);
            // A loop the signal does not end fails the test instead of hanging it.
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(7); });
            limit.start(30000);
            EXPECT_EQ(QCoreApplication::exec(), 0);
        }
        EXPECT_EQ(heard, std::vector<int>{signal}) << signal;
    }
}

// Once the object goes, the handling that stood before it is back.
TEST(TerminationSignals, TheFormerHandlingIsPutBack) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction former {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &former), 0);
    { const TerminationSignals endOnSignal([](int) {}); }
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &former, nullptr);
}
