// The main of every test executable: an application object first (widgets, offscreen),
// then GoogleTest. Data and configuration folders point at a temporary folder so tests
// never touch the user's own files.
#include "platform/Dispatch.h"
#include "support/BackgroundWork.h"
#include "support/TempEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QThreadPool>

namespace {

// A test that returns while its work still runs on the pool leaves that work reporting to
// objects that are gone, or waiting for a main loop nobody runs: it fails, by name, and its
// work is ended here so the next test starts clean. A task that has queued its finish step is
// still unwinding when the test sees that step: it is given a second, without the event loop.
class BackgroundWorkCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int waited = 0; Dispatch::pendingGlobalTasks() > 0 && waited < 1000; waited += 5)
            QThread::msleep(5);
        if (Dispatch::pendingGlobalTasks() == 0) return;
        const int left = Dispatch::pendingGlobalTasks();
        const bool ended = BackgroundWork::finish();
        ADD_FAILURE() << "The test returned while " << left << " task(s) of its background work still ran"
                      << (ended ? "" : ", and they did not end within a minute");
    }
};

}  // namespace

int main(int argc, char** argv) {
    TempEnvironment::installForProcess();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append(new BackgroundWorkCheck);
        status = RUN_ALL_TESTS();
        // As the program does at its quit: workers still waiting for the main thread are let
        // go, and the pool is empty before the application object goes.
        Dispatch::beginQuit();
        QThreadPool::globalInstance()->waitForDone();
    }
    return status;
}
