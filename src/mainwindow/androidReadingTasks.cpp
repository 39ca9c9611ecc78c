/*
 * Runs the Android reading tasks in three steps: a main-thread start that shows the loader and
 * applies the source's settings, a worker step through Dispatch::global that reads the databases,
 * and a finish step queued back with Dispatch::mainAsync. Each worker captures the reader, the
 * paths and a QPointer to the controller by value, and the finish step runs only while that
 * pointer still holds. readWhatsApp is shared with archiveReadingTask: the Android reader's
 * contact pass feeds the WhatsApp reader, and its note reaches the end message through the finish
 * step. finishWithList ends every task and releases the UI lock whether or not rows appear.
 */
#include "mainwindow/androidReadingTasks.h"

#include "android/AndroidMessageManager.h"
#include "android/androidWhatsAppReadingProtocol.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "panels/historyModelMorvax.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "platform/Dispatch.h"
#include "whatsapp/WhatsappStoreChoice.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

constexpr quint64 kMainLoader = 1;
// History cell types that readWhatsApp compares to choose the contacts database: the phone's row
// takes acontact.db, the archive's row takes acontactt.db.
constexpr quint64 kAndroidPhoneCell = 9;
constexpr quint64 kArchiveCell = 8;

}  // namespace

const QString androidReadingTasks::kNoStoreNote =
    QStringLiteral("No WhatsApp message database that Pavrondel can read came with the phone's files.");
const QString androidReadingTasks::kUnreadableStoreNote =
    QStringLiteral("The WhatsApp message database \"%1\" could not be read.");

// Source 5 maps to "WhatsApp/"; any other value, 6 included, maps to "WhatsApp Business/", so
// callers pass only 5 or 6.
QString androidReadingTasks::whatsAppFolderName(quint64 source) {
    return source == 5 ? QStringLiteral("WhatsApp/") : QStringLiteral("WhatsApp Business/");
}

QString androidReadingTasks::whatsAppDatabase(const QString& folder, const QString& named) {
    return WhatsappStoreChoice::storeIn(folder, named);
}

androidReadingTasks::androidReadingTasks(mainwindowController* controller) : controller_(controller) {}

androidReadingTasks::~androidReadingTasks() = default;

// Null when the controller is gone or its SMS manager is not an AndroidMessageManager; each caller
// tests the result before using it.
std::shared_ptr<AndroidMessageManager> androidReadingTasks::androidReader() const {
    return controller_ ? std::dynamic_pointer_cast<AndroidMessageManager>(controller_->mySMSAndroidMessageManager())
                       : nullptr;
}

// Requires a live controller; the queued finish steps that lead here first test their QPointer
// copy.
void androidReadingTasks::showLoaderText(const QString& text, bool showBar) {
    controller_->myMainwindowView()->showLoaderView(showBar, text, QString(), false, QString());
}

void androidReadingTasks::showEndMessage(const QString& text, const QString& note) {
    controller_->myMainwindowView()->showLoaderView(false, false, text, note, false,
                                                    QStringLiteral("exclamation-triangle-fill-yellow"));
}

// The seven flags pass to the buttons in order; a negative sizeSource leaves the sizes alone,
// while the origin is updated in every case.
void androidReadingTasks::showSourceButtons(qint64 sizeSource) {
    const std::array<bool, 7> flags = controller_->setupiPhoneStyleCheckBoxSource();
    rightView* right = controller_->myMainwindowView()->myRightView();
    right->showMessageSourceButtons(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5], flags[6]);
    if (sizeSource >= 0) right->updateMessageSourceButtonsSize(quint64(sizeSource));
    right->updateMessageSourceButtonsOrigin();
}

// ---- Android messages --------------------------------------------------------------------------

void androidReadingTasks::DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(quint64, bool) {
    // Both arguments have no effect: the phone's working copy is always read again.
    showLoaderText(QStringLiteral("Reading Messages..."));
    // Source 4's settings are applied before the read, so the conversation area already has them
    // when the finish step fills the list.
    if (auto* area = controller_->conversationArea()) area->applySourceSettings(4);
    const std::shared_ptr<AndroidMessageManager> reader = androidReader();
    const QString dataStore = controller_->dataStorePath();
    QPointer<mainwindowController> controller = controller_;
    // The worker reads only its copies of the reader, the data folder and the QPointer; the finish
    // step is skipped if the controller was destroyed during the read.
    Dispatch::global([this, reader, dataStore, controller] {
        if (reader) {
            reader->clear();
            reader->readSettingsaDevice();
            // The phone's working copies; the archive paths read amessaget.db and acontactt.db
            // instead.
            reader->setFMessageDBPath(dataStore + QStringLiteral("amessage.db"));
            reader->setFAddressBookDBPath(dataStore + QStringLiteral("acontact.db"));
            // The loaded flag set here is what DisplayIndex_Android_SMS_ThreadFinish tests to
            // choose between the list and the end message.
            reader->setDataLoadedNormalMessage(reader->readSMSDB(2, 100, kMainLoader));
        }
        Dispatch::mainAsync([this, controller] {
            if (controller) DisplayIndex_Android_SMS_ThreadFinish();
        });
    });
}

