#pragma once

#include "android/AndroidThriftController.h"
#include "android/LinkHandshakeThrottle.h"
#include "android/LinkPhoneAcceptance.h"
#include "android/LinkPhoneSession.h"
#include "android/LinkPortOffset.h"
#include "android/LinkPortReservation.h"
#include "android/LinkPorts.h"
#include "android/ThriftBackupProcessor.h"
#include "android/aDeviceCommon.h"
#include "android/androidControllerInterface.h"
#include "android/androidLinkAlerts.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

class androidLinkViews;
class QTimer;
class QUdpSocket;

// The process-wide link controller of the phone link: the port offset, the phone's address and
// record, the two link threads with the four servers, the discovery datagrams, the handshake, and
// the checks in front of the transfer steps.
//
// Threads: the service operations run on the server threads and are serialised by one lock
// (operationsMutex_), which the main thread only ever tries to take (it never waits for it). The datagram
// operations, the alerts and the view updates run on the main thread; a server thread hands a view update
// over with Dispatch::mainSync and an alert with Dispatch::mainAsync, so no server thread waits for the user.
//
// The peer is checked, which the phone protocol itself does not do. A phone is accepted, not
// assumed: its handshake is taken only when the user accepted that phone once (the new-device
// alert, then the phone's Retry; remembered by its handshake identity, LinkPhoneAcceptance), or
// when it is the first phone from the address of a connection code the user typed. Handshakes
// are paced per host and, but for the accepted phone at its known address, across all hosts
// together (LinkHandshakeThrottle), so identities cannot be guessed quickly from any number of
// hosts; a handshake waiting for its turn ends when its peer goes.
//
// Trust belongs to the accepted handshake, not to an address: it opens a phone session
// (LinkPhoneSession) with the phone's identity and TCP address. Transfer calls are answered on
// the connection that shook hands, and on further connections of the same address that did not
// introduce themselves as another phone, while the session lives; it ends at Offline, at the end
// of a transfer, when another phone is accepted, and when the phone's connections have all been
// closed for longer than the session grace (or, after a WhatsApp backup that could not be read,
// than the key retry window). While a backup waits for its key, a connection that did not shake
// hands itself takes only the key, until the phone shakes hands again. Calls from anywhere else
// are refused before their arguments are read (admitCall), and calls in a state where they make
// no sense are refused with "Error: No Connected Device". A transfer whose phone went away gives
// its lock back.
class androidController : public androidControllerInterface {
public:
    static constexpr quint8 kMaxPortAddon = LinkPortOffset::kMaxOffset;
    // Addresses whose datagram alert was shown; beyond this the memory starts afresh.
    static constexpr int kMaxRememberedAlertAddresses = 1024;

    // The one controller of the program, with the ports of LinkPorts::fromEnvironment().
    static androidController& sharedInstance();

    // `sockets` opens and closes the servers' listening sockets: the system's, or a test's that
    // fails chosen ports.
    explicit androidController(const LinkPorts& ports,
                               LinkPortReservation::Sockets sockets = LinkPortReservation::systemSockets());
    ~androidController() override;
    androidController(const androidController&) = delete;
    androidController& operator=(const androidController&) = delete;

