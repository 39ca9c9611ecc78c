/*
 * Runs the iPhone reading tasks for iOS Messages (source 0) and for WhatsApp or WhatsApp Business
 * (sources 1 and 2). Each start method points a reader at the right database copies and then reads
 * them inside a Dispatch::global block. A finish method, queued back with Dispatch::mainAsync,
 * hands the reader's loaded flag to views_->finishWithList. The worker blocks copy the controller
 * into a QPointer and stop as soon as it is gone. The file-relay read is the exception: it reads
 * and finishes on the calling thread. Every read reports to ProgressRouter under kMainLoader, in
 * sections whose percentages add up to 100.
 */
#include "mainwindow/iOSReadingTasks.h"

#include "iphone/historyModeliTunesProtocol.h"
#include "iphone/iOSWhatsAppReadingProtocol.h"
#include "mainwindow/androidReadingTasks.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "model/ProgressRouter.h"
#include "model/commonController.h"
#include "panels/historyModelMorvax.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// The notify type passed with every progress section here, so all of a task's sections drive the
// same loader.
constexpr quint64 kMainLoader = 1;

// The controller's deleted-message setting; when the variable is unset the default true applies,
// which forces read mode 0.
bool readDeletedMessagesSetting() {
    return commonController::sharedInstance()
        .getVar(QStringLiteral("NSNumber_READ_DELETEDMESSAGE"), true)
        .toBool();
}

// Source 1 gets the WhatsApp text; any other source gets the Business text.
QString whatsAppLoaderText(quint64 source) {
    return source == 1 ? QStringLiteral("Reading WhatsApp Messages...")
                       : QStringLiteral("Reading WhatsApp Business Messages...");
}

// Returns the first candidate that is a regular file, or an empty string if none is. The name is
// appended directly, so folder must end with a separator; every caller here passes one ending in
// "/".
QString firstExisting(const QString& folder, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString path = folder + QLatin1String(name);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

}  // namespace

iOSReadingTasks::iOSReadingTasks(mainwindowController* controller, androidReadingTasks* views)
    : controller_(controller), views_(views) {}

// Example: sectionPercentFinished 20 gives m 80, so the extraction share is llround(24)=24, the
// address book llround(4.8)=5 and the images llround(1.6)=2. The messages get the rest,
// 80-24-5-2=49, which keeps the sum at exactly 80. Any value of 100 or more gives m 0 and four
// zero shares.
std::array<quint64, 4> iOSReadingTasks::backupShares(quint64 sectionPercentFinished) {
    const double m = double(100 - std::min<quint64>(sectionPercentFinished, 100));
    // llround rounds half away from zero.
    const quint64 extraction = quint64(std::llround(0.3 * m));
    const quint64 addressBook = quint64(std::llround(0.06 * m));
    const quint64 images = quint64(std::llround(0.02 * m));
    const quint64 rest = quint64(m) - extraction - addressBook - images;
    return {extraction, addressBook, images, rest};
}

// Deleted messages need the full read, so the setting wins over the version. Example: setting off
// and iOS 12 gives 1; setting off with the version unknown gives 0.
quint64 iOSReadingTasks::readMode(bool readDeletedMessages, bool versionKnown, qint64 iOSVersionMajor) {
    if (readDeletedMessages) return 0;
    return versionKnown && iOSVersionMajor >= 11 ? 1 : 0;
}

QString iOSReadingTasks::endToEndNote() {
    // The first two arguments join into one line; the five steps follow after a blank line, with
    // each line ended by CRLF.
    return QStringLiteral("%1%2\r\n\r\n%3\r\n%4\r\n%5\r\n%6\r\n%7")
        .arg(QStringLiteral("WhatsApp Message"),
             QStringLiteral(
                 " can only be transferred if the 'End-to-end Encrypted Backup' option is turned off on "
                 "iPhone:"),
             QStringLiteral("        1. Go to Settings > Chats > Chat Backup on iPhone WhatsApp App"),
             QStringLiteral("        2. Tap 'End-to-end encrypted backup'"),
             QStringLiteral("        3. Tap Turn off, then enter your password or 64-digit encryption key"),
             QStringLiteral("        4. Tap Turn off again to confirm"),
             QStringLiteral("        5. Replug iPhone to load messages again"));
}

// ---- iOS Messages ------------------------------------------------------------------------------

