#include "TransferTestRig.h"

#include "android/ThriftLinkConfiguration.h"
#include "model/ProgressRouter.h"
#include "output/ArchiveReader.h"
#include "platform/Dispatch.h"

#include <QEventLoop>

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <thread>

using namespace apache::thrift;

namespace TransferTestRig {

Host::Host(androidController& controller, const QString& dataStore)
    : androidLinkTransferHost(controller), folders(dataStore, [this] { return selectedCellType; }) {}

bool Host::takeDontClickIfFree() {
    bool expected = false;
    return dontClick.compare_exchange_strong(expected, true);
}

QString Host::getDeviceTypeDataDir(bool relativeOnly) {
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    return folders.getDeviceTypeDataDir(relativeOnly);
}

bool Host::decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                         quint64 sectionPercent, const QByteArray& password, quint64 notifyType) {
    if (failUnpack) return false;
    return ArchiveReader::decompressZIP(zipPath, destDir, sectionIndex, sectionPercent, password, notifyType);
}

androidWhatsAppTransferTarget* Host::whatsAppManager(quint64 source) {
    if (source == 5) return &whatsapp;
    if (source == 6) return &wabusiness;
    return nullptr;
}

void Host::ShowBoxLoader(const QString& text) {
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    boxLoaderTexts << text;
}

void Host::alertWhatsAppBackupFailed(const QString& text) {
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    backupAlerts << text;
}

void Host::finishADeviceThrift(bool success, const QString& error) {
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    finishes.append({success, error});
    dontClick.store(false);
}

Link::Link(const QString& dataStore) : ports(LinkTest::freeLoopbackPorts()) {
    ports.broadcastAddress.clear();  // no start-up announcement
    controller = std::make_unique<androidController>(ports);
    controller->setAlertPresenter(&alerts);
    controller->setViews(&views);
    host = std::make_unique<Host>(*controller, dataStore);
    transfer = std::make_shared<androidTransfer>(*host);
    controller->setTransfer(transfer);
    controller->startAndroidThread();
}

Link::~Link() {
    controller->stopServers();
    controller.reset();
}

int Link::phonePort() {
    const auto server = AndroidThriftController::SocketBinary;
    AndroidThriftController& servers = controller->androidThriftController();
    LinkTest::waitUntil([&] { return servers.serverState(server) != LinkServerState::NotStarted; });
    if (servers.serverState(server) != LinkServerState::Listening) return 0;
    return servers.portOf(server, controller->FThriftPortAddon());
}

std::unique_ptr<ThriftBackupClient> connectPhone(int port) {
    auto socket = std::make_shared<transport::TSocket>("127.0.0.1", port, ThriftLinkConfiguration::shared());
    socket->setConnTimeout(3000);
    socket->setRecvTimeout(30000);
    socket->setSendTimeout(30000);
    auto buffered =
        std::make_shared<transport::TBufferedTransport>(socket, ThriftLinkConfiguration::shared());
    buffered->open();
    return std::make_unique<ThriftBackupClient>(ThriftLinkConfiguration::binaryProtocol(buffered));
}

std::string runPhone(const std::function<void()>& phone) {
    std::string error;
    QEventLoop loop;
    std::thread thread([&] {
        try {
            phone();
        } catch (const std::exception& e) {
            error = e.what();
        }
        Dispatch::mainAsync([&loop] { loop.quit(); });
    });
    loop.exec();
    thread.join();
    return error;
}

GuideBar::GuideBar() {
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::AndroidGuide, this);
}

GuideBar::~GuideBar() {
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::AndroidGuide, nullptr);
}

}  // namespace TransferTestRig
