/*
 * Test rig for the Android link transfer, with fakes and phone-side clients. Host stands in for
 * the app: it records loader texts, backup alerts and finish results, counts calls made off the
 * main thread, and can be told to fail unpacking. Link builds the controller on free loopback
 * ports, connects host and transfer to it, starts the Android thread, and stops the servers before
 * teardown. The connect helpers open Thrift clients to the link's servers, while PileUp floods a
 * port with held connections from several loopback addresses. runPhone runs phone code on its own
 * thread while the main event loop keeps dispatching.
 */
#include "TransferTestRig.h"

#include "android/ThriftLinkConfiguration.h"
#include "model/ProgressRouter.h"
#include "output/ArchiveReader.h"
#include "platform/Dispatch.h"

#include "android/ThriftBackupMessages.h"

#include <QEventLoop>

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/THttpClient.h>
#include <thrift/transport/TSocket.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace apache::thrift;

namespace TransferTestRig {

// The folder helper reads selectedCellType through the callback each time, so a later change to it
// is seen.
Host::Host(androidController& controller, const QString& dataStore)
    : androidLinkTransferHost(controller), folders(dataStore, [this] { return selectedCellType; }) {}

// Atomically claims dontClick. Only the caller that turns it from false to true gets true;
// finishADeviceThrift clears it again.
bool Host::takeDontClickIfFree() {
    bool expected = false;
    return dontClick.compare_exchange_strong(expected, true);
}

QString Host::getDeviceTypeDataDir(bool relativeOnly) {
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    return folders.getDeviceTypeDataDir(relativeOnly);
}

// failUnpack lets a test make unpacking fail without touching the archive.
bool Host::decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                         quint64 sectionPercent, const QByteArray& password, quint64 notifyType) {
    if (failUnpack) return false;
    return ArchiveReader::decompressZIP(zipPath, destDir, sectionIndex, sectionPercent, password, notifyType);
}

// Only two source values map to a target; any other gets null.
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

// Clearing dontClick after recording the finish lets the next takeDontClickIfFree succeed.
void Host::finishADeviceThrift(bool success, const QString& error) {
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    finishes.append({success, error});
    dontClick.store(false);
}

// Host takes the controller by reference, so the controller comes first. The transfer is
// registered before the Android thread starts.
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

// The servers stop before the controller goes, so no server thread outlives it.
Link::~Link() {
    controller->stopServers();
    controller.reset();
}

// Waits until the binary socket server has left NotStarted. If it is not then Listening, 0 is
// returned instead of a port.
int Link::phonePort() {
    const auto server = AndroidThriftController::SocketBinary;
    AndroidThriftController& servers = controller->androidThriftController();
    LinkTest::waitUntil([&] { return servers.serverState(server) != LinkServerState::NotStarted; });
    if (servers.serverState(server) != LinkServerState::Listening) return 0;
    return servers.portOf(server, controller->FThriftPortAddon());
}

// One row, key 0, holding one cell at column 0 with ColType 3, named body, whose string is
// "hello".
TableRows oneSmsRow() {
    STableCell cell(0, 0, 3, "body");
    cell.DataString = "hello";
    return TableRows{{0, TableRow{{0, cell}}}};
}

// TSocket timeouts are in milliseconds: 3 s to connect, 30 s per read and write. Opening the
// buffered transport opens the socket.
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

// Connects from the given local address, so the server sees that peer, and returns null if the
// connection fails. HTTP servers get an HTTP client transport and socket servers a buffered one;
// the protocol follows the server's binary or compact kind.
std::unique_ptr<ThriftBackupClient> clientFrom(const std::string& address, Link& link,
                                               AndroidThriftController::Server server) {
    const int port =
        link.controller->androidThriftController().portOf(server, link.controller->FThriftPortAddon());
    const int fd = LinkTest::connectFrom(address.c_str(), port);
    if (fd < 0) return nullptr;
    auto socket = std::make_shared<transport::TSocket>(fd, ThriftLinkConfiguration::shared());
    socket->setRecvTimeout(30000);
    socket->setSendTimeout(30000);
    std::shared_ptr<transport::TTransport> transport;
    if (server == AndroidThriftController::HttpBinary || server == AndroidThriftController::HttpCompact) {
        transport = std::make_shared<transport::THttpClient>(socket, "127.0.0.1", "/",
                                                             ThriftLinkConfiguration::shared());
    } else {
        transport =
            std::make_shared<transport::TBufferedTransport>(socket, ThriftLinkConfiguration::shared());
    }
    const bool binary =
        server == AndroidThriftController::SocketBinary || server == AndroidThriftController::HttpBinary;
    return std::make_unique<ThriftBackupClient>(binary ? ThriftLinkConfiguration::binaryProtocol(transport)
                                                       : ThriftLinkConfiguration::compactProtocol(transport));
}

// The handshake, a serialized SendADeviceInfo call, is built once in memory and sent raw on every
// connection. One thread runs per source address, from 127.0.0.firstHost onward.
PileUp::PileUp(int port, int firstHost, int hosts, int perHost) {
    auto bytes = std::make_shared<transport::TMemoryBuffer>();
    auto out = ThriftLinkConfiguration::binaryProtocol(bytes);
    out->writeMessageBegin("SendADeviceInfo", protocol::T_CALL, 0);
    ThriftBackup_SendADeviceInfo_args{{{"Version", "2"}, {"CLIENTVERSION", "2800"}, {"MODEL", "pile-up"}},
                                      true}
        .write(out.get());
    out->writeMessageEnd();
    const std::string handshake = bytes->getBufferAsString();
    for (int host = firstHost; host < firstHost + hosts; ++host)
        threads_.emplace_back(
            [=, this] { hold("127.0.0." + std::to_string(host), port, perHost, handshake); });
}

// The stop flag is set first so every hold loop ends and the joins return.
PileUp::~PileUp() {
    stop_.store(true);
    for (auto& thread : threads_) thread.join();
}

// Keeps up to perHost connections open from one address and opens new ones as the server closes
// old ones. A failed connect ends the refill for this round.
void PileUp::hold(const std::string& address, int port, int perHost, const std::string& handshake) {
    std::vector<pollfd> held;
    while (!stop_.load()) {
        while (int(held.size()) < perHost && !stop_.load()) {
            const int fd = LinkTest::connectFrom(address.c_str(), port);
            if (fd < 0) break;
            ::send(fd, handshake.data(), handshake.size(), MSG_NOSIGNAL);
            held.push_back(pollfd{fd, POLLRDHUP, 0});
            ++opened_;
        }
        // Only the end of a connection is looked for: the answers stay unread.
        ::poll(held.data(), held.size(), 50);
        for (auto it = held.begin(); it != held.end();) {
            if (it->revents & (POLLRDHUP | POLLHUP | POLLERR)) {
                ::close(it->fd);
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        // The pause keeps the loop from spinning when the poll returns at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Connections still held at stop are closed here.
    for (const pollfd& connection : held) ::close(connection.fd);
}

// The main thread runs an event loop while the phone code runs, so main-thread work the transfer
// dispatches still runs. The thread quits the loop through mainAsync, then is joined. An
// exception's message is returned, or an empty string if none was thrown.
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

// Receives the Android guide progress while the object lives; the destructor unregisters it.
GuideBar::GuideBar() {
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::AndroidGuide, this);
}

GuideBar::~GuideBar() {
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::AndroidGuide, nullptr);
}

}  // namespace TransferTestRig
