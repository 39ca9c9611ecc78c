/*
 * Runs the two Messenger reading tasks in three steps. The start step on the main thread sets the
 * loader text and the source. A worker then reads into the shared reader only when a reread is
 * forced or the reader does not already hold the wanted origin. A step queued back to the main
 * thread lists the conversations. The controller is copied as a QPointer into every closure, so a
 * step queued after the controller is gone does nothing. The origin string ("download", or
 * "archive:" plus the path) is set only after a successful read, and it alone decides whether a
 * later task may skip reading.
 */
#include "mainwindow/messengerReadingTasks.h"

#include "mainwindow/androidReadingTasks.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "messenger/MessengerMessageManager.h"
#include "messenger/MessengerWorkingDatabase.h"
#include "platform/Dispatch.h"

namespace {
// Cell handed to CleanupBeforeReadMessengerDB before an archive is unpacked.
constexpr quint64 kArchiveCell = 8;
// Source number used for the area's settings, the copy and display source, and the source buttons.
constexpr quint64 kMessenger = 3;
}  // namespace

messengerReadingTasks::messengerReadingTasks(mainwindowController* controller, androidReadingTasks* views)
    : controller_(controller), views_(views) {}

// Null when the controller is gone or its manager is not a MessengerMessageManager; both workers
// test for null before touching it, and the finish step then reports no data.
std::shared_ptr<MessengerMessageManager> messengerReadingTasks::reader() const {
    return controller_
               ? std::dynamic_pointer_cast<MessengerMessageManager>(controller_->myMessengerMessageManager())
               : nullptr;
}

// Must run before the worker is dispatched: the loader text and the current source are in place
// before any read starts.
void messengerReadingTasks::startCommon() {
    views_->showLoaderText(QStringLiteral("Reading Facebook Messenger Messages..."));
    if (auto* area = controller_->conversationArea()) area->applySourceSettings(kMessenger);
    // Set here rather than on the worker: the fields belong to the main thread.
    controller_->setCurrentMessageSourceCopy(kMessenger);
    controller_->setCurrentMessageSourceDisplay(kMessenger);
}

void messengerReadingTasks::DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) {
    startCommon();
    const std::shared_ptr<MessengerMessageManager> messenger = reader();
    const QString dataStore = controller_->dataStorePath();
    QPointer<mainwindowController> controller = controller_;
    // The reader, the path and the flag are captured by value, so the worker reads no fields of
    // the controller.
    Dispatch::global([this, messenger, dataStore, controller, forceReadDB] {
        // Example: the reader already loaded the download and forceReadDB is false, so the read is
        // skipped and the finish step lists what is held.
        const bool holdsDownload = messenger && messenger->DataLoadedNormalMessage() &&
                                   messenger->LoadedOrigin() == downloadOrigin();
        if (messenger && (forceReadDB || !holdsDownload)) {
            // The reader is reset first, so a failed read leaves it marked not loaded with an
            // empty origin, and the next task reads again.
            messenger->setDataLoadedNormalMessage(false);
            messenger->clear();
            messenger->setLoadedOrigin(QString());
            // Read into a copy of its own that becomes "fbm.db" only when whole: the program's
            // end stops the read at its next step, and what it leaves is never taken for an import.
            bool read = false;
            MessengerWorkingDatabase::importDownload(*messenger, dataStore, read);
            messenger->setDataLoadedNormalMessage(read);
            // The origin is set only on success; after a failed import no later task can mistake
            // the partial records for the download.
            if (read) messenger->setLoadedOrigin(downloadOrigin());
        }
        // Queued even when the read was skipped; dropped if the controller was destroyed in the
        // meantime.
        Dispatch::mainAsync([this, controller] {
            if (controller) DisplayIndex_Messenger_ThreadFinish();
        });
    });
}

void messengerReadingTasks::readArchiveCopy(MessengerMessageManager& reader, const QString& dataStore,
                                            const QString& workingFolder, const QString& archivePath) {
    reader.setDataLoadedNormalMessage(false);
    reader.clear();
    reader.setLoadedOrigin(QString());
    // The archive is read from "fbmt.db" in the data store, never from the download's "fbm.db".
    reader.setFMessageDBPath(dataStore + QStringLiteral("fbmt.db"));
    // Attachment paths are resolved while reading; the download's folders are put back after,
    // so that the download task never reads the archive's folders as the download.
    const QString plain = reader.FMessageBackupFolder();
    const QString encrypted = reader.FEncryptedMessageBackupFolder();
    reader.setFMessageBackupFolder(workingFolder + QStringLiteral("facebook/"));
    reader.setFEncryptedMessageBackupFolder(workingFolder + QStringLiteral("encrypted/"));
    const bool read = reader.ReadMorvaxBackup(2, 50);
    // Restored whatever ReadMorvaxBackup returned, so a failed archive read still leaves the
    // download's folders in place.
    reader.setFMessageBackupFolder(plain);
    reader.setFEncryptedMessageBackupFolder(encrypted);
    reader.setDataLoadedNormalMessage(read);
    if (read) reader.setLoadedOrigin(archiveOrigin(archivePath));
}

void messengerReadingTasks::DisplayIndex_MessengerFromPKRV_ThreadStart(const QString& path, bool,
                                                                       bool forceReadDB) {
    startCommon();
    const std::shared_ptr<MessengerMessageManager> messenger = reader();
    const QString dataStore = controller_->dataStorePath();
    const QString workingFolder = controller_->archiveDataDir();
    QPointer<mainwindowController> controller = controller_;
    Dispatch::global([=, this] {
        const bool holdsArchive = messenger && messenger->DataLoadedNormalMessage() &&
                                  messenger->LoadedOrigin() == archiveOrigin(path);
        if (messenger && (forceReadDB || !holdsArchive)) {
            // Only the archive's copies go, never the Messenger download's "fbm.db".
            if (controller) controller->CleanupBeforeReadMessengerDB(kArchiveCell);
            const androidReadingTasks::ArchiveUnpacker& unpack = views_->archiveUnpacker();
            // An empty unpacker counts as a failure, the same as an unpack that returns false.
            if (!unpack || !unpack(path, 1, 50, nullptr)) {
                messenger->setDataLoadedNormalMessage(false);
                // On failure the end message is shown and the finish step runs with no loaded
                // data.
                Dispatch::mainAsync([this, controller] {
                    if (!controller) return;
                    views_->showEndMessage();
                    DisplayIndex_Messenger_ThreadFinish();
                });
                // Returns so that the regular finish step below is not queued a second time.
                return;
            }
            readArchiveCopy(*messenger, dataStore, workingFolder, path);
        }
        Dispatch::mainAsync([this, controller] {
            if (controller) DisplayIndex_Messenger_ThreadFinish();
        });
    });
}

bool messengerReadingTasks::DisplayIndex_Messenger_ThreadFinish() {
    views_->showSourceButtons(kMessenger);
    views_->showLoaderText(QStringLiteral("Display Messages..."));
    const std::shared_ptr<MessengerMessageManager> messenger = reader();
    // Passes whether the reader holds loaded records, together with a callback that fills the
    // Messenger conversation list; the result of finishWithList is returned as it comes.
    return views_->finishWithList(messenger && messenger->DataLoadedNormalMessage(), [this] {
        return controller_->myMainwindowView()->ShowIndexPanel_Messenger();
    });
}
