#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class MessengerMessageManager;
class androidReadingTasks;
class mainwindowController;

// The reading tasks of Messenger (source 3): the imported download, read into the working
// database "fbm.db" made from the bundle's template, and an opened archive, whose "fbmt.db"
// is read back. A start step on the main thread, the reading on a worker, and a finish step
// queued back that lists the conversations or shows "No Message" and releases the UI lock.
//
// The reader keeps its records across the resets of the other readers, and it serves both
// the download and archives: a task skips reading only when the reader holds what it would
// read (LoadedOrigin), never another source's records. Main thread only.
class messengerReadingTasks {
public:
    // views: the shared loader, source-button and finish steps.
    messengerReadingTasks(mainwindowController* controller, androidReadingTasks* views);

    void DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB);
    void DisplayIndex_MessengerFromPKRV_ThreadStart(const QString& path, bool forceUnzip, bool forceReadDB);
    // True when a non-empty conversation list is shown.
    bool DisplayIndex_Messenger_ThreadFinish();

    // Worker: the archive's unpacked "fbmt.db" read back with the archive's folders, section 2
    // with 50 %. The download's folders are kept for the download task.
    static void readArchiveCopy(MessengerMessageManager& reader, const QString& dataStore,
                                const QString& workingFolder, const QString& archivePath);
    static QString archiveOrigin(const QString& path) { return QStringLiteral("archive:") + path; }
    static QString downloadOrigin() { return QStringLiteral("download"); }

private:
    std::shared_ptr<MessengerMessageManager> reader() const;
    void startCommon();

    QPointer<mainwindowController> controller_;
    androidReadingTasks* views_;
};
