// The discovery datagrams of the link controller: the start-up announcement, the listener and
// the unicast answers.
#include "android/LinkPeer.h"
#include "android/androidController.h"
#include "platform/Dispatch.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

#include <cstdio>

void androidController::broadcastToAdevice() {
    if (noPortsHeld_.load()) return;
    // The sockets live on the main thread's event loop, where their answers arrive.
    auto send = [this] {
        thriftController_->broadcastToAdevice_ServerOnlineWithThriftPortAddon(thriftPortAddon_.load());
    };
    if (Dispatch::isMainThread()) {
        send();
    } else {
        Dispatch::mainAsync(send);
    }
}

void androidController::sendToAdevice(bool online) {
    if (online && noPortsHeld_.load()) return;
    auto send = [this, online] {
        const QString ip = FDeviceIP();
        if (online) {
            thriftController_->sendToAdevice_ServerOnlineWithIp(ip, thriftPortAddon_.load());
        } else {
            thriftController_->sendToAdevice_ServerOfflineWithIp(ip);
        }
    };
    if (Dispatch::isMainThread()) {
        send();
    } else {
        Dispatch::mainAsync(send);
    }
}

bool androidController::listenADeviceBroadcast() {
    if (listener_) return true;
    auto* listener = new QUdpSocket();
    if (!listener->bind(QHostAddress(ports_.listenAddress), quint16(ports_.udpListenPort))) {
        std::printf("Error: %s\n", qPrintable(listener->errorString()));
        std::fflush(stdout);
        delete listener;
        return false;
    }
    listener_ = listener;
    QObject::connect(listener, &QUdpSocket::readyRead, listener, [this, listener] {
        while (listener->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = listener->receiveDatagram();
            handleADeviceDatagram(datagram.data(), datagram.senderAddress());
        }
    });
    return true;
}

void androidController::alertOncePerPhone(const QHostAddress& sender, LinkAlert alert) {
    // The phone repeats its announcement; its user is told once. Datagrams are easily forged
    // from many addresses: one alert of a kind at a time, and a bounded memory of addresses.
    const QString key = LinkPeer::normalised(sender.toString()) + u'/' + QString::number(int(alert));
    if (datagramAlertsShown_.contains(key) || datagramAlertsOnScreen_.contains(int(alert))) return;
    if (datagramAlertsShown_.size() >= kMaxRememberedAlertAddresses) datagramAlertsShown_.clear();
    datagramAlertsShown_.insert(key);
    datagramAlertsOnScreen_.insert(int(alert));
    showAlert(alert, [this, alert](int) { datagramAlertsOnScreen_.remove(int(alert)); });
}

void androidController::handleADeviceDatagram(const QByteArray& payload, const QHostAddress& sender) {
    if (payload.size() < 8) return;
    const quint8 version = quint8(payload[0]);
    const quint8 type = quint8(payload[1]);
    if (type != 3) return;
    // With no server listening there is nothing to tell a phone, and nothing it could ask for.
    if (noPortsHeld_.load()) return;
    if (version < 2) {
        alertOncePerPhone(sender, LinkAlert::NeedUpdateAppOnAndroid);
        return;
    }
    if (version > 2) {
        alertOncePerPhone(sender, LinkAlert::NeedUpdateAppOnMac);
        return;
    }
    const qint32 processID =
        qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(payload.constData()) + 2);
    if (processID == 0) return;
    bool isIPv4 = false;
    const quint32 address = sender.toIPv4Address(&isIPv4);
    if (!isIPv4) return;
    const QString ip = QHostAddress(address).toString();

    if (phoneConnected() && ip != connectedPeerAddress()) {
        // Another host does not take over the connected phone's address. It is still told where
        // the servers are, so that it can ask for the connection and the user can decide.
        if (listener_) {
            listener_->writeDatagram(AndroidThriftController::serverOnlineDatagram(thriftPortAddon_.load()),
                                     QHostAddress(address), quint16(ports_.udpSendPort));
        }
        return;
    }
    // Sign-extended, as the phone's 32-bit id is kept in 64 bits.
    setFDeviceProcessID(quint64(qint64(processID)));
    setFDeviceIP(ip);
    sendToAdevice(true);
}
