#include "android/androidController.h"

#include "android/LinkConnection.h"
#include "android/LinkPeer.h"
#include "android/LinkPhoneSession.h"
#include "android/LinkPortOffset.h"
#include "android/androidLinkViews.h"
#include "model/commonController.h"
#include "platform/Deadline.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

namespace {

const char* const kNoConnectedDevice = "Error: No Connected Device";
const char* const kReadingInProgress = "Error: Reading Device in Progress";
// The transfer's own answer to the steps after a start it refused.
const char* const kTransferNotStarted = "Error: The transfer did not start, so nothing was stored";

}  // namespace

androidController& androidController::sharedInstance() {
    // Never destroyed: the servers and their threads live as long as the program.
    static androidController* const instance = new androidController(LinkPorts::fromEnvironment());
    return *instance;
}

androidController::androidController(const LinkPorts& ports, LinkPortReservation::Sockets sockets)
    : ports_(ports),
      thriftPortAddon_(LinkPortOffset::choose(ports)),
      thriftController_(std::make_unique<AndroidThriftController>(*this, ports, std::move(sockets))),
      device_(std::make_shared<aDeviceCommon>()) {
    // A phone that went away without a word is noticed without waiting for its next call.
    if (QCoreApplication::instance() && Dispatch::isMainThread()) {
        sessionTimer_ = std::make_unique<QTimer>();
        sessionTimer_->setInterval(500);
        QObject::connect(sessionTimer_.get(), &QTimer::timeout, [this] { checkSession(); });
        sessionTimer_->start();
    }
}

androidController::~androidController() {
    sessionTimer_.reset();
    stopServers();
    delete listener_;
}

// ---- Fields ----

std::shared_ptr<aDeviceCommon> androidController::myADeviceCommon() const {
    std::lock_guard lock(fieldsMutex_);
    return device_;
}

void androidController::setMyADeviceCommon(std::shared_ptr<aDeviceCommon> device) {
    std::lock_guard lock(fieldsMutex_);
    device_ = std::move(device);
}

QString androidController::FDeviceIP() const {
    std::lock_guard lock(fieldsMutex_);
    return deviceIP_;
}

void androidController::setFDeviceIP(const QString& value) {
    std::lock_guard lock(fieldsMutex_);
    deviceIP_ = value;
}

QString androidController::FCurrentFileName() const {
    std::lock_guard lock(fieldsMutex_);
    return currentFileName_;
}

void androidController::setFCurrentFileName(const QString& value) {
    std::lock_guard lock(fieldsMutex_);
    currentFileName_ = value;
}

void androidController::setClock(LinkPhoneSession::Now now) {
    std::lock_guard lock(clockMutex_);
    clock_ = std::move(now);
}

LinkPhoneSession::Clock::time_point androidController::now() const {
    std::lock_guard lock(clockMutex_);
    return clock_ ? clock_() : LinkPhoneSession::Clock::now();
}

std::shared_ptr<LinkPhoneSession> androidController::newSession(const QString& identity,
                                                                const QString& peer) const {
    LinkPhoneSession::Now clock;
    {
        std::lock_guard lock(clockMutex_);
        clock = clock_;
    }
    return std::make_shared<LinkPhoneSession>(identity, peer, std::move(clock));
}

std::chrono::milliseconds androidController::liveGrace() const {
    const std::chrono::milliseconds grace = sessionGrace();
    return keyRetryOpen_.load() ? std::max<std::chrono::milliseconds>(grace, kKeyRetryWindow) : grace;
}

QString androidController::connectedPeerAddress() const {
    std::shared_ptr<LinkPhoneSession> session;
    {
        std::lock_guard lock(fieldsMutex_);
        session = session_;
    }
    return session && session->alive(now(), liveGrace()) ? session->address() : QString();
}

QString androidController::sessionIdentity() const {
    std::lock_guard lock(fieldsMutex_);
    return session_ ? session_->identity() : QString();
}

QString androidController::typedCodeAddress() const {
    std::lock_guard lock(fieldsMutex_);
    return typedCodeAddress_;
}