    // Fields.
    std::shared_ptr<aDeviceCommon> myADeviceCommon() const;
    void setMyADeviceCommon(std::shared_ptr<aDeviceCommon> device);
    // The offset of the four TCP ports: drawn when the controller is made, and from the start of
    // the servers on the one whose ports they hold (the one tried last when none could be held).
    quint8 FThriftPortAddon() const { return thriftPortAddon_.load(); }
    quint64 FDeviceProcessID() const { return deviceProcessID_.load(); }
    void setFDeviceProcessID(quint64 value) { deviceProcessID_.store(value); }
    QString FDeviceIP() const;
    void setFDeviceIP(const QString& value);
    AndroidThriftController& androidThriftController() { return *thriftController_; }
    quint64 FMessageSource() const { return messageSource_.load(); }
    void setFMessageSource(quint64 value) { messageSource_.store(value); }
    QString FCurrentFileName() const;
    void setFCurrentFileName(const QString& value);
    quint64 clientAppVersion() const override { return clientAppVersion_.load(); }
    void setClientAppVersion(quint64 value) { clientAppVersion_.store(value); }
    // How long a phone session outlives its last connection: a phone that opens a connection
    // per HTTP request, or moves to another server, comes back within it.
    static constexpr std::chrono::seconds kSessionGrace{30};
    // How long a phone whose WhatsApp backup could not be read may still send another key
    // (BackupFinishWhatsapp), however long its connections have been closed: the user types the
    // 64 digits on the phone meanwhile, and the phone may use a fresh connection per call.
    static constexpr std::chrono::minutes kKeyRetryWindow{10};
    // The TCP address of the phone whose session is alive (empty when there is none).
    QString connectedPeerAddress() const;
    // The identity of the phone whose session the link holds (empty when none): during a
    // transfer call, the phone that makes it.
    QString sessionIdentity() const;
    // Names the phone's history row without selecting it. Main thread.
    void namePhoneRow(const QString& name);
    // Test seams: the session grace, the link's clock (the steady clock when empty; set before
    // the phone connects), and the pacing of handshakes.
    void setSessionGrace(std::chrono::milliseconds grace) { sessionGraceMs_.store(grace.count()); }
    void setClock(LinkPhoneSession::Now now);
    // True while the phone may send another key for its WhatsApp backup.
    bool keyRetryOpen() const { return keyRetryOpen_.load(); }
    LinkHandshakeThrottle& handshakeThrottle() { return throttle_; }
    // Ends the session whose connections are gone (the main thread does so twice a second).
    void checkSession();
    // The address of the connection code the user typed last (empty before and once a phone
    // from there was accepted): the first phone shaking hands from there is accepted and
    // remembered by its identity.
    QString typedCodeAddress() const;
    void setTypedCodeAddress(const QString& address);
    // The live session's address or the typed code's address: hosts the servers keep open for.
    bool isTrustedPeer(const QString& address) const;
    // Those and the address where the accepted phone last shook hands: hosts never refused a
    // connection for strangers' and never paced with all hosts together.
    bool isPhoneAddress(const QString& address) const;
    LinkPhoneAcceptance& phoneAcceptance() { return acceptance_; }
    // Whether a call of this method from LinkPeer::current() is read at all, and with which
    // limits: the handshake calls from any host (small), everything from the phone's session.
    ThriftBackupProcessor::Admission admitCall(const std::string& method);
    const LinkPorts& ports() const { return ports_; }

    // Collaborators, set by the application before startListenDevice (tests set doubles). The
    // controller does not own the presenter and the views; they must outlive it.
    void setTransfer(std::shared_ptr<androidTransferInterface> transfer);
    void setAlertPresenter(androidLinkAlertPresenter* presenter);
    void setViews(androidLinkViews* views);

    // Start of the whole link, main thread: the servers, the start-up broadcast, the listener.
    void startListenDevice();
    // Opens the four ports (another offset when one of the drawn offset's is taken meanwhile),
    // then starts the link threads, whose servers take them.
    void startAndroidThread();
    void androidThreadCommon_ThreadStart();
    void androidThreadSendTableRow_ThreadStart();
    // Ends the servers and joins the link threads and those of the connections: no transfer
    // step is taken any more, the servers stop accepting, every connection is ended (the phone
    // is sent nothing more; its socket is shut down, which wakes a blocked read) and a call being
    // handled stops at its next row. Main thread. Without a bound it is for tests and the
    // destructor, with no service call waiting in Dispatch::mainSync (it would wait for the main
    // thread that waits here); with a bound, false when a thread still runs at its end.
    void stopServers();
    bool stopServers(std::chrono::milliseconds bound);
    // The link's part of the program's end (after the event loop, Dispatch quitting): the
    // servers stop within `bound`, and then a transfer cut short is given up as when its phone
    // goes (its rows stay; a WhatsApp backup half received goes). False when a thread of the
    // link still runs at the end of the bound: what it uses must not be torn down.
    bool endLink(std::chrono::milliseconds bound);
    // True once the servers stop: transfer steps are refused and a batch of rows ends.
    bool ending() const { return ending_.load(); }

