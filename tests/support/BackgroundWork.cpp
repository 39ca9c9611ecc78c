#include "support/BackgroundWork.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace BackgroundWork {

bool finish(std::chrono::milliseconds bound) {
    QElapsedTimer clock;
    clock.start();
    while (Dispatch::pendingGlobalTasks() > 0) {
        if (clock.elapsed() > bound.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // A task queues its finish step before it ends: run what is queued now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

}  // namespace BackgroundWork
