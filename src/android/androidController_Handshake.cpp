// The handshake of the link controller: SendADeviceInfo's version rules and reply texts.
#include "android/LinkConnection.h"
#include "android/LinkPeer.h"
#include "android/LinkPhoneSession.h"
#include "android/androidController.h"
#include "android/androidLinkViews.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char* const kAlreadyConnected = "Error: The computer already has a phone connected.";

// The number at the start of a text, read like a decimal integer (0 when there is none).
qint64 leadingInteger(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Saturate far beyond any version number rather than overflow.
        if (value < 1'000'000'000'000'000LL) value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

// "#JS#" and a pretty-printed JSON object of text members.
QString jsonReply(std::initializer_list<std::pair<const char*, QString>> members) {
    QJsonObject object;
    for (const auto& [key, value] : members) object.insert(QLatin1String(key), value);
    return QStringLiteral("#JS#") + QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// One entry of an unaccepted phone as the new-device alert shows it: one line, bounded.
QString shown(const QString& text) {
    QString line;
    for (const QChar c : text.left(64)) line += c.isPrint() ? c : u' ';
    line = line.simplified();
    return line.isEmpty() ? QStringLiteral("(none)") : line;
}

}  // namespace

// Where the phone app is downloaded: a setting, so a build or an options panel can point
// elsewhere without touching the link.
QString androidController::appDownloadAddress() {
    return commonController::sharedInstance()
        .getVar(QStringLiteral("CONST_AndroidAppDownloadURL"), QStringLiteral("https://ossmerick.app/download"))
        .toString();
}

QString androidController::sendADeviceInfoResult_GetErrorContinueJsonString1000(quint64 clientVersion) {
    if (clientVersion < 2600) return QString::fromLatin1(kAlreadyConnected);
    return jsonReply({{"v", QStringLiteral("1")},
                      {"a", QStringLiteral("1000")},
                      {"b", QString::fromLatin1(kAlreadyConnected)}});
}

QString androidController::sendADeviceInfoResult_GetErrorContinueJsonString1001(quint64) {
    return jsonReply({{"v", QStringLiteral("1")},
                      {"a", QStringLiteral("1001")},
                      {"b", appDownloadAddress()},
                      {"c", QStringLiteral("1")},
                      {"d", QStringLiteral("1")},
                      {"e", QStringLiteral("0")},
                      {"f", QStringLiteral("1")}});
}

QString androidController::sendADeviceInfoResult_GetUpdate(quint64) { return appDownloadAddress(); }

QString androidController::sendADeviceInfoResult_GetSuccess(quint64 clientVersion) {
    if (clientVersion < 2600) return QString();
    return jsonReply({{"v", QStringLiteral("1")},
                      {"c", QStringLiteral("1")},
                      {"d", QStringLiteral("1")},
                      {"e", QStringLiteral("0")},
                      {"f", QStringLiteral("1")}});
}

void androidController::showConnectedPhone(const QString& name) {
    androidLinkViews* views = this->views();
    if (!views) return;
    Dispatch::mainSync([views, name] {
        views->showADeviceInfoView(3);
        views->updateHistoryIndexaDevice(name, QString(), true);
    });
}

void androidController::namePhoneRow(const QString& name) {
    if (androidLinkViews* views = this->views()) views->updateHistoryIndexaDevice(name, QString(), false);
}

QString androidController::sendADeviceInfoResult(const QMap<QString, QString>& info, const QString& version,
                                                 const QString& clientVersionText, bool ignoreNotifyUpdate,
                                                 qint32& resultType) {
    const QString peer = LinkPeer::current();
    const qint64 clientVersion = leadingInteger(clientVersionText);
    const quint64 replyVersion = clientVersion > 0 ? quint64(clientVersion) : 0;
    LinkConnection* connection = LinkPeer::connection();
    // Paced before anything is looked at, so that identities cannot be guessed fast: per host,
    // and all hosts together but the accepted phone at its known address. A handshake refused
    // unread gets the answer of any refusal; one whose peer went while it waited gets none.
    const auto pace =
        isPhoneAddress(peer) ? LinkHandshakeThrottle::Pace::HostOnly : LinkHandshakeThrottle::Pace::WithCrowd;
    LinkHandshakeThrottle::PeerGone gone;
    if (connection && connection->hasSocket())
        gone = [connection](std::chrono::milliseconds limit) { return connection->waitForHangUp(limit); };
    if (!throttle_.wait(peer, pace, gone)) {
        resultType = 0;
        return sendADeviceInfoResult_GetErrorContinueJsonString1000(replyVersion);
    }
    std::lock_guard lock(operationsMutex_);
    const auto device = myADeviceCommon();
    const quint64 status = device->fConnectionStatus();
    const QString identity = LinkPhoneAcceptance::identityOf(info);
    // The connection is now this phone's, accepted or not (a stranger's connection stays one).
    if (connection) {
        connection->setIdentity(identity);
        // A connection that now speaks for another phone is no longer the session's.
        if (connection->session() && connection->session()->identity() != identity) connection->join(nullptr);
    }
    bool fromTypedCode = false;
    bool samePhone = false;
    bool acceptedNext = false;
    bool anotherPhoneLive = false;
    const auto time = now();
    // A phone whose backup waits for its user's key holds the link only while a connection of
    // it is open: hung up, its transfer has ended, and an accepted phone is taken.
    const auto grace = keyRetryOpen_.load() ? std::chrono::milliseconds(0) : sessionGrace();
    {
        std::lock_guard fields(fieldsMutex_);
        fromTypedCode = !peer.isEmpty() && peer == typedCodeAddress_;
        samePhone = !peer.isEmpty() && identity == phoneIdentity_ && peer == phoneAddress_;
        acceptedNext = !acceptedNext_.isEmpty() && identity == acceptedNext_;
        anotherPhoneLive = session_ && session_->identity() != identity && session_->alive(time, grace);
    }
    const bool accepted = fromTypedCode || acceptance_.isAccepted(identity);
    throttle_.report(peer, accepted);
    // The phone app introduces itself before every transfer, and again after a transfer that
    // failed. A phone the user accepted, now or at any time before, is taken whenever no other
    // phone holds the link: no transfer runs and no other phone's session lives. A phone whose
    // transfer has ended and whose connections are closed holds no one out, whatever status it
    // left behind.
    const bool transferRunning = status == aDeviceCommon::kTransferRunning && !transferFailed_.load();
    const bool known = accepted && !transferRunning && !anotherPhoneLive;
    const bool ready = status == aDeviceCommon::kReady || known;
    // A phone refused because another one is connected must not overwrite that one's record,
    // nor may a host the user has not accepted.
    if (ready && accepted) device->updateFromInfo(info);

    const qint64 protocolVersion = leadingInteger(version);

    // An outdated phone app is refused; a phone that is connected stays connected.
    if (version.isEmpty() || protocolVersion <= 1) {
        alertNeedUpdateAppOnAndroid();
        resultType = 0;
        return QStringLiteral("Please update App");
    }
    if (clientVersion <= 2499) {
        alertNeedUpdateAppOnAndroid();
        resultType = 2;
        return sendADeviceInfoResult_GetUpdate(replyVersion);
    }
    if (!ready || !accepted) {
        // Another phone while one is connected, or a phone the user has not accepted yet: the
        // user decides in the new-device alert, and the phone's Retry is then taken.
        // Its own phone in the middle of a transfer is not asked about, nor an accepted phone
        // while a transfer runs (it is taken once that has ended): accepting again would
        // change nothing.
        if (!samePhone && !acceptedNext && !(accepted && transferRunning) &&
            !commonController::sharedInstance()
                 .getVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"))
                 .isValid()) {
            const QString subject = QStringLiteral("%1, model %2, at %3")
                                        .arg(shown(info.value(QStringLiteral("DEVICENAME"))),
                                             shown(info.value(QStringLiteral("MODEL"))), shown(peer));
            alertNewConnection(identity, subject);
        }
        resultType = 0;
        return sendADeviceInfoResult_GetErrorContinueJsonString1000(replyVersion);
    }

    // Accepted: this connection is the phone's, and its identity is remembered. A typed code
    // admits one phone: later hosts at its address need the user's word.
    if (fromTypedCode) acceptance_.accept(identity);
    clientAppVersion_.store(replyVersion);
    auto session = newSession(identity, peer);
    std::shared_ptr<LinkPhoneSession> previous;
    bool anotherPhone = false;
    {
        std::lock_guard fields(fieldsMutex_);
        anotherPhone = identity != phoneIdentity_;
        previous.swap(session_);
        session_ = session;
        phoneIdentity_ = identity;
        phoneAddress_ = peer;
        acceptedNext_.clear();
        if (fromTypedCode) typedCodeAddress_.clear();
        if (!peer.isEmpty()) deviceIP_ = peer;
    }
    if (previous) previous->end();
    // The phone's own backup may still get its key after this handshake; another phone takes
    // over, and the backup that waited goes.
    if (anotherPhone && keyRetryOpen_.exchange(false)) abandonTransfer();
    if (connection) connection->join(session);
    transferFailed_.store(false);
    startRefused_.store(false);
    device->setFConnectionStatus(aDeviceCommon::kConnected);
    // The same phone again keeps the name its row was given at the end of its transfer, unless
    // the row still holds another phone's data (this phone's backup failed): that data is not
    // named after this phone.
    const auto transfer = currentTransfer();
    const bool rowHoldsAnother = transfer && transfer->holdsAnotherPhonesData(identity);
    const QString name = samePhone && !rowHoldsAnother ? device->fDeviceName() : QString();
    showConnectedPhone(name.isEmpty() ? QStringLiteral("Android Device") : name);
    if (!ignoreNotifyUpdate && clientVersion >= 2600 && clientVersion < 2800) {
        alertNeedUpdateAppOnAndroid();
        resultType = 0;
        return sendADeviceInfoResult_GetErrorContinueJsonString1001(replyVersion);
    }
    resultType = 1;
    return sendADeviceInfoResult_GetSuccess(replyVersion);
}
