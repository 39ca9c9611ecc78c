#include "android/androidController.h"

#include "android/LinkPeer.h"
#include "android/androidLinkViews.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <cstdio>
#include <optional>

namespace {

const char* const kNoConnectedDevice = "Error: No Connected Device";
const char* const kReadingInProgress = "Error: Reading Device in Progress";

quint8 drawPortAddon(const LinkPorts& ports) {
    if (ports.portOffset) return quint8(*ports.portOffset);
    // 255 values, 0 to 254: the four ports of N = 254 end at base + 257.
    return quint8(QRandomGenerator::global()->bounded(int(androidController::kMaxPortAddon) + 1));
}

}  // namespace

androidController& androidController::sharedInstance() {
    // Never destroyed: the servers and their threads live as long as the program.
    static androidController* const instance = new androidController(LinkPorts::fromEnvironment());
    return *instance;
}

androidController::androidController(const LinkPorts& ports)
    : ports_(ports),
      thriftPortAddon_(drawPortAddon(ports)),
      thriftController_(std::make_unique<AndroidThriftController>(*this, ports)),
      device_(std::make_shared<aDeviceCommon>()) {}

androidController::~androidController() {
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

QString androidController::connectedPeerAddress() const {
    std::lock_guard lock(fieldsMutex_);
    return connectedPeer_;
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
    std::lock_guard lock(fieldsMutex_);
    return peer == connectedPeer_ || peer == typedCodeAddress_;
}

ThriftBackupProcessor::Admission androidController::admitCall(const std::string& method) const {
    const QString peer = LinkPeer::current();
    bool connected = false;
    {
        std::lock_guard lock(fieldsMutex_);
        connected = !peer.isEmpty() && peer == connectedPeer_;
    }
    if (connected) return ThriftBackupProcessor::Admission::Full;
    // Any host may introduce itself; nothing else is read from a host that is not the phone.
    if (method == "SendADeviceInfo" || method == "GetBackupConfig" || method == "Offline") {
        return ThriftBackupProcessor::Admission::Small;
    }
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

bool androidController::phoneConnected() const {
    return myADeviceCommon()->fConnectionStatus() != aDeviceCommon::kReady &&
           !connectedPeerAddress().isEmpty();
}

// ---- Start ----

void androidController::startListenDevice() {
    startAndroidThread();
    broadcastToAdevice();
    listenADeviceBroadcast();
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
    androidThreadCommon_ = std::thread([this] { androidThreadCommon_ThreadStart(); });
    androidThreadSendTableRow_ = std::thread([this] { androidThreadSendTableRow_ThreadStart(); });
}

void androidController::androidThreadCommon_ThreadStart() {
    thriftController_->startServerCommonTraditionalWithThriftPortAddon(thriftPortAddon_);
    thriftController_->startServerCommonWithThriftPortAddon(thriftPortAddon_);
}

void androidController::androidThreadSendTableRow_ThreadStart() {
    thriftController_->startServerSendTableRowTraditionalWithThriftPortAddon(thriftPortAddon_);
    thriftController_->startServerSendTableRowWithThriftPortAddon(thriftPortAddon_);
}

void androidController::stopServers() {
    thriftController_->stopServers();
    if (androidThreadCommon_.joinable()) androidThreadCommon_.join();
    if (androidThreadSendTableRow_.joinable()) androidThreadSendTableRow_.join();
}

// ---- Alerts ----

void androidController::showAlert(LinkAlert alert, std::function<void(int)> completion) {
    androidLinkAlertPresenter* presenter = nullptr;
    {
        std::lock_guard lock(fieldsMutex_);
        presenter = alertPresenter_;
    }
    auto show = [presenter, alert, completion = std::move(completion)]() mutable {
        if (presenter) {
            presenter->showAlert(alert, std::move(completion));
            return;
        }
        // Without a window nobody can answer: the alert ends at once with its last button.
        const LinkAlertText text = LinkAlertText::of(alert);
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

void androidController::alertNewConnection() {
    // Set before the sheet is queued, so a retry of the phone meanwhile does not queue another.
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), true);
    showAlert(LinkAlert::NewConnection, [this](int button) {
        QString pending;
        {
            std::lock_guard lock(fieldsMutex_);
            pending.swap(pendingIdentity_);
        }
        if (button == 0) {
            // "Accept New Connection": the phone that asked is remembered, and its retried
            // SendADeviceInfo is accepted.
            if (!pending.isEmpty()) acceptance_.accept(pending);
            myADeviceCommon()->setFConnectionStatus(aDeviceCommon::kReady);
        }
        commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
    });
}

void androidController::alertNeedUpdateAppOnAndroid() { showAlert(LinkAlert::NeedUpdateAppOnAndroid); }

void androidController::alertNeedUpdateAppOnMac() { showAlert(LinkAlert::NeedUpdateAppOnMac); }

void androidController::alertRestoreDefaultSMSApp() { showAlert(LinkAlert::RestoreDefaultSMSApp); }

// ---- Transfer checks ----

androidTransferInterface* androidController::admit(TransferStep step, QString& text, qint32& resultType) {
    const QString peer = LinkPeer::current();
    const quint64 status = myADeviceCommon()->fConnectionStatus();
    std::shared_ptr<androidTransferInterface> transfer;
    QString connected;
    {
        std::lock_guard lock(fieldsMutex_);
        transfer = transfer_;
        connected = connectedPeer_;
    }
    resultType = -1;
    text = QString::fromLatin1(kNoConnectedDevice);
    if (peer.isEmpty() || peer != connected) return nullptr;
    if (step == TransferStep::Start) {
        if (status == aDeviceCommon::kTransferRunning) {
            text = QString::fromLatin1(kReadingInProgress);
            return nullptr;
        }
        if (status != aDeviceCommon::kConnected && status != aDeviceCommon::kTransferFinished) return nullptr;
    } else if (status != aDeviceCommon::kTransferRunning) {
        return nullptr;
    }
    // The transfer object is set once by the application and kept for the program's life.
    return transfer.get();
}

QString androidController::backupStartResult(qint32 rowCount, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::Start, text, resultType);
    return transfer ? transfer->backupStartResult(rowCount, resultType) : text;
}

QString androidController::backupStartWhatsappResult(qint32 rowCount, qint32 messageSource,
                                                     const QString& key, const QString& databaseFileName,
                                                     qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::Start, text, resultType);
    return transfer ? transfer->backupStartWhatsappResult(rowCount, messageSource, key, databaseFileName,
                                                          resultType)
                    : text;
}

QString androidController::SendTableStartResult(qint32, qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    if (!admit(TransferStep::During, text, resultType)) return text;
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
    // One failed row must not cost the phone the rest of the batch, but the phone must learn
    // that rows were lost (a full disk): the batch then answers "error, go on" with the text of
    // the first failure.
    std::optional<QString> failure;
    for (const auto& cells : rows) {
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
    return transfer ? transfer->BackupFinishResult(allRowsSent, resultType) : text;
}

QString androidController::backupFinishWhatsappResult(bool allRowsSent, const QString& retryKey,
                                                      qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    QString text;
    auto* transfer = admit(TransferStep::During, text, resultType);
    return transfer ? transfer->backupFinishWhatsappResult(allRowsSent, retryKey, resultType) : text;
}
