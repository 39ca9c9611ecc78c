#pragma once

#include <QPointer>
#include <QString>

class androidReadingTasks;
class iOSReadingTasks;
class mainwindowController;
class messengerReadingTasks;

// Opening one of the program's own archives: the working copies of every earlier archive
// removed, the archive unpacked into the data folder, its device description read, and the
// source it names read with the matching reader, ending in that source's finish step, which
// releases the UI lock the caller took. A description naming no source this program reads
// ends with "No Message" and the lock released. Main thread only; the work runs on a worker.
class archiveReadingTask {
public:
    archiveReadingTask(mainwindowController* controller, androidReadingTasks* android,
                       messengerReadingTasks* messenger, iOSReadingTasks* iOS);

    void DisplayIndex_Auto_FromPKRV_ThreadStart(const QString& path, bool forceUnzip, bool forceReadDB);

private:
    void run(const QString& path, bool forceReadDB);

    QPointer<mainwindowController> controller_;
    androidReadingTasks* android_;
    messengerReadingTasks* messenger_;
    iOSReadingTasks* iOS_;
};
