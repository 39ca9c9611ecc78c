// The handshake of the link controller: SendADeviceInfo's version rules and reply texts.
#include "android/LinkPeer.h"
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

void androidController::showConnectedPhone() {
    androidLinkViews* views = nullptr;
    {
        std::lock_guard lock(fieldsMutex_);
        views = views_;
    }
    if (!views) return;
    Dispatch::mainSync([views] {
        views->showADeviceInfoView(3);
        views->updateHistoryIndexaDevice(QStringLiteral("Android Device"), QString(), true);
    });
}

QString androidController::sendADeviceInfoResult(const QMap<QString, QString>& info, const QString& version,
                                                 const QString& clientVersionText, bool ignoreNotifyUpdate,
                                                 qint32& resultType) {
    std::lock_guard lock(operationsMutex_);
    const auto device = myADeviceCommon();
    const quint64 status = device->fConnectionStatus();
    const QString peer = LinkPeer::current();
    const QString identity = LinkPhoneAcceptance::identityOf(info);
    bool fromTypedCode = false;
    {
        std::lock_guard fields(fieldsMutex_);
        fromTypedCode = !peer.isEmpty() && peer == typedCodeAddress_;
    }
    const bool accepted = fromTypedCode || acceptance_.isAccepted(identity);
    // The phone app introduces itself before every transfer. The accepted phone already
    // connected from this address, between its transfers, is that phone again and not a new
    // device to accept.
    const bool sameConnectedPhone =
        accepted && (status == aDeviceCommon::kConnected || status == aDeviceCommon::kTransferFinished) &&
        !peer.isEmpty() && peer == connectedPeerAddress();
    const bool ready = status == aDeviceCommon::kReady || sameConnectedPhone;
    // A phone refused because another one is connected must not overwrite that one's record,
    // nor may a host the user has not accepted.
    if (ready && accepted) device->updateFromInfo(info);

    const qint64 protocolVersion = leadingInteger(version);
    const qint64 clientVersion = leadingInteger(clientVersionText);
    const quint64 replyVersion = clientVersion > 0 ? quint64(clientVersion) : 0;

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
        if (!commonController::sharedInstance()
                 .getVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"))
                 .isValid()) {
            {
                std::lock_guard fields(fieldsMutex_);
                pendingIdentity_ = identity;
            }
            alertNewConnection();
        }
        resultType = 0;
        return sendADeviceInfoResult_GetErrorContinueJsonString1000(replyVersion);
    }

    // Accepted: from now on this host is the phone, and its identity is remembered.
    if (fromTypedCode) acceptance_.accept(identity);
    clientAppVersion_.store(replyVersion);
    {
        std::lock_guard fields(fieldsMutex_);
        connectedPeer_ = peer;
        if (!peer.isEmpty()) deviceIP_ = peer;
    }
    device->setFConnectionStatus(aDeviceCommon::kConnected);
    showConnectedPhone();
    if (!ignoreNotifyUpdate && clientVersion >= 2600 && clientVersion < 2800) {
        alertNeedUpdateAppOnAndroid();
        resultType = 0;
        return sendADeviceInfoResult_GetErrorContinueJsonString1001(replyVersion);
    }
    resultType = 1;
    return sendADeviceInfoResult_GetSuccess(replyVersion);
}