    // Discovery datagrams, main thread.
    void broadcastToAdevice();
    // YES: ServerOnline to FDeviceIP; NO: ServerOffline to FDeviceIP.
    void sendToAdevice(bool online);
    // Binds the datagram listener; false when the port cannot be bound.
    bool listenADeviceBroadcast();
    // What the listener does with one datagram (public for the connection guide's tests).
    void handleADeviceDatagram(const QByteArray& payload, const QHostAddress& sender);
    // Shows an update alert caused by a datagram, at most once per phone address and never
    // while another of its kind is on screen.
    void alertOncePerPhone(const QHostAddress& sender, LinkAlert alert);

    // Handshake.
    QString sendADeviceInfoResult(const QMap<QString, QString>& info, const QString& version,
                                  const QString& clientAppVersion, bool ignoreNotifyUpdate,
                                  qint32& resultType) override;
    static QString sendADeviceInfoResult_GetErrorContinueJsonString1000(quint64 clientVersion);
    static QString sendADeviceInfoResult_GetErrorContinueJsonString1001(quint64 clientVersion);
    static QString sendADeviceInfoResult_GetUpdate(quint64 clientVersion);
    static QString sendADeviceInfoResult_GetSuccess(quint64 clientVersion);
    // Where the phone app is downloaded; sent to outdated phone apps.
    static QString appDownloadAddress();

    // Alerts: put up on the main thread; from another thread they are queued and the caller
    // goes on at once. The new-device alert names the phone (subject) and accepts that one.
    void alertNewConnection(const QString& identity = QString(), const QString& subject = QString());
    void alertNeedUpdateAppOnAndroid();
    void alertNeedUpdateAppOnMac();
    void alertRestoreDefaultSMSApp();

    // Transfer calls: checked here, done by the transfer implementation.
    QString backupStartResult(qint32 rowCount, qint32& resultType) override;
    QString backupStartWhatsappResult(qint32 rowCount, qint32 messageSource, const QString& key,
                                      const QString& databaseFileName, qint32& resultType) override;
    QString SendTableStartResult(qint32 tableType, qint32& resultType) override;
    QString SendTableStart2Result(qint32 tableType, bool checktabletype, qint32& resultType) override;
    QString SendTableRowResult(const STableCellBridgeList& cells, qint32& resultType) override;
    QString SendTableRowsResult(const std::vector<STableCellBridgeList>& rows, qint32& resultType) override;
    QString SendFileResult(const QString& uri, QByteArrayView data, qint32& resultType) override;
    QString SendFileChunkResult(const QString& uri, qint32 chunkindex, qint32 chunkcount, QByteArrayView data,
                                qint32& resultType) override;
    QString SendFileChunk2Result(const QString& uri, qint32 chunkindex, qint32 chunkcount,
                                 QByteArrayView data, qint32& resultType) override;
    QString BackupFinishResult(bool allRowsSent, qint32& resultType) override;
    QString backupFinishWhatsappResult(bool allRowsSent, const QString& retryKey,
                                       qint32& resultType) override;
    void offline() override;

    // The ports the link could not take ("60000, 60002 (TCP), 60257 (UDP)"), empty when all
    // servers and the datagram listener run. Main thread, once the servers have started.
    QString takenPorts() const;
    // Whether none of the four servers listens (phones cannot connect at all): the link holds
    // its four ports or none.
    bool noServerListening() const;

private:
    // KeyRetry: BackupFinishWhatsapp, also taken after a new handshake while the key retry is open.
    enum class TransferStep { Start, During, KeyRetry };
    // The transfer implementation when the caller is the connected phone and the state allows
    // the step; otherwise null with the refusal in text and resultType.
    androidTransferInterface* admit(TransferStep step, QString& text, qint32& resultType);
    void showAlert(LinkAlert alert, std::function<void(int)> completion = {},
                   const QString& subject = QString());
    void showConnectedPhone(const QString& name);
    // The window's views the link was given (null before); any thread.
    androidLinkViews* views() const;
    bool phoneConnected() const;
    std::chrono::milliseconds sessionGrace() const {
        return std::chrono::milliseconds(sessionGraceMs_.load());
    }
    // The transfer object the application set (null before).
    std::shared_ptr<androidTransferInterface> currentTransfer() const;
    // Nothing more comes of the phone's transfer, or of its backup waiting for a key.
    void abandonTransfer();
    // How long the phone's session outlives its last connection now: the grace, or the key
    // retry window while that is open.
    std::chrono::milliseconds liveGrace() const;
    LinkPhoneSession::Clock::time_point now() const;
    std::shared_ptr<LinkPhoneSession> newSession(const QString& identity, const QString& peer) const;
    // Whether the current call comes from the phone's live session; a connection that did not
    // introduce itself as another phone joins it. Server threads.
    bool callerIsThePhone(bool join = true);
    // Whether the current call comes on a connection that never shook hands while the backup of
    // the live session waits for its key: such a connection brings the key and nothing else.
    bool keyOnlyCaller() const;
    // Ends the phone session; a transfer that was running is abandoned. Under operationsMutex_.
    void endSessionLocked();
    // A start or finish of the transfer answered other than success.
    void noteStepResult(qint32 resultType);
    // A transfer ended: its trust too. Under operationsMutex_.
    void transferEndedLocked();
    // "Accept New Connection" for this identity, main thread: retried until no operation runs.
    void acceptNewConnection(const QString& identity);
    // After start: tells the user once when ports are taken.
    void reportTakenPorts(int triesLeft);