void iOSReadingTasks::DisplayIndex_iOS_SMSFromFileReplay() {
    // Runs entirely on the calling thread. The loaded flags are reset first so that the finish
    // step reflects only this read.
    controller_->ResetDataLoaded();
    views_->showLoaderText(QStringLiteral("Reading Messages..."));
    if (auto* area = controller_->conversationArea()) area->applySourceSettings(0);
    const mainwindowController::ReaderPtr reader = controller_->mySMSiOSMessageManager();
    const QDir data(controller_->dataStorePath());
    reader->clear();
    reader->readSettingsiDevice();
    reader->setFMessageDBPath(data.filePath(QStringLiteral("sms.db")));
    reader->setFAddressBookDBPath(data.filePath(QStringLiteral("AddressBook.sqlitedb")));
    reader->setFAddressBookImagesDBPath(data.filePath(QStringLiteral("AddressBookImages.sqlitedb")));
    // Sections 1 to 3 take 50, 6 and 44 percent, which adds up to the whole bar.
    reader->readAddressBook(1, 50, kMainLoader);
    reader->readAddressBookImages(2, 6, kMainLoader);
    // The file-relay copy is always read in mode 0, whatever the iOS version or the setting.
    reader->setMessageReadModeVersion(0);
    reader->setDataLoadedNormalMessage(reader->readSMSDB_mrmv1(3, 44, kMainLoader));
    // Called directly rather than queued, because no worker was started.
    DisplayIndex_iOS_SMS_ThreadFinish();
}

void iOSReadingTasks::DisplayIndex_iOS_SMSFromBackup_ThreadStart(const iTunesBackupInfoPtr& backupInfo,
                                                                 quint64 panelType, bool forceReadDB,
                                                                 quint64 sectionIndexFinished,
                                                                 quint64 sectionPercentFinished) {
    // A new loader is shown only when this is the first step. A later step (a nonzero
    // sectionIndexFinished) keeps the loader of the step before it.
    if (sectionIndexFinished == 0) views_->showLoaderText(QStringLiteral("Reading Messages..."), true);
    if (auto* area = controller_->conversationArea()) area->applySourceSettings(0);
    const mainwindowController::ReaderPtr reader = controller_->mySMSiOSMessageManager();
    const QDir data(controller_->dataStorePath());
    // The controller goes through a QPointer and the backup model is copied into the block, so a
    // later setBackupModel does not change a read already in flight.
    QPointer<mainwindowController> controller = controller_;
    historyModeliTunesProtocol* model = backupModel_;
    Dispatch::global([=, this] {
        if (!controller) return;
        // An already loaded reader is not read again unless forced, but the finish step below is
        // still queued either way.
        if (forceReadDB || !reader->DataLoadedNormalMessage()) {
            controller->CleanupBeforeReadiOSSMSDB(panelType);
            // The four shares take sections f+1 to f+4. With the earlier steps they fill the bar
            // to 100.
            const std::array<quint64, 4> shares = backupShares(sectionPercentFinished);
            const quint64 f = sectionIndexFinished;
            bool extracted = false;
            if (model && backupInfo) {
                model->readiTunesBackupManifestFile(backupInfo);
                model->extractFileSetting(backupInfo);
                extracted = model->extractFileSMS(backupInfo, f + 1, shares[0], kMainLoader);
            }
            // A missing model or backup, or a failed extraction, leaves the reader unloaded. The
            // end message is shown before the list is finished.
            if (!extracted) {
                reader->setDataLoadedNormalMessage(false);
                Dispatch::mainAsync([this, controller] {
                    if (!controller) return;
                    views_->showEndMessage();
                    DisplayIndex_iOS_SMS_ThreadFinish();
                });
                return;
            }
            // The names are the working copies for this panel type, in the order messages, address
            // book, images.
            const QStringList names = mainwindowController::iOSMessagesWorkingCopies(panelType);
            reader->clear();
            reader->readSettingsiDevice();
            reader->setFMessageDBPath(data.filePath(names[0]));
            reader->setFAddressBookDBPath(data.filePath(names[1]));
            reader->setFAddressBookImagesDBPath(data.filePath(names[2]));
            reader->readAddressBook(f + 2, shares[1], kMainLoader);
            reader->readAddressBookImages(f + 3, shares[2], kMainLoader);
            qint64 major = 0;
            qint64 minor = 0;
            // model is not null here, because extracted can only be true when a model was present.
            const bool known = model->GetiOSVersion(backupInfo, &major, &minor);
            const quint64 mode = readMode(readDeletedMessagesSetting(), known, major);
            reader->setMessageReadModeVersion(mode);
            // Mode 1 reads the conversation index first; mode 0 reads every message at once.
            reader->setDataLoadedNormalMessage(
                mode == 0 ? reader->readSMSDB_mrmv1(f + 4, shares[3], kMainLoader)
                          : reader->readSMSDB_mrmv2_Index(f + 4, shares[3], kMainLoader));
        }
        Dispatch::mainAsync([this, controller] {
            if (controller) DisplayIndex_iOS_SMS_ThreadFinish();
        });
    });
}