// forceUnzip is ignored: unpacking happens only when the messages are read again.
void androidReadingTasks::DisplayIndex_Android_SMSFromPKRV_ThreadStart(const QString& path, bool, bool forceReadDB) {
    showLoaderText(QStringLiteral("Reading Messages..."), true);
    controller_->myHistoryModelMorvax()->readDeviceInfo();
    if (auto* area = controller_->conversationArea()) area->applySourceSettings(4);
    const std::shared_ptr<AndroidMessageManager> reader = androidReader();
    const QString dataStore = controller_->dataStorePath();
    // Only the archive's working copies go, whichever history row is selected.
    const quint64 cellType = HistoryCellType::MorvaxFile;
    QPointer<mainwindowController> controller = controller_;
    Dispatch::global([this, reader, dataStore, cellType, controller, path, forceReadDB] {
        // A reader already loaded is reused unless forceReadDB is set; then no cleanup, unpack or
        // read happens and the finish step shows what it holds.
        const bool loaded = reader && reader->DataLoadedNormalMessage();
        if (reader && (forceReadDB || !loaded)) {
            if (controller) controller->CleanupBeforeReadAndroidSMSDB(cellType);
            // Unpacks with no reason requested. On failure the end message is shown and the finish
            // step still runs, so the UI lock is released.
            if (!unpacker_ || !unpacker_(path, 1, 50, nullptr)) {
                Dispatch::mainAsync([this, controller] {
                    if (!controller) return;
                    showEndMessage();
                    DisplayIndex_Android_SMS_ThreadFinish();
                });
                return;
            }
            reader->clear();
            reader->readSettingsaDevice();
            reader->setFMessageDBPath(dataStore + QStringLiteral("amessaget.db"));
            reader->setFAddressBookDBPath(dataStore + QStringLiteral("acontactt.db"));
            reader->setDataLoadedNormalMessage(reader->readSMSDB(4, 50, kMainLoader));
        }
        Dispatch::mainAsync([this, controller] {
            if (controller) DisplayIndex_Android_SMS_ThreadFinish();
        });
    });
}

bool androidReadingTasks::DisplayIndex_Android_SMS_ThreadFinish() {
    showSourceButtons(4);
    showLoaderText(QStringLiteral("Display Messages..."));
    const std::shared_ptr<AndroidMessageManager> reader = androidReader();
    return finishWithList(reader && reader->DataLoadedNormalMessage(),
                          [this] { return controller_->myMainwindowView()->ShowIndexPanel_Android_SMS(); });
}

// The lock is released before either branch. Example: loaded false gives count 0 without calling
// fillList and shows the end message; loaded true with a fill that returns 0 rows ends the same
// way; 12 rows hides the loader and returns true.
bool androidReadingTasks::finishWithList(bool loaded, const std::function<qint64()>& fillList,
                                         const QString& endText, const QString& note) {
    const qint64 count = loaded ? fillList() : 0;
    controller_->setDontClick(false);
    if (count > 0) {
        controller_->myMainwindowView()->myLoaderView()->hideLoaderView();
        return true;
    }
    showEndMessage(endText, note);
    return false;
}

// ---- Android WhatsApp --------------------------------------------------------------------------

void androidReadingTasks::DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(quint64 source, quint64,
                                                                                        bool forceReadDB) {
    startWhatsApp(source, forceReadDB, false);
}

void androidReadingTasks::DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source,
                                                                                      const QString&, bool,
                                                                                      bool forceReadDB) {
    // The index path and forceUnzip are ignored: this path unpacks nothing and reads what lies in
    // archiveDataDir.
    startWhatsApp(source, forceReadDB, true);
}