    const LinkPorts ports_;
    // Set on the main thread before the link threads start; read anywhere.
    std::atomic<quint8> thriftPortAddon_;
    // No offset's four ports could be held: no server listens, so no phone is told where they are
    // (whatever holds those ports would get its calls). Set with thriftPortAddon_.
    std::atomic<bool> noPortsHeld_{false};
    std::unique_ptr<AndroidThriftController> thriftController_;

    // Serialises the service operations (server threads only).
    std::mutex operationsMutex_;
    // Guards the text fields and the collaborators; held only for the access itself.
    mutable std::mutex fieldsMutex_;
    std::shared_ptr<aDeviceCommon> device_;
    QString deviceIP_;
    QString currentFileName_;
    QString typedCodeAddress_;
    // The live trust of the accepted phone (null when none).
    std::shared_ptr<LinkPhoneSession> session_;
    // The phone accepted last (identity and address): its next handshake is that phone again,
    // keeps the name its row was given and is never asked about.
    QString phoneIdentity_;
    QString phoneAddress_;
    // A phone accepted in the alert while a transfer ran: taken once that transfer has ended.
    QString acceptedNext_;
    // The running transfer failed (a WhatsApp backup not read, a start refused): the phone may
    // retry its finish, or start over with a handshake that is taken at once.
    std::atomic<bool> transferFailed_{false};
    // The transfer refused the phone's last start: until a start is taken or the phone shakes
    // hands again, its other steps hear that nothing was stored (not that no phone is
    // connected), and none of them is answered as taken.
    std::atomic<bool> startRefused_{false};
    // A WhatsApp backup of the phone could not be read: its finish may come again with another
    // key, on any connection of the phone, after a new handshake too. Closed by the next
    // transfer start, the backup's success and the end of the session.
    std::atomic<bool> keyRetryOpen_{false};
    // The session in which that backup failed. Until a new handshake opens another session, a
    // connection of the phone's address that did not shake hands itself may send the key and
    // nothing more: not a file into the phone's folder, not a table, not the session's end.
    std::weak_ptr<LinkPhoneSession> keyRetrySession_;
    mutable std::mutex clockMutex_;
    LinkPhoneSession::Now clock_;
    std::atomic<qint64> sessionGraceMs_{std::chrono::milliseconds(kSessionGrace).count()};
    LinkHandshakeThrottle throttle_;
    LinkPhoneAcceptance acceptance_;
    std::shared_ptr<androidTransferInterface> transfer_;
    androidLinkAlertPresenter* alertPresenter_ = nullptr;
    androidLinkViews* views_ = nullptr;

    std::atomic<bool> ending_{false};
    std::atomic<quint64> deviceProcessID_{0};
    std::atomic<quint64> messageSource_{0};
    std::atomic<quint64> clientAppVersion_{0};

    std::thread androidThreadCommon_;
    std::thread androidThreadSendTableRow_;

    // Main thread only.
    QUdpSocket* listener_ = nullptr;
    std::unique_ptr<QObject> quitContext_;
    QSet<QString> datagramAlertsShown_;
    QSet<int> datagramAlertsOnScreen_;
    std::unique_ptr<QTimer> sessionTimer_;
    bool portsReported_ = false;
    bool listenerFailed_ = false;
};