// Reads only with the controller alive and, unless forced, with the reader not yet loaded.
// Sections 2 to 4 follow the unpack step's section 1 (50 percent).
void iOSReadingTasks::readiOSMessagesArchive(bool forceReadDB) {
    QPointer<mainwindowController> controller = controller_;
    if (!controller) return;
    const mainwindowController::ReaderPtr reader = controller->mySMSiOSMessageManager();
    if (!forceReadDB && reader->DataLoadedNormalMessage()) return;
    const QDir data(controller->dataStorePath());
    reader->clear();
    reader->readSettingsiDevice();
    reader->setFMessageDBPath(data.filePath(QStringLiteral("sh.bws")));
    reader->setFAddressBookDBPath(data.filePath(QStringLiteral("ah.bws")));
    reader->setFAddressBookImagesDBPath(data.filePath(QStringLiteral("ih.bws")));
    reader->readAddressBook(2, 6, kMainLoader);
    reader->readAddressBookImages(3, 2, kMainLoader);
    qint64 major = 0;
    qint64 minor = 0;
    bool known = false;
    // The version comes from the archive model on the main thread. The by-reference capture of the
    // locals relies on mainSync running the block before it returns.
    Dispatch::mainSync([&] {
        if (controller) known = controller->myHistoryModelMorvax()->GetiOSVersion(major, minor);
    });
    const quint64 mode = readMode(readDeletedMessagesSetting(), known, major);
    reader->setMessageReadModeVersion(mode);
    reader->setDataLoadedNormalMessage(mode == 0 ? reader->readSMSDB_mrmv1(4, 42, kMainLoader)
                                                 : reader->readSMSDB_mrmv2_Index(4, 42, kMainLoader));
}

void iOSReadingTasks::DisplayIndex_iOS_SMSFromPKRV_ThreadStart(const QString& path, bool, bool forceReadDB) {
    views_->showLoaderText(QStringLiteral("Reading Messages..."), true);
    const androidReadingTasks::ArchiveUnpacker unpack = views_->archiveUnpacker();
    QPointer<mainwindowController> controller = controller_;
    // Only the archive's working copies, whichever history row is selected.
    const quint64 cellType = HistoryCellType::MorvaxFile;
    // The MorvaxFile cell type is fixed before the block, so the cleanup always targets the
    // archive's working copies.
    Dispatch::global([this, controller, unpack, path, forceReadDB, cellType] {
        if (!controller) return;
        if (forceReadDB || !controller->mySMSiOSMessageManager()->DataLoadedNormalMessage()) {
            controller->CleanupBeforeReadiOSSMSDB(cellType);
            // The unpacker fills section 1 with 50 percent. A missing unpacker counts as a failed
            // unpack and leads to the end message.
            if (!unpack || !unpack(path, 1, 50, nullptr)) {
                controller->mySMSiOSMessageManager()->setDataLoadedNormalMessage(false);
                Dispatch::mainAsync([this, controller] {
                    if (!controller) return;
                    views_->showEndMessage();
                    DisplayIndex_iOS_SMS_ThreadFinish();
                });
                return;
            }
            // The device info must be read before readiOSMessagesArchive asks the archive model
            // for the iOS version.
            Dispatch::mainSync([controller] {
                if (!controller) return;
                controller->myHistoryModelMorvax()->readDeviceInfo();
                if (auto* area = controller->conversationArea()) area->applySourceSettings(0);
            });
            // Forced, because the loaded check was already made above and the cleanup has just
            // run.
            readiOSMessagesArchive(true);
        }
        Dispatch::mainAsync([this, controller] {
            if (controller) DisplayIndex_iOS_SMS_ThreadFinish();
        });
    });
}

