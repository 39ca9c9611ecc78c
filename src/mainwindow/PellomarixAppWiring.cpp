/*
 * Joins the main controller to its subsystems once the controller exists. installReaderFactory
 * maps source numbers to message readers; install then builds the conversation host and area, the
 * reading tasks, the window's panels, the iPhone backup parts and fast backup, and the Messenger
 * import. When a phone link was given, it goes on to make the Android adapter that the readers,
 * the alert sheet, the link's views and the transfer all talk through, and adds the options panel.
 * The destructor undoes the global registrations (the controller's Android link, the link's views,
 * alerts and transfer, the current record-list provider), but only where they still point at
 * objects this instance owns.
 */
#include "mainwindow/PellomarixAppWiring.h"

#include "android/AndroidMessageManager.h"
#include "android/androidController.h"
#include "android/androidTransfer.h"
#include "android/widgets/LinkAlertSheet.h"
#include "android/widgets/aDeviceInfoView.h"
#include "iosmessages/SMSMessageManager.h"
#include "iphone/fastBackupEngine.h"
#include "iphone/historyModeliTunes.h"
#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceBackupReader.h"
#include "iphone/iDeviceFileRelay.h"
#include "iphone/iDeviceFullBackup.h"
#include "iphone/iDeviceLayer.h"
#include "iphone/method1Controller.h"
#include "mainwindow/aDeviceInfoPanel.h"
#include "mainwindow/androidLinkAdapter.h"
#include "mainwindow/androidLinkProtocol.h"
#include "mainwindow/androidReadingTasks.h"
#include "conversation/attachments/AttachmentLoaders.h"
#include "mainwindow/backupFolderCustomizer.h"
#include "mainwindow/backupUnlockController.h"
#include "mainwindow/bubblePressAdapter.h"
#include "mainwindow/conversationAreaAdapter.h"
#include "mainwindow/conversationHostAdapter.h"
#include "mainwindow/iDeviceBackupPartsAdapter.h"
#include "mainwindow/facebookPanel.h"
#include "mainwindow/fullDiskAccessPanel.h"
#include "mainwindow/iOSReadingTasks.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/needBackupPasswordPanel.h"
#include "mainwindow/optionsController.h"
#include "mainwindow/optionsInfoSelect.h"
#include "mainwindow/regView.h"
#include "mainwindow/sourceReadingTasks.h"
#include "mainwindow/trustiDevicePanel.h"
#include "mainwindow/savePanelWindow.h"
#include "messenger/MessengerMessageManager.h"
#include "model/commonController.h"
#include "panels/registerManager.h"
#include "platform/Dispatch.h"
#include "platform/FileReveal.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

// Only the link pointer is kept; with it set, install goes past the phone-free panels to the
// Android adapter, the alerts, the transfer and the options panel.
PellomarixAppWiring::PellomarixAppWiring(androidController& link) : link_(&link) {}

PellomarixAppWiring::PellomarixAppWiring() = default;

PellomarixAppWiring::~PellomarixAppWiring() {
    // Compared before clearing, so a link registered by another wiring is left in place; only this
    // instance's adapter is unregistered.
    if (adapter_ && mainwindowController::androidLink() == adapter_.get())
        mainwindowController::setAndroidLink(nullptr);
    // This runs in the destructor body, before the members are destroyed, so the link drops its
    // pointers to the adapter, the alert sheet and the transfer while they still exist.
    if (link_) {
        link_->setViews(nullptr);
        link_->setAlertPresenter(nullptr);
        link_->setTransfer(nullptr);
    }
    // Same rule as for the link: the provider is cleared only when it is still this instance's
    // host.
    if (MessageRecordListProvider::current() == host_.get()) MessageRecordListProvider::setCurrent(nullptr);
}

void PellomarixAppWiring::installReaderFactory() {
    // Source numbers map to readers: 0 SMS, 3 Messenger, 4 Android, and 1, 2, 5 and 6 WhatsApp;
    // any other number, e.g. 7, gives null.
    mainwindowController::setReaderFactory([](quint64 source) -> mainwindowController::ReaderPtr {
        if (source == 0) return std::make_shared<SMSMessageManager>();
        if (source == 3) return std::make_shared<MessengerMessageManager>();
        if (source == 4) return std::make_shared<AndroidMessageManager>();
        if (source == 1 || source == 2 || source == 5 || source == 6)
            return std::make_shared<WhatsappMessageManager>();
        return nullptr;  // the base until the source's reader exists
    });
}

