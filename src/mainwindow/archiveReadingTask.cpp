/*
 * Opens an archive wholly on a worker: it checks the file, removes every source's archive copies,
 * unpacks, then reads the device description on the main thread to learn which sources the archive
 * holds. Only the first source found, in the order iOS messages, Android messages, Android
 * WhatsApp or Business, Messenger, is read, and the matching finish step of the iOS, Android or
 * Messenger task object is queued to the main thread. Main-thread work goes through mainSync, and
 * the controller's QPointer is tested again after such steps.
 */
#include "mainwindow/archiveReadingTask.h"

#include "android/AndroidMessageManager.h"
#include "mainwindow/androidReadingTasks.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/iOSReadingTasks.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/messengerReadingTasks.h"
#include "messenger/MessengerMessageManager.h"
#include "output/PkrvArchiveCheck.h"
#include "panels/historyModelMorvax.h"
#include "platform/Dispatch.h"

#include <QFileInfo>

#include <array>
#include <functional>

namespace {
constexpr quint64 kMainLoader = 1;
}  // namespace

archiveReadingTask::archiveReadingTask(mainwindowController* controller, androidReadingTasks* android,
                                       messengerReadingTasks* messenger, iOSReadingTasks* iOS)
    : controller_(controller), android_(android), messenger_(messenger), iOS_(iOS) {}

// forceUnzip is ignored; the whole run, the archive check included, happens off the main thread.
void archiveReadingTask::DisplayIndex_Auto_FromPKRV_ThreadStart(const QString& path, bool, bool forceReadDB) {
    Dispatch::global([this, path, forceReadDB, controller = controller_] {
        if (controller) run(path, forceReadDB);
    });
}