void androidController::setTypedCodeAddress(const QString& address) {
    const QString normalised = LinkPeer::normalised(address);
    std::lock_guard lock(fieldsMutex_);
    typedCodeAddress_ = normalised;
}

bool androidController::isTrustedPeer(const QString& address) const {
    const QString peer = LinkPeer::normalised(address);
    if (peer.isEmpty()) return false;
    {
        std::lock_guard lock(fieldsMutex_);
        if (peer == typedCodeAddress_) return true;
    }
    return peer == connectedPeerAddress();
}

bool androidController::isPhoneAddress(const QString& address) const {
    const QString peer = LinkPeer::normalised(address);
    if (peer.isEmpty()) return false;
    {
        std::lock_guard lock(fieldsMutex_);
        if (peer == phoneAddress_ || peer == typedCodeAddress_) return true;
    }
    return peer == connectedPeerAddress();
}

bool androidController::callerIsThePhone(bool join) {
    LinkConnection* connection = LinkPeer::connection();
    const QString peer = LinkPeer::current();
    std::shared_ptr<LinkPhoneSession> session;
    {
        std::lock_guard lock(fieldsMutex_);
        session = session_;
    }
    if (!connection || peer.isEmpty() || !session || peer != session->address()) return false;
    if (!session->alive(now(), liveGrace())) return false;
    if (connection->session() == session.get()) return true;
    // A connection that introduced itself as another phone is not this phone's, whatever its
    // address; one that said nothing is the phone's further connection (HTTP, another server).
    if (!connection->identity().isEmpty() && connection->identity() != session->identity()) return false;
    if (join) connection->join(session);
    return true;
}

bool androidController::keyOnlyCaller() const {
    if (!keyRetryOpen_.load()) return false;
    // A connection that shook hands is the phone's own (callerIsThePhone holds it to the
    // session's identity); one that never did may be any program at the phone's address.
    const LinkConnection* connection = LinkPeer::connection();
    if (connection && !connection->identity().isEmpty()) return false;
    std::lock_guard lock(fieldsMutex_);
    const std::shared_ptr<LinkPhoneSession> failed = keyRetrySession_.lock();
    return failed && failed == session_;
}

std::shared_ptr<androidTransferInterface> androidController::currentTransfer() const {
    std::lock_guard lock(fieldsMutex_);
    return transfer_;
}

void androidController::abandonTransfer() {
    if (const auto transfer = currentTransfer()) transfer->transferAbandoned();
}

void androidController::endSessionLocked() {
    std::shared_ptr<LinkPhoneSession> session;
    {
        std::lock_guard lock(fieldsMutex_);
        session.swap(session_);
    }
    if (session) session->end();
    const auto device = myADeviceCommon();
    const bool running = device->fConnectionStatus() == aDeviceCommon::kTransferRunning;
    const bool keyRetry = keyRetryOpen_.exchange(false);
    // The phone is gone in the middle of a transfer, or while its backup waited for another key:
    // nothing more comes, and the window must not stay locked for it nor keep what it sent.
    if (running || keyRetry) abandonTransfer();
    // The next accepted phone is taken at once.
    if (running) device->setFConnectionStatus(aDeviceCommon::kReady);
    transferFailed_.store(false);
}

void androidController::checkSession() {
    std::shared_ptr<LinkPhoneSession> session;
    {
        std::lock_guard lock(fieldsMutex_);
        session = session_;
    }
    if (!session || session->alive(now(), liveGrace())) return;
    // The main thread never waits for an operation (one may be waiting for the main thread):
    // a busy link is looked at again on the next tick.
    std::unique_lock operations(operationsMutex_, std::try_to_lock);
    if (!operations.owns_lock()) return;
    {
        std::lock_guard lock(fieldsMutex_);
        if (session_ != session) return;
    }
    endSessionLocked();
}

void androidController::offline() {
    std::lock_guard lock(operationsMutex_);
    // Ignored, as from a stranger, on a connection that may only bring the waiting key.
    if (keyOnlyCaller()) return;
    if (callerIsThePhone()) endSessionLocked();
}