// A nonzero CurrentDBTypeMainDisplay means the deleted-message view, which chooses the deleted
// wording of the end text.
bool iOSReadingTasks::DisplayIndex_iOS_SMS_ThreadFinish() {
    views_->showSourceButtons(0);
    views_->showLoaderText(QStringLiteral("Display Messages..."));
    const mainwindowController::ReaderPtr reader = controller_->mySMSiOSMessageManager();
    const QString endText = controller_->CurrentDBTypeMainDisplay() != 0
                                ? QStringLiteral("No Deleted Message")
                                : QStringLiteral("No Message");
    // finishWithList gets the loaded flag, a callback that shows the index panel, and the end
    // text; its return value is passed straight back.
    return views_->finishWithList(
        reader->DataLoadedNormalMessage(),
        [this] { return controller_->myMainwindowView()->ShowIndexPanel_iOS_SMS(); }, endText);
}

// ---- iOS WhatsApp ------------------------------------------------------------------------------

void iOSReadingTasks::readWhatsApp(quint64 source, const QString& folder, quint64 contactSection,
                                   quint64 contactPercent, quint64 messageSection, quint64 messagePercent,
                                   bool fromBackup, bool fillEmptyContacts) {
    QPointer<mainwindowController> controller = controller_;
    if (!controller) return;
    const mainwindowController::ReaderPtr reader = controller->getCurrentWhatsAppManager(source);
    // The flag is cleared first, so every early return below leaves the reader unloaded.
    reader->setDataLoadedNormalMessage(false);
    reader->clear();
    // A reader without the iPhone WhatsApp protocol stops here, after being cleared.
    auto* whatsApp = dynamic_cast<iOSWhatsAppReadingProtocol*>(reader.get());
    if (!whatsApp) return;
    // ContactsV2 takes precedence. The older Contacts.sqlite is looked for in the folder and then
    // under Documents/.
    if (const QString v2 = firstExisting(folder, {"ContactsV2.sqlite"}); !v2.isEmpty()) {
        reader->setFAddressBookDBPath(v2);
        whatsApp->readAddressBookV2(contactSection, contactPercent, kMainLoader);
    } else if (const QString v1 = firstExisting(folder, {"Contacts.sqlite", "Documents/Contacts.sqlite"});
               !v1.isEmpty()) {
        reader->setFAddressBookDBPath(v1);
        reader->readAddressBook(contactSection, contactPercent, kMainLoader);
    } else if (fillEmptyContacts) {
        // No contacts: their section is complete at once.
        ProgressRouter::sharedInstance().setupProgressSection(contactSection, contactPercent, 1.0,
                                                              kMainLoader);
        // A section set up with a total of 1.0 and raised by 1.0 advances the bar by the whole of
        // contactPercent.
        ProgressRouter::sharedInstance().setProgressInc(contactSection, 1.0, kMainLoader);
    }
    whatsApp->readSettingsiDevice(folder);
    const QString messages = firstExisting(folder, {"ChatStorage.sqlite", "Documents/ChatStorage.sqlite"});
    // Without a message store the reader stays unloaded, but its settings have already been read.
    if (messages.isEmpty()) return;
    reader->setFMessageDBPath(messages);
    reader->setDataLoadedNormalMessage(
        whatsApp->readSMSDBiOS(messageSection, messagePercent, kMainLoader, fromBackup));
}