void archiveReadingTask::run(const QString& path, bool forceReadDB) {
    QPointer<mainwindowController> controller = controller_;
    // Runs a step on the main thread and waits for it, skipping it once the controller is gone;
    // the wait is what lets the steps capture locals by reference.
    auto onMain = [controller](const std::function<void()>& step) {
        Dispatch::mainSync([&] {
            if (controller) step();
        });
    };
    onMain([this] { android_->showLoaderText(QStringLiteral("Reading Messages..."), true); });
    // The window may have closed while the worker waited.
    if (!controller) return;
    // A file that is no readable archive ends with what is wrong with it, before anything of
    // the archive opened earlier is removed.
    auto failWith = [controller, path](const QString& text) {
        Dispatch::mainAsync([controller, path, text] {
            if (controller) controller->archiveOpenFailed(path, text);
        });
    };
    auto fail = [&failWith, path](PkrvArchiveCheck::Problem problem) {
        failWith(PkrvArchiveCheck::describe(problem, path));
    };
    if (const PkrvArchiveCheck::Problem problem = PkrvArchiveCheck::check(path);
        problem != PkrvArchiveCheck::Problem::None) {
        fail(problem);
        return;
    }
    // An archive's working copies are the only ones this task may remove: the selected row
    // can be another source's (the phone's transferred databases, a Messenger download).
    const quint64 cellType = HistoryCellType::MorvaxFile;
    // MorvaxFile limits every cleanup to the archive's copies; each WhatsApp cleanup is called for
    // both of its sources.
    controller->CleanupBeforeReadiOSSMSDB(cellType);
    controller->CleanupBeforeReadiOSWhatsappWABusinessDB(1, cellType);
    controller->CleanupBeforeReadiOSWhatsappWABusinessDB(2, cellType);
    controller->CleanupBeforeReadAndroidSMSDB(cellType);
    controller->CleanupBeforeReadAndroidWhatsappWABusinessDB(5, cellType);
    controller->CleanupBeforeReadAndroidWhatsappWABusinessDB(6, cellType);
    controller->CleanupBeforeReadMessengerDB(cellType);

    const androidReadingTasks::ArchiveUnpacker& unpack = android_->archiveUnpacker();
    QString why;
    // Unpacks in section 1 at 50; on failure nothing has been read, and the report reaches the
    // controller asynchronously.
    if (!unpack || !unpack(path, 1, 50, &why)) {
        // The unpacking's own reason where it gives one (a place in the data folder that is
        // taken, a budget), so the user learns what to mend.
        if (why.isEmpty())
            fail(PkrvArchiveCheck::Problem::NotUnpacked);
        else
            failWith(QStringLiteral("The archive \u201c%1\u201d could not be unpacked. %2")
                         .arg(QFileInfo(path).fileName(), why));
        return;
    }
    // Zeroed so that no source counts as present unless the main-thread step filled them.
    std::array<bool, 7> flags{};
    onMain([&] {
        controller->myHistoryModelMorvax()->readDeviceInfo();
        flags = controller->setupiPhoneStyleCheckBoxSource();
    });
    if (!controller) return;
    const QString dataStore = controller->dataStorePath();
    const QString workingFolder = controller->archiveDataDir();
    // Sets the source as both copy and display source and applies its settings before the read, so
    // the finish step finds them set.
    auto selectSource = [&](quint64 source) {
        onMain([&] {
            controller->setCurrentMessageSourceCopy(source);
            controller->setCurrentMessageSourceDisplay(source);
            if (auto* area = controller->conversationArea()) area->applySourceSettings(source);
        });
    };

    // Only the first flag set is read. Example: an archive with flags 3 and 4 set opens as Android
    // messages (source 4), and its WhatsApp store is not read.
    if (flags[0]) {
        selectSource(0);
        iOS_->readiOSMessagesArchive(forceReadDB);
        Dispatch::mainAsync([this, controller] {
            if (controller) iOS_->DisplayIndex_iOS_SMS_ThreadFinish();
        });
    } else if (flags[3]) {
        selectSource(4);
        if (auto reader =
                std::dynamic_pointer_cast<AndroidMessageManager>(controller->mySMSAndroidMessageManager())) {
            reader->clear();
            reader->readSettingsaDevice();
            reader->setFMessageDBPath(dataStore + QStringLiteral("amessaget.db"));
            reader->setFAddressBookDBPath(dataStore + QStringLiteral("acontactt.db"));
            // The same copies and section as the Android archive task's read, without its unpack,
            // which already happened above.
            reader->setDataLoadedNormalMessage(reader->readSMSDB(4, 50, kMainLoader));
        }
        Dispatch::mainAsync([this, controller] {
            if (controller) android_->DisplayIndex_Android_SMS_ThreadFinish();
        });
    } else if (flags[4] || flags[5]) {
        // flags[4] gives WhatsApp (5), otherwise flags[5] gives WhatsApp Business (6).
        const quint64 source = flags[4] ? 5 : 6;
        selectSource(source);
        const mainwindowController::ReaderPtr whatsApp = controller->getCurrentWhatsAppManager(source);
        auto contacts =
            std::dynamic_pointer_cast<AndroidMessageManager>(controller->mySMSAndroidMessageManager());
        // useNamed is false, so the store is chosen from the folder alone; contacts report in
        // section 2 at 30, messages in section 3 at 20.
        const QString note = androidReadingTasks::readWhatsApp(
            *whatsApp, contacts.get(), dataStore, cellType,
            workingFolder + androidReadingTasks::whatsAppFolderName(source), 2, 30, 3, 20, false);
        Dispatch::mainAsync([this, controller, source, note] {
            if (controller) android_->DisplayIndex_Android_WhatsappWABusiness_ThreadFinish(source, note);
        });
    } else if (flags[6]) {
        selectSource(3);
        auto reader =
            std::dynamic_pointer_cast<MessengerMessageManager>(controller->myMessengerMessageManager());
        // A reader already holding this same archive is reused unless forceReadDB is set; data
        // from another origin is read again.
        const bool holds = reader && reader->DataLoadedNormalMessage() &&
                           reader->LoadedOrigin() == messengerReadingTasks::archiveOrigin(path);
        if (reader && (forceReadDB || !holds))
            messengerReadingTasks::readArchiveCopy(*reader, dataStore, workingFolder, path);
        Dispatch::mainAsync([this, controller] {
            if (controller) messenger_->DisplayIndex_Messenger_ThreadFinish();
        });
    } else {
        // The description names no source this program reads: nothing to finish but the lock.
        Dispatch::mainAsync([this, controller] {
            if (!controller) return;
            android_->showEndMessage();
            controller->setDontClick(false);
        });
    }
}
