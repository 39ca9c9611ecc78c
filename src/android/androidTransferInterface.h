#pragma once

#include "android/STableCellBridge.h"

#include <QByteArrayView>
#include <QString>

// The transfer steps of the link (start, table starts, rows, files, finish). androidController
// checks the caller and the connection state of every such call and then hands it to the
// implementation set with androidController::setTransfer; the implementation does the work.
//
// Each operation returns the reply text and sets resultType (1 success, 0 error but the phone may
// go on, -1 error that stops the phone). Calls come one at a time, on a server thread, under the
// controller's operations lock; an implementation waits for its main-thread steps with
// Dispatch::mainSync and must not wait for anything that needs the lock. File data is a view of
// the received message, valid only during the call.
class androidTransferInterface {
public:
    virtual ~androidTransferInterface() = default;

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
    // The phone went away (or another took over) while a transfer ran: whatever the transfer
    // holds (the window's lock) is given back. Called with the link's operations serialised,
    // on a server thread or the main thread.
    virtual void transferAbandoned() {}
    virtual QString backupFinishWhatsappResult(bool allRowsSent, const QString& retryKey,
                                               qint32& resultType) = 0;
    // Whether the phone's working copies and folder hold what another phone than this one sent
    // (the phone's row then names that one). Under the controller's operations lock.
    virtual bool holdsAnotherPhonesData(const QString& /*identity*/) const { return false; }
};