void PellomarixAppWiring::install(mainwindowController& controller) {
    // The host comes first and is registered as the current provider; the area is built on it in
    // both of its roles.
    host_ = std::make_unique<conversationHostAdapter>(&controller);
    MessageRecordListProvider::setCurrent(host_.get());
    auto area = std::make_unique<conversationAreaAdapter>(host_.get(), host_.get());
    // The press adapter takes the area's table view and view controller before the area is moved
    // into the controller, since the unique_ptr is empty after the move.
    press_ = std::make_unique<bubblePressAdapter>(&controller, area->tableView(), area->viewController());
    controller.setConversationArea(std::move(area));
    auto tasks = std::make_unique<sourceReadingTasks>(&controller);
    tasks->android()->setArchiveUnpacker(
        [controller = &controller](const QString& path, quint64 section, quint64 percent, QString* error) {
            return controller->decompressPKRV(path, section, percent, error);
        });
    // iPhone backups (opened ones and those the USB flow makes) extract through the real model.
    tasks->iOS()->setBackupModel(controller.myHistoryModeliTunes());
    // The options panel's "Ignore MMS when loading messages", as its box stores it (the
    // controller's own choice is the save panel's box).
    tasks->iOS()->setIgnoreAllMMSBox([] {
        // True only when the stored value is exactly "1"; a missing variable defaults to "0" and
        // gives false.
        return commonController::sharedInstance()
                   .getVar(QStringLiteral("CONST_IgnoreMMS"), QStringLiteral("0"))
                   .toString() == QLatin1String("1");
    });
    controller.setReadingTasks(std::move(tasks));

    mainwindowView* view = controller.myMainwindowView();
    view->setPanel(mainwindowView::kTrustiDevice, new trustiDevicePanel);
    // The password panel of encrypted iPhone backups with its unlock, and the full backup and
    // file-relay dump behind the USB flow.
    auto* passwordPanel = new needBackupPasswordPanel;
    view->setPanel(mainwindowView::kNeedBackupPassword, passwordPanel);
    new backupUnlockController(controller, passwordPanel->view());
    // The parts adapter must exist before installFastBackup, which hands its full backup and file
    // relay to the controller; made later, both would be passed as null.
    iDeviceParts_ = std::make_unique<iDeviceBackupPartsAdapter>(controller);
    installFastBackup(controller);
    savePanelWindow::install(controller);
    installMessengerImport(controller);
    view->setPanel(mainwindowView::kFullDiskAccess, new fullDiskAccessPanel);
    // Without a link, the rest is skipped: the device info panel, the adapter and its readers'
    // controller, the alerts, the transfer and the options panel.
    if (!link_) return;

    auto* panel = new aDeviceInfoPanel;
    view->setPanel(mainwindowView::kADeviceInfo, panel);
    aDeviceInfoView* guide = panel->guide();
    guide->setLinkController(link_);
    // The cast gives null when the controller's Android reader is not an AndroidMessageManager.
    // The guide holds only a weak pointer, so it never keeps the reader alive, and it answers -1
    // once the reader is gone.
    auto android = std::dynamic_pointer_cast<AndroidMessageManager>(controller.mySMSAndroidMessageManager());
    std::weak_ptr<AndroidMessageManager> weakAndroid = android;
    guide->setTableTypeSource([weakAndroid] {
        const auto reader = weakAndroid.lock();
        return reader ? reader->CurrentTableType() : -1;
    });

    adapter_ = std::make_unique<androidLinkAdapter>(*link_, &controller, guide);
    // Each reader found by its cast gets the adapter as its controller; a reader of another type
    // is skipped.
    if (android) android->setController(adapter_.get());
    if (auto messages = std::dynamic_pointer_cast<SMSMessageManager>(controller.mySMSiOSMessageManager())) {
        messages->setController(adapter_.get());
        // Stickers get their small previews from the controller's loaders while the reader reads.
        AttachmentLoaders& loaders = controller.attachmentLoaders();
        messages->setStickerPreviewLoader(
            [&loaders](const QString& key) { return loaders.stickerPreview(key); });
    }
    // Each WhatsApp source (1, 2, 5, 6) whose reader casts gets the adapter and the Android
    // reader, which may be null.
    for (const quint64 source : {1, 2, 5, 6}) {
        if (auto whatsApp = std::dynamic_pointer_cast<WhatsappMessageManager>(controller.reader(source))) {
            whatsApp->setController(adapter_.get());
            whatsApp->setAndroidMessageManager(android);
        }
    }
    if (auto messenger =
            std::dynamic_pointer_cast<MessengerMessageManager>(controller.myMessengerMessageManager()))
        messenger->setController(adapter_.get());
    QMainWindow* window = controller.window();
    // The sheet is given a function that returns the window when asked, not the window itself.
    alerts_ = std::make_unique<LinkAlertSheet>([window] { return static_cast<QWidget*>(window); });
    link_->setAlertPresenter(alerts_.get());
    link_->setViews(adapter_.get());
    // The transfer is built over the adapter and shared with the link; the link's views and the
    // global Android link are set to the same adapter.
    transfer_ = std::make_shared<androidTransfer>(*adapter_);
    link_->setTransfer(transfer_);
    mainwindowController::setAndroidLink(adapter_.get());
    installOptionsPanel(controller);
}

