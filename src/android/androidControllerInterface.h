#pragma once

#include "android/STableCellBridge.h"

#include <QByteArrayView>
#include <QMap>
#include <QString>

// The operations of the process-wide link controller androidController that the service handler
// forwards to: the handshake and the transfer steps. Each forwarding operation returns the reply
// text and sets resultType (1 success, 0 error but the phone may go on, -1 error that stops the
// phone, 2 update required, 3 forced update).
//
// Operations are called on the link's server threads and run there; they wait for whatever they
// must do on the main thread. File data is a view of the received message, valid only during the
// call.
class androidControllerInterface {
public:
    virtual ~androidControllerInterface() = default;

    // Handshake.
    // Copies the Info entries of SendADeviceInfo into the phone record myADeviceCommon (the record
    // knows which keys it keeps); called before sendADeviceInfoResult.
    virtual void updateADeviceInfo(const QMap<QString, QString>& info) = 0;
    virtual QString sendADeviceInfoResult(const QString& version, const QString& clientAppVersion,
                                          bool ignoreNotifyUpdate, qint32& resultType) = 0;
    // The phone app version accepted at the last handshake (0 before any).
    virtual quint64 clientAppVersion() const = 0;

    // Transfer.
    virtual QString backupStartResult(qint32 rowCount, qint32& resultType) = 0;
    virtual QString backupStartWhatsappResult(qint32 rowCount, qint32 messageSource, const QString& key,
                                              const QString& databaseFileName, qint32& resultType) = 0;
    virtual QString SendTableStart2Result(qint32 tableType, bool checktabletype, qint32& resultType) = 0;
    virtual QString SendTableRowResult(const STableCellBridgeList& cells, qint32& resultType) = 0;
    virtual QString SendFileResult(const QString& uri, QByteArrayView data, qint32& resultType) = 0;
    virtual QString SendFileChunkResult(const QString& uri, qint32 chunkindex, qint32 chunkcount,
                                        QByteArrayView data, qint32& resultType) = 0;
    virtual QString SendFileChunk2Result(const QString& uri, qint32 chunkindex, qint32 chunkcount,
                                         QByteArrayView data, qint32& resultType) = 0;
    virtual QString BackupFinishResult(bool allRowsSent, qint32& resultType) = 0;
    virtual QString backupFinishWhatsappResult(bool allRowsSent, const QString& retryKey,
                                               qint32& resultType) = 0;
};