ThriftBackupProcessor::Admission androidController::admitCall(const std::string& method) {
    // Any host may introduce itself; nothing else is read from a host that is not the phone. An
    // introduction does not make a connection the phone's: the handshake decides.
    const bool introduction =
        method == "SendADeviceInfo" || method == "GetBackupConfig" || method == "Offline";
    // While the phone's backup waits for its key, a connection that never shook hands is
    // refused everything but the key, before it joins the session or its arguments are read.
    if (!introduction && method != "BackupFinishWhatsapp" && keyOnlyCaller())
        return ThriftBackupProcessor::Admission::Refused;
    if (callerIsThePhone(!introduction)) return ThriftBackupProcessor::Admission::Full;
    if (introduction) return ThriftBackupProcessor::Admission::Small;
    return ThriftBackupProcessor::Admission::Refused;
}

void androidController::setTransfer(std::shared_ptr<androidTransferInterface> transfer) {
    std::lock_guard lock(fieldsMutex_);
    transfer_ = std::move(transfer);
}

void androidController::setAlertPresenter(androidLinkAlertPresenter* presenter) {
    std::lock_guard lock(fieldsMutex_);
    alertPresenter_ = presenter;
}

void androidController::setViews(androidLinkViews* views) {
    std::lock_guard lock(fieldsMutex_);
    views_ = views;
}

androidLinkViews* androidController::views() const {
    std::lock_guard lock(fieldsMutex_);
    return views_;
}

bool androidController::phoneConnected() const {
    return myADeviceCommon()->fConnectionStatus() != aDeviceCommon::kReady &&
           !connectedPeerAddress().isEmpty();
}

// ---- Start ----

void androidController::startListenDevice() {
    startAndroidThread();
    broadcastToAdevice();
    listenerFailed_ = !listenADeviceBroadcast();
    reportTakenPorts(40);
    // The phone learns that the servers are gone when the program ends.
    if (auto* app = QCoreApplication::instance()) {
        quitContext_ = std::make_unique<QObject>();
        QObject::connect(app, &QCoreApplication::aboutToQuit, quitContext_.get(),
                         [this] { sendToAdevice(false); });
    }
}

void androidController::startAndroidThread() {
    setMyADeviceCommon(std::make_shared<aDeviceCommon>());
    if (androidThreadCommon_.joinable()) return;  // the servers run already
    // Held before any server starts and before the offset is announced: a port another program
    // takes after the draw moves the link to another offset, never costs it one server.
    const auto offset = thriftController_->reservePorts(thriftPortAddon_.load());
    if (offset) thriftPortAddon_.store(*offset);
    noPortsHeld_.store(!offset || !thriftController_->unopenedPorts().isEmpty());
    androidThreadCommon_ = std::thread([this] { androidThreadCommon_ThreadStart(); });
    androidThreadSendTableRow_ = std::thread([this] { androidThreadSendTableRow_ThreadStart(); });
}

void androidController::androidThreadCommon_ThreadStart() {
    const quint8 offset = thriftPortAddon_.load();
    thriftController_->startServerCommonTraditionalWithThriftPortAddon(offset);
    thriftController_->startServerCommonWithThriftPortAddon(offset);
}

void androidController::androidThreadSendTableRow_ThreadStart() {
    const quint8 offset = thriftPortAddon_.load();
    thriftController_->startServerSendTableRowTraditionalWithThriftPortAddon(offset);
    thriftController_->startServerSendTableRowWithThriftPortAddon(offset);
}

void androidController::stopServers() { stopServers(std::chrono::milliseconds::max()); }

bool androidController::stopServers(std::chrono::milliseconds bound) {
    const Deadline deadline(bound);
    // Before the sockets go: a call being handled must not take another row or step.
    ending_.store(true);
    throttle_.stop();
    thriftController_->beginStopServers();
    // The link threads leave their HTTP servers within a fraction of a second once these stop
    // accepting (the accept loop looks at its stop flag five times a second).
    if (androidThreadCommon_.joinable()) androidThreadCommon_.join();
    if (androidThreadSendTableRow_.joinable()) androidThreadSendTableRow_.join();
    return thriftController_->waitServersStopped(deadline.at());
}