void PellomarixAppWiring::installOptionsPanel(mainwindowController& controller) {
    mainwindowView* view = controller.myMainwindowView();
    auto* options = new regView;
    view->setPanel(mainwindowView::kReg, options);
    auto* actions = new optionsController(options, options);
    mainwindowController* owner = &controller;
    // Only the iOS Messages theme restyles the window at once; the others apply when a
    // conversation of theirs is next shown.
    actions->setRestyleiOSSMS([owner] { owner->updateThemes_iOSSMS(QStringLiteral("2")); });
    QObject::connect(options, &regView::closeClicked, owner, [owner] { owner->registerAndOptionCloseClick(); });
    // The panel's signed mode is passed on as unsigned to the view.
    options->setShowRegView([view](qint64 mode) { view->showRegView(quint64(mode)); });
    options->setConnectionStatus([] {
        androidLinkProtocol* link = mainwindowController::androidLink();
        // 0 while no Android link is registered.
        return link ? link->fConnectionStatus() : qint64(0);
    });
    controller.myRegisterManager()->setDisplay(options);
    // A swipe on the bubbles shows a side column in the form chosen in the panel.
    if (auto* area = dynamic_cast<conversationAreaAdapter*>(controller.conversationArea()))
        area->tableView()->setInfoSelect(new optionsInfoSelect(options));

    QMainWindow* window = controller.window();
    backupFolderCustomizer::Seams seams;
    // Shows a modal box and returns the clicked button's index in the order given, e.g. 1 for the
    // second of {"OK", "Cancel"}. It returns -1 when the box closes on no added button, since
    // indexOf finds no match.
    seams.alert = [window](backupFolderCustomizer::AlertKind kind, const QString& text,
                           const QStringList& buttons) {
        const bool warning = kind == backupFolderCustomizer::AlertKind::Warning;
        QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information,
                        warning ? QStringLiteral("Warning") : QStringLiteral("Information"), text,
                        QMessageBox::NoButton, window);
        const QImage icon = commonController::sharedInstance().getResourceByName(
            warning ? QStringLiteral("warning2x") : QStringLiteral("pkrv"), QStringLiteral("png"));
        // The resource icon replaces the standard one, scaled to fit 64 by 64 with its aspect
        // kept, only when it loaded.
        if (!icon.isNull())
            box.setIconPixmap(
                QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        QList<QAbstractButton*> added;
        for (const QString& title : buttons) added.append(box.addButton(title, QMessageBox::AcceptRole));
        box.exec();
        return int(added.indexOf(box.clickedButton()));
    };
    seams.chooseFolder = [window] {
        // QFileDialog returns an empty string when the user cancels.
        return QFileDialog::getExistingDirectory(window, QStringLiteral("Choose the iPhone Backup Folder"));
    };
    // The integrity check is never applied here.
    seams.integrity = [] { return backupFolderCustomizer::Integrity::NotApplicable; };
    seams.reveal = [](const QString& path) { FileReveal::revealInFileManager(path); };
    seams.openUrl = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
    // Rereads the iPhone backups, then refreshes both history views in this order.
    seams.reloadHistory = [owner] {
        owner->myHistoryModeliTunes()->readiTunesBackups(nullptr);
        owner->showHistoryIndexiTunes(false);
        owner->showHistoryIndex();
    };
    seams.locked = [owner] { return owner->dontClick(); };
    // The wiring owns the customizer; the click handlers capture its raw pointer, and options is
    // each connection's context, so they are dropped when the panel is destroyed.
    customizer_ = std::make_unique<backupFolderCustomizer>(options, controller.myHistoryModeliTunes(), seams);
    backupFolderCustomizer* customizer = customizer_.get();
    QObject::connect(options->checkboxCustomizeBackupDirFullBackup(), &QCheckBox::clicked, options,
                     [customizer] { customizer->checkboxCustomizeBackupDirClickFullBackup(); });
    QObject::connect(options->buttonCustomizeBackupDirFullBackup(), &QPushButton::clicked, options,
                     [customizer] { customizer->buttonCustomizeBackupDirFullBackupClick(); });
    QObject::connect(options->buttonCustomizeBackupDirFastBackup(), &QPushButton::clicked, options,
                     [customizer] { customizer->buttonCustomizeBackupDirFastBackupClick(); });
    QObject::connect(options->textCustomizeFastBackup1Value(), &QPushButton::clicked, options,
                     [customizer] { customizer->textCustomizeFastBackup1ValueClick(); });
    QObject::connect(options->textCustomizeFullBackup1Value(), &QPushButton::clicked, options,
                     [customizer] { customizer->textCustomizeFullBackup1ValueClick(); });
}

