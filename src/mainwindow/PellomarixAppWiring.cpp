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
#include "mainwindow/androidReadingTasks.h"
#include "mainwindow/conversationAreaAdapter.h"
#include "mainwindow/conversationHostAdapter.h"
#include "mainwindow/iOSReadingTasks.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/sourceReadingTasks.h"
#include "mainwindow/trustiDevicePanel.h"
#include "messenger/MessengerMessageManager.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QMainWindow>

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
    controller.setConversationArea(std::make_unique<conversationAreaAdapter>(host_.get(), host_.get()));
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
    if (auto messages = std::dynamic_pointer_cast<SMSMessageManager>(controller.mySMSiOSMessageManager()))
        messages->setController(adapter_.get());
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
}