bool androidController::endLink(std::chrono::milliseconds bound) {
    if (!stopServers(bound)) return false;
    // No call runs any more, so the lock is free.
    std::lock_guard lock(operationsMutex_);
    endSessionLocked();
    return true;
}

// ---- Alerts ----

namespace {

constexpr AndroidThriftController::Server kServers[] = {
    AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
    AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact};

}  // namespace

bool androidController::noServerListening() const {
    return std::all_of(std::begin(kServers), std::end(kServers), [this](auto server) {
        return thriftController_->serverState(server) == LinkServerState::Failed;
    });
}

QString androidController::takenPorts() const {
    // The servers fail together when the four ports could not be held: the ports named are
    // those of the offset tried last that could not be opened, not all four.
    QStringList tcp;
    for (const int port : thriftController_->unopenedPorts()) tcp << QString::number(port);
    QStringList parts;
    if (!tcp.isEmpty()) parts << tcp.join(QStringLiteral(", ")) + QStringLiteral(" (TCP)");
    if (listenerFailed_) parts << QString::number(ports_.udpListenPort) + QStringLiteral(" (UDP)");
    return parts.join(QStringLiteral(", "));
}

void androidController::reportTakenPorts(int triesLeft) {
    if (portsReported_) return;
    // The servers start on the link threads: wait until each has bound its port or failed.
    const bool pending = std::any_of(std::begin(kServers), std::end(kServers), [this](auto server) {
        return thriftController_->serverState(server) == LinkServerState::NotStarted;
    });
    if (pending && triesLeft > 0 && sessionTimer_) {
        QTimer::singleShot(50, sessionTimer_.get(), [this, triesLeft] { reportTakenPorts(triesLeft - 1); });
        return;
    }
    const QString taken = takenPorts();
    if (taken.isEmpty()) return;
    // Said once: standard output alone reaches nobody who started the program from a menu.
    portsReported_ = true;
    // Phones cannot connect only when no server listens; with the datagram port alone taken
    // they still can (through the connection code).
    showAlert(noServerListening() ? LinkAlert::PortsInUse : LinkAlert::SomePortsInUse, {}, taken);
}

void androidController::showAlert(LinkAlert alert, std::function<void(int)> completion,
                                  const QString& subject) {
    androidLinkAlertPresenter* presenter = nullptr;
    {
        std::lock_guard lock(fieldsMutex_);
        presenter = alertPresenter_;
    }
    auto show = [presenter, alert, subject, completion = std::move(completion)]() mutable {
        if (presenter) {
            presenter->showAlert(alert, subject, std::move(completion));
            return;
        }
        // Without a window nobody can answer: the alert ends at once with its last button.
        const LinkAlertText text = LinkAlertText::of(alert, subject);
        std::printf("%s: %s\n", qPrintable(text.messageText), qPrintable(text.informativeText));
        std::fflush(stdout);
        if (completion) completion(int(text.buttons.size()) - 1);
    };
    // Never wait for the user on a server thread.
    if (Dispatch::isMainThread()) {
        show();
    } else {
        Dispatch::mainAsync(std::move(show));
    }
}

void androidController::alertNewConnection(const QString& identity, const QString& subject) {
    // Set before the sheet is queued, so a retry of the phone meanwhile does not queue another,
    // and no later host takes the place of the phone the sheet names.
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), true);
    showAlert(
        LinkAlert::NewConnection,
        [this, identity](int button) {
            // "Accept New Connection": the phone the sheet names is remembered, and its retried
            // SendADeviceInfo is accepted.
            if (button == 0) acceptNewConnection(identity);
            commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"),
                                                      QVariant());
        },
        subject);
}