void PellomarixAppWiring::installFastBackup(mainwindowController& controller) {
    // The QPointer turns null once the controller is destroyed, so every callback below checks it
    // first.
    QPointer<mainwindowController> weak(&controller);
    // The engine opens the device on the fast-backup thread, through the layer the controller
    // has at that moment (tests replace it).
    auto opener = [weak](const QByteArray& udid) -> std::unique_ptr<iDeviceBackupSession> {
        iDeviceLayer* layer = nullptr;
        // The layer is fetched on the main thread through mainSync while the opener itself runs on
        // the fast-backup thread. When the controller or its method1 controller is gone, no
        // session is opened and null is returned.
        Dispatch::mainSync([weak, &layer] {
            if (weak && weak->myMothod1Controller()) layer = &weak->myMothod1Controller()->layer();
        });
        return layer ? layer->openBackupSession(udid) : nullptr;
    };
    fastBackupEngine::Window window;
    window.currentRightViewType = [weak]() -> qint64 {
        // 0 when the controller is gone.
        return weak ? weak->myMainwindowView()->currentRightViewType() : 0;
    };
    window.showStartBackup = [weak](bool startTimer) {
        // The backup page goes under the iPhone's row only: under another row its row tells.
        if (weak && weak->getCurrentSource() == HistoryCellType::iDevice)
            weak->myMainwindowView()->showStartBackup(startTimer);
    };
    window.setFastBackupProgress = [weak](int percent) {
        // The progress is dropped when the controller or its backup flow is missing.
        if (weak && weak->myiDeviceBackupFlow()) weak->myiDeviceBackupFlow()->setFastBackupProgress(percent);
    };
    fastBackup_ = std::make_unique<fastBackupEngine>(opener, window);
    backupReader_ = std::make_unique<iDeviceBackupReader>(controller.myHistoryModeliTunes());
    // Without the parts adapter, the full backup and the file relay are passed as null.
    controller.setiDeviceBackupParts(fastBackup_.get(), iDeviceParts_ ? iDeviceParts_->fullBackup() : nullptr,
                                     iDeviceParts_ ? iDeviceParts_->fileRelay() : nullptr, backupReader_.get());
}

void PellomarixAppWiring::installMessengerImport(mainwindowController& controller) {
    controller.myMainwindowView()->setPanel(mainwindowView::kFacebook, new facebookPanel(&controller));
    // The Messenger row lists a download chosen as a zip file; otherwise it shows the import view.
    std::weak_ptr<MessengerMessageManager> messenger =
        std::dynamic_pointer_cast<MessengerMessageManager>(controller.myMessengerMessageManager());
    // The Messenger reader is held weakly; an empty path comes back when it is gone or was not a
    // MessengerMessageManager.
    controller.setMessengerBackupPath([messenger] {
        const auto reader = messenger.lock();
        return reader ? reader->FMessageBackupPath() : QString();
    });
}