void androidReadingTasks::startWhatsApp(quint64 source, bool forceReadDB, bool fromArchive) {
    showLoaderText(source == 5 ? QStringLiteral("Reading WhatsApp Messages...")
                               : QStringLiteral("Reading WhatsApp Business Messages..."));
    // Fetched on the main thread and shared with the worker, which dereferences it.
    const mainwindowController::ReaderPtr whatsApp = controller_->getCurrentWhatsAppManager(source);
    // From the phone the settings apply now; from an archive they apply on the worker through
    // mainSync, and only when a read happens.
    if (!fromArchive) {
        if (auto* area = controller_->conversationArea()) area->applySourceSettings(source);
    }
    const std::shared_ptr<AndroidMessageManager> contacts = androidReader();
    const QString dataStore = controller_->dataStorePath();
    // An archive's copies lie in the archive's folder whichever history row is selected.
    const quint64 cellType = fromArchive ? quint64(HistoryCellType::MorvaxFile) : controller_->getCurrentSource();
    // Example: the phone with source 6 gives getDeviceTypeDataDir(false) + "WhatsApp Business/".
    const QString folder =
        (fromArchive ? controller_->archiveDataDir() : controller_->getDeviceTypeDataDir(false)) +
        whatsAppFolderName(source);
    QPointer<mainwindowController> controller = controller_;
    Dispatch::global([=, this] {
        // A skip leaves the note empty, so the finish step shows the loaded list or a plain "No
        // Message".
        const bool skip = !forceReadDB && whatsApp->DataLoadedNormalMessage();
        QString note;
        if (!skip) {
            if (fromArchive && controller) {
                // mainSync blocks the worker until the main thread has run this, which keeps the
                // by-reference capture valid and puts the device info before the read.
                Dispatch::mainSync([&] {
                    if (!controller) return;
                    controller->myHistoryModelMorvax()->readDeviceInfo();
                    if (auto* area = controller->conversationArea()) area->applySourceSettings(source);
                });
            }
            // Archives use contact section 2 and message section 3 at 50, the phone sections 1 and
            // 2 at 100; useNamed keeps its default true.
            note = readWhatsApp(*whatsApp, contacts.get(), dataStore, cellType, folder, fromArchive ? 2 : 1, 0,
                                fromArchive ? 3 : 2, fromArchive ? 50 : 100);
        }
        Dispatch::mainAsync([this, controller, source, note] {
            if (controller) DisplayIndex_Android_WhatsappWABusiness_ThreadFinish(source, note);
        });
    });
}

QString androidReadingTasks::readWhatsApp(MessageManager& whatsApp, AndroidMessageManager* contacts,
                                          const QString& dataStore, quint64 cellType, const QString& folder,
                                          quint64 contactSection, quint64 contactPercent, quint64 messageSection,
                                          quint64 messagePercent, bool useNamed) {
    // Filled by the contact pass and handed to the WhatsApp reader; with no Android reader they
    // stay empty.
    AndroidMessageManager::TDataStringList dataStrings;
    AndroidMessageManager::TCanonicalAddressesDictionary canonical;
    AndroidMessageManager::TRawContactsDictionary rawContacts;
    if (contacts) {
        contacts->clear();
        contacts->readSettingsaDevice();
        // Any other cell type sets no address-book path here.
        if (cellType == kAndroidPhoneCell)
            contacts->setFAddressBookDBPath(dataStore + QStringLiteral("acontact.db"));
        else if (cellType == kArchiveCell)
            contacts->setFAddressBookDBPath(dataStore + QStringLiteral("acontactt.db"));
        contacts->readAddressBook(contactSection, contactPercent, kMainLoader, dataStrings, canonical,
                                  rawContacts);
    }
    // Cleared first, so each early return below leaves the reader marked unloaded and the finish
    // step shows the end message.
    whatsApp.setDataLoadedNormalMessage(false);
    whatsApp.clear();
    auto* reading = dynamic_cast<androidWhatsAppReadingProtocol*>(&whatsApp);
    if (!reading) return {};
    // Never an encrypted backup: read as a store it would show nothing, and say nothing why.
    const QString database = whatsAppDatabase(folder, useNamed ? reading->DatabaseFileName() : QString());
    // No store in the folder: the reader stays cleared and the note says none was found.
    if (database.isEmpty()) return kNoStoreNote;
    whatsApp.setFMessageDBPath(database);
    const bool loaded =
        reading->readSMSDBAndroid(messageSection, messagePercent, kMainLoader, dataStrings, canonical, rawContacts);
    // Example: a store that loads but fails isDatabaseFile still leaves the flag true, and the
    // note gives only its file name, without the folder.
    whatsApp.setDataLoadedNormalMessage(loaded);
    // A file that is no database opens all the same and reads as empty: the note says why.
    return loaded && WhatsappStoreChoice::isDatabaseFile(database)
               ? QString()
               : kUnreadableStoreNote.arg(QFileInfo(database).fileName());
}

bool androidReadingTasks::DisplayIndex_Android_WhatsappWABusiness_ThreadFinish(quint64 source,
                                                                             const QString& note) {
    // Example: source 6 sizes the buttons for 6; any other value passes -1 and leaves the sizes
    // unchanged.
    showSourceButtons(source == 5 || source == 6 ? qint64(source) : -1);
    showLoaderText(QStringLiteral("Display Messages..."));
    const mainwindowController::ReaderPtr reader = controller_->getCurrentWhatsAppManager(source);
    // readWhatsApp's note appears under "No Message" only when no rows are shown.
    return finishWithList(
        reader && reader->DataLoadedNormalMessage(),
        [this, source] { return controller_->myMainwindowView()->ShowIndexPanel_Android_whatsappWABusiness(source); },
        QStringLiteral("No Message"), note);
}
