#pragma once

#include "android/androidTransferInterface.h"

#include <QMap>
#include <QString>

#include <vector>

// The operations of the process-wide link controller androidController that the service handler
// forwards to: the handshake and the transfer steps. Each forwarding operation returns the reply
// text and sets resultType (1 success, 0 error but the phone may go on, -1 error that stops the
// phone, 2 update required, 3 forced update).
//
// Operations are called on the link's server threads and run there; they wait for whatever they
// must do on the main thread. The address of the calling host is LinkPeer::current().
class androidControllerInterface : public androidTransferInterface {
public:
    // Handshake: Info holds the entries of SendADeviceInfo; version and clientAppVersion are its
    // "Version" and "CLIENTVERSION" entries (empty when absent). The controller decides whether
    // the entries are kept in the phone record.
    virtual QString sendADeviceInfoResult(const QMap<QString, QString>& info, const QString& version,
                                          const QString& clientAppVersion, bool ignoreNotifyUpdate,
                                          qint32& resultType) = 0;
    // Offline: the calling phone leaves; its trust ends.
    virtual void offline() {}
    // The phone app version accepted at the last handshake (0 before any).
    virtual quint64 clientAppVersion() const = 0;

    // The deprecated table start: changes nothing, but is a transfer call like the others.
    virtual QString SendTableStartResult(qint32 tableType, qint32& resultType) = 0;
    // A batch of rows: each is one SendTableRowResult whose answer is not used; the batch
    // succeeds even when a row fails.
    virtual QString SendTableRowsResult(const std::vector<STableCellBridgeList>& rows,
                                        qint32& resultType) = 0;
};
