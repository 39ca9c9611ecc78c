#include "mainwindow/PellomarixAppWiring.h"

#include "android/AndroidMessageManager.h"
#include "android/androidController.h"
#include "android/androidTransfer.h"
#include "android/widgets/LinkAlertSheet.h"
#include "android/widgets/aDeviceInfoView.h"
#include "iosmessages/SMSMessageManager.h"
#include "iphone/historyModeliTunes.h"
#include "mainwindow/aDeviceInfoPanel.h"
#include "mainwindow/androidLinkAdapter.h"
#include "mainwindow/androidLinkProtocol.h"
#include "mainwindow/androidReadingTasks.h"
#include "mainwindow/attachments/AttachmentLoaders.h"
#include "mainwindow/bubblePressAdapter.h"
#include "mainwindow/backupFolderCustomizer.h"
#include "mainwindow/conversationAreaAdapter.h"
#include "mainwindow/conversationHostAdapter.h"
#include "mainwindow/fullDiskAccessPanel.h"
#include "mainwindow/iOSReadingTasks.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/optionsController.h"
#include "mainwindow/sourceReadingTasks.h"
#include "mainwindow/trustiDevicePanel.h"
#include "mainwindow/regView.h"
#include "messenger/MessengerMessageManager.h"
#include "model/commonController.h"
#include "panels/registerManager.h"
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

PellomarixAppWiring::PellomarixAppWiring(androidController& link) : link_(&link) {}

PellomarixAppWiring::PellomarixAppWiring() = default;

PellomarixAppWiring::~PellomarixAppWiring() {
    if (adapter_ && mainwindowController::androidLink() == adapter_.get())
        mainwindowController::setAndroidLink(nullptr);
    if (link_) {
        link_->setViews(nullptr);
        link_->setAlertPresenter(nullptr);
        link_->setTransfer(nullptr);
    }
    if (MessageRecordListProvider::current() == host_.get()) MessageRecordListProvider::setCurrent(nullptr);
}

void PellomarixAppWiring::installReaderFactory() {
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
    host_ = std::make_unique<conversationHostAdapter>(&controller);
    MessageRecordListProvider::setCurrent(host_.get());
    auto area = std::make_unique<conversationAreaAdapter>(host_.get(), host_.get());
    press_ = std::make_unique<bubblePressAdapter>(&controller, area->tableView(), area->viewController());
    controller.setConversationArea(std::move(area));
    auto tasks = std::make_unique<sourceReadingTasks>(&controller);
    tasks->android()->setArchiveUnpacker(
        [controller = &controller](const QString& path, quint64 section, quint64 percent) {
            return controller->decompressPKRV(path, section, percent);
        });
    // iPhone backups (opened ones and those the USB flow makes) extract through the real model.
    tasks->iOS()->setBackupModel(controller.myHistoryModeliTunes());
    controller.setReadingTasks(std::move(tasks));

    mainwindowView* view = controller.myMainwindowView();
    view->setPanel(mainwindowView::kTrustiDevice, new trustiDevicePanel);
    view->setPanel(mainwindowView::kFullDiskAccess, new fullDiskAccessPanel);
    if (!link_) return;

    auto* panel = new aDeviceInfoPanel;
    view->setPanel(mainwindowView::kADeviceInfo, panel);
    aDeviceInfoView* guide = panel->guide();
    guide->setLinkController(link_);
    auto android = std::dynamic_pointer_cast<AndroidMessageManager>(controller.mySMSAndroidMessageManager());
    std::weak_ptr<AndroidMessageManager> weakAndroid = android;
    guide->setTableTypeSource([weakAndroid] {
        const auto reader = weakAndroid.lock();
        return reader ? reader->CurrentTableType() : -1;
    });

    adapter_ = std::make_unique<androidLinkAdapter>(*link_, &controller, guide);
    if (android) android->setController(adapter_.get());
    if (auto messages = std::dynamic_pointer_cast<SMSMessageManager>(controller.mySMSiOSMessageManager())) {
        messages->setController(adapter_.get());
        // Stickers get their small previews from the controller's loaders while the reader reads.
        AttachmentLoaders& loaders = controller.attachmentLoaders();
        messages->setStickerPreviewLoader(
            [&loaders](const QString& key) { return loaders.stickerPreview(key); });
    }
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
    alerts_ = std::make_unique<LinkAlertSheet>([window] { return static_cast<QWidget*>(window); });
    link_->setAlertPresenter(alerts_.get());
    link_->setViews(adapter_.get());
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
    options->setShowRegView([view](qint64 mode) { view->showRegView(quint64(mode)); });
    options->setConnectionStatus([] {
        androidLinkProtocol* link = mainwindowController::androidLink();
        return link ? link->fConnectionStatus() : qint64(0);
    });
    controller.myRegisterManager()->setDisplay(options);
    // The iOS reading tasks read the ignore-MMS choice from the panel's checkbox.
    QPointer<QCheckBox> ignoreMMS = options->checkboxIgnoreAllMMS();
    controller.setIgnoreMMSChecked([ignoreMMS] { return ignoreMMS && ignoreMMS->isChecked(); });

    QMainWindow* window = controller.window();
    backupFolderCustomizer::Seams seams;
    seams.alert = [window](backupFolderCustomizer::AlertKind kind, const QString& text,
                           const QStringList& buttons) {
        const bool warning = kind == backupFolderCustomizer::AlertKind::Warning;
        QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information,
                        warning ? QStringLiteral("Warning") : QStringLiteral("Information"), text,
                        QMessageBox::NoButton, window);
        const QImage icon = commonController::sharedInstance().getResourceByName(
            warning ? QStringLiteral("warning2x") : QStringLiteral("pkrv"), QStringLiteral("png"));
        if (!icon.isNull())
            box.setIconPixmap(
                QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        QList<QAbstractButton*> added;
        for (const QString& title : buttons) added.append(box.addButton(title, QMessageBox::AcceptRole));
        box.exec();
        return int(added.indexOf(box.clickedButton()));
    };
    seams.chooseFolder = [window] { return QFileDialog::getExistingDirectory(window); };
    seams.integrity = [] { return backupFolderCustomizer::Integrity::NotApplicable; };
    seams.reveal = [](const QString& path) { FileReveal::revealInFileManager(path); };
    seams.openUrl = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
    seams.reloadHistory = [owner] {
        owner->myHistoryModeliTunes()->readiTunesBackups(nullptr);
        owner->showHistoryIndexiTunes(false);
        owner->showHistoryIndex();
    };
    seams.locked = [owner] { return owner->dontClick(); };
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