bool iOSReadingTasks::DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(
    quint64 source, const iTunesBackupInfoPtr& backupInfo, quint64 panelType, bool forceReadDB) {
    // 2: locked, its password not given in this run.
    if (backupInfo && backupInfo->isEncrypted() == 2) return false;
    // A box set through setIgnoreAllMMSBox replaces the controller's ignoreMMSChecked.
    const bool dontLoadMMS = ignoreAllMMS_ ? ignoreAllMMS_() : controller_->ignoreMMSChecked();
    views_->showLoaderText(whatsAppLoaderText(source), true);
    const mainwindowController::ReaderPtr reader = controller_->getCurrentWhatsAppManager(source);
    if (auto* area = controller_->conversationArea()) area->applySourceSettings(source);
    // Source 1 reads from whatsapp/ and any other source from wabusiness/, both under the device
    // data folder.
    const QString folder = controller_->getDeviceTypeDataDir(false) +
                           (source == 1 ? QStringLiteral("whatsapp/") : QStringLiteral("wabusiness/"));
    QPointer<mainwindowController> controller = controller_;
    historyModeliTunesProtocol* model = backupModel_;
    Dispatch::global([=, this] {
        if (!controller) return;
        if (forceReadDB || !reader->DataLoadedNormalMessage()) {
            controller->CleanupBeforeReadiOSWhatsappWABusinessDB(source, panelType);
            // Extraction takes section 1 (40 percent), contacts section 2 (20) and messages
            // section 3 (40). A missing model or backup counts as a failed extraction.
            const bool extracted =
                model && backupInfo &&
                (source == 1 ? model->extractFileWhatsapp(backupInfo, 1, 40, kMainLoader, dontLoadMMS)
                             : model->extractFileWABusiness(backupInfo, 1, 40, kMainLoader, dontLoadMMS));
            // Here a missing contact file leaves its section unfilled; fillEmptyContacts is false
            // for backups.
            if (extracted)
                readWhatsApp(source, folder, 2, 20, 3, 40, true, false);
            else
                reader->setDataLoadedNormalMessage(false);
        }
        Dispatch::mainAsync([this, controller, source] {
            if (controller) DisplayIndex_iOS_WhatsappWABusiness_ThreadFinish(source, true);
        });
    });
    // True once the read is queued, even when the read itself later fails.
    return true;
}

void iOSReadingTasks::DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source, const QString&,
                                                                              bool, bool forceReadDB) {
    if (auto* area = controller_->conversationArea()) area->applySourceSettings(source);
    const mainwindowController::ReaderPtr reader = controller_->getCurrentWhatsAppManager(source);
    const QString folder = controller_->archiveDataDir() +
                           (source == 1 ? QStringLiteral("whatsapp/") : QStringLiteral("wabusiness/"));
    QPointer<mainwindowController> controller = controller_;
    Dispatch::global([=, this] {
        if (!controller) return;
        if (forceReadDB || !reader->DataLoadedNormalMessage()) {
            // The loader is shown only when a read actually happens. The by-reference capture
            // relies on mainSync waiting for the block.
            Dispatch::mainSync([&] {
                if (controller) views_->showLoaderText(whatsAppLoaderText(source), true);
            });
            // Contacts take 10 percent and messages 90, and an absent contact file still fills its
            // section.
            readWhatsApp(source, folder, 1, 10, 2, 90, false, true);
        }
        Dispatch::mainAsync([this, controller, source] {
            if (controller) DisplayIndex_iOS_WhatsappWABusiness_ThreadFinish(source, false);
        });
    });
}

bool iOSReadingTasks::DisplayIndex_iOS_WhatsappWABusiness_ThreadFinish(quint64 source, bool isFromBackup) {
    // Only sources 1 and 2 select their own buttons; any other source passes -1.
    views_->showSourceButtons(source == 1 || source == 2 ? qint64(source) : -1);
    const mainwindowController::ReaderPtr reader = controller_->getCurrentWhatsAppManager(source);
    QString note;
    if (isFromBackup) {
        auto* whatsApp = dynamic_cast<iOSWhatsAppReadingProtocol*>(reader.get());
        // The end-to-end note is built only for backup reads whose reader reports chat backup mode
        // 1 or 2. A reader without the protocol counts as mode 0.
        const quint64 mode = whatsApp ? whatsApp->ChatBackupMode() : 0;
        if (mode == 1 || mode == 2) note = endToEndNote();
    }
    const bool deleted = controller_->CurrentDBTypeMainDisplay() != 0;
    const QString business = source == 1 ? QString() : QStringLiteral(" Business");
    // Example: source 2 in the deleted view gives "No Deleted WhatsApp Business Message".
    const QString endText =
        (deleted ? QStringLiteral("No Deleted WhatsApp") : QStringLiteral("No WhatsApp")) + business +
        QStringLiteral(" Message");
    return views_->finishWithList(
        reader->DataLoadedNormalMessage(),
        [this, source] {
            return controller_->myMainwindowView()->ShowIndexPanel_iOS_WhatsappWABusiness(source);
        },
        endText, note);
}