void androidController::acceptNewConnection(const QString& identity) {
    std::unique_lock operations(operationsMutex_, std::try_to_lock);
    if (!operations.owns_lock()) {
        // An operation runs and may be waiting for the main thread: accept right after it.
        if (sessionTimer_)
            QTimer::singleShot(20, sessionTimer_.get(), [this, identity] { acceptNewConnection(identity); });
        return;
    }
    if (!identity.isEmpty()) acceptance_.accept(identity);
    const bool running =
        myADeviceCommon()->fConnectionStatus() == aDeviceCommon::kTransferRunning && !transferFailed_.load();
    if (running) {
        // A running transfer is never touched: the accepted phone is taken once it has ended.
        std::lock_guard lock(fieldsMutex_);
        acceptedNext_ = identity;
        return;
    }
    // The phone before loses its trust; the accepted one's retry is taken.
    endSessionLocked();
    myADeviceCommon()->setFConnectionStatus(aDeviceCommon::kReady);
}

void androidController::alertNeedUpdateAppOnAndroid() { showAlert(LinkAlert::NeedUpdateAppOnAndroid); }

void androidController::alertNeedUpdateAppOnMac() { showAlert(LinkAlert::NeedUpdateAppOnMac); }

void androidController::alertRestoreDefaultSMSApp() { showAlert(LinkAlert::RestoreDefaultSMSApp); }

// ---- Transfer checks ----

androidTransferInterface* androidController::admit(TransferStep step, QString& text, qint32& resultType) {
    const quint64 status = myADeviceCommon()->fConnectionStatus();
    const std::shared_ptr<androidTransferInterface> transfer = currentTransfer();
    resultType = -1;
    text = QString::fromLatin1(kNoConnectedDevice);
    // A call read before the backup failed is held to the same rule as one read after.
    if (step != TransferStep::KeyRetry && keyOnlyCaller()) return nullptr;
    // The program ends: what the phone sends now is not taken (nor answered; its socket goes).
    if (ending_.load() || !callerIsThePhone()) return nullptr;
    if (step == TransferStep::Start) {
        if (status == aDeviceCommon::kTransferRunning) {
            text = QString::fromLatin1(kReadingInProgress);
            return nullptr;
        }
        if (status != aDeviceCommon::kConnected && status != aDeviceCommon::kTransferFinished) return nullptr;
    } else if (status != aDeviceCommon::kTransferRunning &&
               !(step == TransferStep::KeyRetry && keyRetryOpen_.load())) {
        // After a backup that could not be read, its finish with another key is taken also once
        // the phone has shaken hands again.
        if (startRefused_.load()) text = QString::fromLatin1(kTransferNotStarted);
        return nullptr;
    }
    // The transfer object is set once by the application and kept for the program's life.
    return transfer.get();
}

QString androidController::backupStartResult(qint32 rowCount, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::Start, text, resultType);
    if (!transfer) return text;
    transferFailed_.store(false);
    keyRetryOpen_.store(false);  // a new transfer: the backup that waited for a key is given up
    text = transfer->backupStartResult(rowCount, resultType);
    startRefused_.store(resultType != 1);
    noteStepResult(resultType);
    return text;
}

void androidController::noteStepResult(qint32 resultType) {
    // A refused start or finish leaves the status at "running" with nothing running: the phone
    // may retry or start over, and is not locked out.
    if (resultType != 1 && myADeviceCommon()->fConnectionStatus() == aDeviceCommon::kTransferRunning)
        transferFailed_.store(true);
}

void androidController::transferEndedLocked() {
    // The end of a transfer ends the trust of its handshake; a phone accepted meanwhile is taken
    // at its next handshake (acceptedNext_).
    endSessionLocked();
}

QString androidController::backupStartWhatsappResult(qint32 rowCount, qint32 messageSource,
                                                     const QString& key, const QString& databaseFileName,
                                                     qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::Start, text, resultType);
    if (!transfer) return text;
    transferFailed_.store(false);
    keyRetryOpen_.store(false);
    text = transfer->backupStartWhatsappResult(rowCount, messageSource, key, databaseFileName, resultType);
    startRefused_.store(resultType != 1);
    noteStepResult(resultType);
    return text;
}

