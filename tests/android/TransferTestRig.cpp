#include "TransferTestRig.h"

#include "android/ThriftBackupHandler.h"
#include "android/ThriftBackupProcessor.h"
#include "android/ThriftLinkConfiguration.h"
#include "model/ProgressRouter.h"
#include "output/ArchiveReader.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <thrift/server/TThreadedServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>


using namespace apache::thrift;

namespace TransferTestRig {

Host::Host(const QString& dataStore) : folders(dataStore, [this] { return selectedCellType; }) {}

bool Host::takeDontClickIfFree() {
    bool expected = false;
    return dontClick.compare_exchange_strong(expected, true);
}

QString Host::getDeviceTypeDataDir(bool relativeOnly) {
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    return folders.getDeviceTypeDataDir(relativeOnly);
}

bool Host::decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex, quint64 sectionPercent,
                         const QByteArray& password, quint64 notifyType) {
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

void Host::finishADeviceThrift(bool success, const QString& error) {
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    finishes.append({success, error});
    dontClick.store(false);
}

void Host::alertRestoreDefaultSMSApp() {
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    ++restoreAlerts;
}

QString Controller::sendADeviceInfoResult(const QString&, const QString& clientVersion, bool, qint32& resultType) {
    clientVersion_.store(clientVersion.toULongLong());
    resultType = 1;
    return {};
}

namespace {

// Listens when asked first, so that the free port it was given is known before the server
// runs; the server's own call to listen() then finds it listening.
class ListeningServerSocket : public transport::TServerSocket {
public:
    using TServerSocket::TServerSocket;
    void listen() override {
        if (!isOpen()) TServerSocket::listen();
    }
};

}  // namespace

LoopbackServer::LoopbackServer(androidControllerInterface& controller) {
    auto handler = std::make_shared<ThriftBackupHandler>(controller);
    auto processor = std::make_shared<ThriftBackupProcessor>(handler);
    auto socket = std::make_shared<ListeningServerSocket>("127.0.0.1", 0);
    server_ = std::make_shared<server::TThreadedServer>(processor, socket,
                                                        std::make_shared<transport::TBufferedTransportFactory>(),
                                                        ThriftLinkConfiguration::binaryProtocolFactory());
    socket->listen();
    port_ = socket->getPort();
    thread_ = std::thread([server = server_] {
        try {
            server->serve();
        } catch (...) {
        }
    });
}

LoopbackServer::~LoopbackServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::unique_ptr<ThriftBackupClient> connectPhone(int port) {
    auto socket = std::make_shared<transport::TSocket>("127.0.0.1", port);
    auto buffered = std::make_shared<transport::TBufferedTransport>(socket);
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

GuideBar::GuideBar() { ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::AndroidGuide, this); }

GuideBar::~GuideBar() { ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::AndroidGuide, nullptr); }

}  // namespace TransferTestRig
