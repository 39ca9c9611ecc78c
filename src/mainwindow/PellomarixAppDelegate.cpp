#include "mainwindow/PellomarixAppDelegate.h"

#include "android/androidController.h"
#include "iphone/iDeviceBackupFlow.h"
#include "iphone/method1Controller.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/androidLinkProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "platform/AppFont.h"
#include "platform/DataFolder.h"
#include "platform/Deadline.h"
#include "platform/Dispatch.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#ifndef PAVRONDEL_VERSION
#define PAVRONDEL_VERSION "0.0.0"
#endif

namespace {
PellomarixAppDelegate* g_delegate = nullptr;
}  // namespace

PellomarixAppDelegate::PellomarixAppDelegate() { g_delegate = this; }

PellomarixAppDelegate::~PellomarixAppDelegate() {
    if (g_delegate == this) g_delegate = nullptr;
}

PellomarixAppDelegate* PellomarixAppDelegate::sharedInstance() { return g_delegate; }

void PellomarixAppDelegate::configureApplication() {
    QApplication::setApplicationName(QString::fromLatin1(DataFolder::kApplicationName));
    QApplication::setApplicationVersion(QStringLiteral(PAVRONDEL_VERSION));
    QApplication::setOrganizationName(QString());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/appicon.svg")));
    QApplication::setFont(AppFont::font(13));
    QApplication::setQuitOnLastWindowClosed(true);
}

int PellomarixAppDelegate::run(int argc, char* argv[]) {
    QApplication app(argc, argv);
    configureApplication();

    // The wiring outlives the delegate and its controller (made first, destroyed last).
    PellomarixAppWiring wiring(androidController::sharedInstance());
    PellomarixAppWiring::installReaderFactory();
    PellomarixAppDelegate delegate;
    delegate.setInstaller([&wiring](mainwindowController& controller) { wiring.install(controller); });
    delegate.launch(QApplication::arguments().mid(1));
    return delegate.exec();
}

int PellomarixAppDelegate::exec(const std::function<void(bool)>& onWorkEnded) {
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [this] {
        applicationWillTerminate();
        Dispatch::beginQuit();
    });
    // A logout, `kill` or Ctrl+C in the terminal ends the program as its Quit command does: the
    // event loop ends (a modal alert's too) and the work still running ends in order below.
    const TerminationSignals endOnSignal([](int) { QCoreApplication::exit(0); });
    const int status = QApplication::exec();
    const bool ended = endWork(kEndBound);
    if (onWorkEnded) onWorkEnded(ended);
    if (!ended) {
        UserDefaults::standard().sync();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

bool PellomarixAppDelegate::endWork(std::chrono::milliseconds bound) {
    const Deadline deadline(bound);
    if (myMainwindowController_) myMainwindowController_->window()->hide();
    // The link first: a phone's rows go on arriving until its connections are ended, and they
    // are written into the databases the controller closes.
    androidLinkProtocol* link = mainwindowController::androidLink();
    const bool linkEnded = !link || link->stopLink(deadline.left());
    // A reading still running on the pool is waited for like the device thread: the controller
    // it reports to must not go before it ends.
    const bool devicesEnded = waitForDeviceThreads(deadline.left());
    const bool tasksEnded = Dispatch::waitForGlobalTasks(deadline.left());
    return linkEnded && devicesEnded && tasksEnded;
}

bool PellomarixAppDelegate::waitForDeviceThreads(std::chrono::milliseconds bound) {
    if (!myMainwindowController_) return true;
    iDeviceBackupFlow* flow = myMainwindowController_->myiDeviceBackupFlow();
    return !flow || flow->waitForDeviceThreads(bound);
}

void PellomarixAppDelegate::launch(const QStringList& arguments) {
    myMainwindowController_ = std::make_unique<mainwindowController>();
    if (installer_) installer_(*myMainwindowController_);
    myMainwindowController_->window()->show();
    // A file given on the command line is opened as the desktop hands one over: by its
    // absolute path, after launching has finished.
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1Char('-'))) pendingFiles_ << QFileInfo(argument).absoluteFilePath();
    // Tied to the window, so a delegate that goes before the event loop runs is not called.
    QTimer::singleShot(0, myMainwindowController_->window(), [this] { applicationDidFinishLaunching(); });
}

void PellomarixAppDelegate::applicationDidFinishLaunching() {
    if (launched_ || !myMainwindowController_) return;
    launched_ = true;
    myMainwindowController_->setFilesWaitingAtStart(!pendingFiles_.isEmpty());
    myMainwindowController_->initAfterLaunching();
    // Once the window stands, iPhones plugged in over USB are watched for; without a usbmuxd
    // daemon no event ever arrives and nothing changes.
    if (method1Controller* watcher = myMainwindowController_->myMothod1Controller()) watcher->startMethod1();
    const QStringList files = std::exchange(pendingFiles_, {});
    for (const QString& path : files) applicationOpenFile(path);
}

void PellomarixAppDelegate::applicationWillTerminate() {
    if (androidLinkProtocol* link = mainwindowController::androidLink()) link->sendToAdevice(false);
}

bool PellomarixAppDelegate::applicationOpenFile(const QString& path) {
    if (!myMainwindowController_) return true;
    return myMainwindowController_->openFile(path);
}