QString androidController::SendTableStartResult(qint32, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    if (!admit(TransferStep::During, text, resultType)) return text;
    if (startRefused_.load()) {
        resultType = -1;
        return QString::fromLatin1(kTransferNotStarted);
    }
    resultType = 1;
    return QString();
}

QString androidController::SendTableStart2Result(qint32 tableType, bool checktabletype, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::During, text, resultType);
    return transfer ? transfer->SendTableStart2Result(tableType, checktabletype, resultType) : text;
}

QString androidController::SendTableRowResult(const STableCellBridgeList& cells, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::During, text, resultType);
    return transfer ? transfer->SendTableRowResult(cells, resultType) : text;
}

QString androidController::SendTableRowsResult(const std::vector<STableCellBridgeList>& rows,
                                               qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::During, text, resultType);
    if (!transfer) return text;
    // After a refused start no row has a place: the batch stops the phone as a single row does.
    if (startRefused_.load()) {
        resultType = -1;
        return QString::fromLatin1(kTransferNotStarted);
    }
    // One failed row must not cost the phone the rest of the batch, but the phone must learn
    // that rows were lost (a full disk): the batch then answers "error, go on" with the text of
    // the first failure.
    std::optional<QString> failure;
    for (const auto& cells : rows) {
        // The program ends: the rows stored so far stay, the rest is not taken.
        if (ending_.load()) {
            resultType = -1;
            return QString::fromLatin1(kNoConnectedDevice);
        }
        try {
            qint32 rowResult = -1;
            const QString rowText = transfer->SendTableRowResult(cells, rowResult);
            if (rowResult != 1 && !failure) failure = rowText;
        } catch (...) {
            if (!failure) failure = QString();
        }
    }
    if (!failure) {
        resultType = 1;
        return QString();
    }
    resultType = 0;
    return failure->isEmpty() ? QStringLiteral("Error: Row Not Stored") : *failure;
}

QString androidController::SendFileResult(const QString& uri, QByteArrayView data, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::During, text, resultType);
    return transfer ? transfer->SendFileResult(uri, data, resultType) : text;
}

QString androidController::SendFileChunkResult(const QString& uri, qint32 chunkindex, qint32 chunkcount,
                                               QByteArrayView data, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::During, text, resultType);
    return transfer ? transfer->SendFileChunkResult(uri, chunkindex, chunkcount, data, resultType) : text;
}

QString androidController::SendFileChunk2Result(const QString& uri, qint32 chunkindex, qint32 chunkcount,
                                                QByteArrayView data, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::During, text, resultType);
    return transfer ? transfer->SendFileChunk2Result(uri, chunkindex, chunkcount, data, resultType) : text;
}

QString androidController::BackupFinishResult(bool allRowsSent, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::During, text, resultType);
    if (!transfer) return text;
    text = transfer->BackupFinishResult(allRowsSent, resultType);
    transferEndedLocked();
    return text;
}

QString androidController::backupFinishWhatsappResult(bool allRowsSent, const QString& retryKey,
                                                      qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::KeyRetry, text, resultType);
    if (!transfer) return text;
    text = transfer->backupFinishWhatsappResult(allRowsSent, retryKey, resultType);
    // A messages transfer has ended at its finish whatever it was answered (it is then
    // "finished"); a backup only once it was read.
    const quint64 status = myADeviceCommon()->fConnectionStatus();
    if (status == aDeviceCommon::kTransferFinished ||
        (resultType == 1 && status != aDeviceCommon::kTransferRunning)) {
        keyRetryOpen_.store(false);
        transferEndedLocked();
    } else {
        // Not read: the phone may send another key, or start over; either is taken at once.
        noteStepResult(resultType);
        const quint64 source = FMessageSource();
        if (resultType != 1 && (source == 5 || source == 6)) {
            std::lock_guard fields(fieldsMutex_);
            keyRetrySession_ = session_;
            keyRetryOpen_.store(true);
        }
    }
    return text;
}
