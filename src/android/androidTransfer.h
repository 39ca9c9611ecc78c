#pragma once

#include "android/TransferStaging.h"
#include "android/androidTransferInterface.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class androidTransferHost;

// The transfer steps of the phone link: what the link controller does for BackupStart,
// BackupStartWhatsapp, SendTableStart2, SendTableRow(s), SendFile, SendFileChunk,
// SendFileChunk2, BackupFinish and BackupFinishWhatsapp. Each operation returns the reply text
// and sets resultType (1 success, 0 error but the phone may go on, -1 error that stops the
// phone).
//
// Threads: called on the link's server threads, one call at a time (the link controller
// serialises them); the steps hand their user-interface parts to the main thread and wait, so
// the main thread must never wait for a server thread. The host must outlive this object.
class androidTransfer : public androidTransferInterface {
public:
    explicit androidTransfer(androidTransferHost& host);

    QString backupStartResult(qint32 rowCount, qint32& resultType) override;
    QString backupStartWhatsappResult(qint32 rowCount, qint32 messageSource, const QString& key,
                                      const QString& databaseFileName, qint32& resultType) override;
    QString SendTableStart2Result(qint32 tableType, bool checktabletype, qint32& resultType) override;
    QString SendTableRowResult(const STableCellBridgeList& cells, qint32& resultType) override;
    QString SendFileResult(const QString& uri, QByteArrayView data, qint32& resultType) override;
    QString SendFileChunkResult(const QString& uri, qint32 chunkindex, qint32 chunkcount, QByteArrayView data,
                                qint32& resultType) override;
    QString SendFileChunk2Result(const QString& uri, qint32 chunkindex, qint32 chunkcount,
                                 QByteArrayView data, qint32& resultType) override;
    QString BackupFinishResult(bool allRowsSent, qint32& resultType) override;
    QString backupFinishWhatsappResult(bool allRowsSent, const QString& retryKey,
                                       qint32& resultType) override;
    void transferAbandoned() override;
    bool holdsAnotherPhonesData(const QString& identity) const override;

    // True while the running transfer holds the UI lock it took at its start.
    bool holdsDontClick() const { return holdsDontClick_.load(); }
    // Where the running messages transfer's files arrive (empty when none runs): apart from the
    // phone's folder until the transfer has finished.
    QString receivingFolder() const;
    // Names the phone whose data the phone's folder holds already (a test seam: a transfer of
    // that phone then keeps what its other transfers brought rather than starting from nothing).
    void setDataOwner(const QString& identity) { dataOwner_ = identity; }

    // The reply texts.
    static const QString kReadingInProgress;
    static const QString kCreateDatabaseFailed;
    static const QString kReconnectError;
    static const QString kNonIncrementalBackup;
    static const QString kRowNotStored;
    static const QString kInvalidFileName;
    static const QString kFileNotWritten;
    static const QString kPhoneGone;
    static const QString kStoreNotReplaced;
    static const QString kTransferNotPlaced;
    static const QString kTransferNotStarted;

    // The folder of a WhatsApp store in the phone's folder and in the incoming one (source 5
    // WhatsApp, 6 WhatsApp Business).
    static QString storeFolderName(quint64 source);

private:
    // The phone whose transfer runs, as it was when the transfer started.
    struct Sender {
        QString identity;
        QMap<QString, QString> facts;  // its record, taken at the transfer's start
        // The record of the phone whose data the row holds, put back when the transfer failed
        // (empty when it was not): the sender's own goes back in if its backup decrypts later.
        QMap<QString, QString> ownersFactsPutBack;
    };
    // The WhatsApp backup of the running or failed transfer: it arrives in the incoming folder
    // and replaces the store in the phone's folder only once it has decrypted whole.
    struct IncomingBackup {
        quint64 source = 0;
        QString databaseFileName;       // as the phone announced it
        QString storeDatabaseFileName;  // the reader's name of the store in place
        Sender sender;
    };
    // The running messages transfer: its rows and files are gathered apart and take the place
    // of the phone's earlier ones only once it has finished.
    struct IncomingMessages {
        std::unique_ptr<TransferStaging> staging;
        Sender sender;
    };
    // The backup's store takes the place of the one in the phone's folder; false (and the
    // store in place untouched) when the folders cannot be moved.
    bool replaceStore(quint64 source);
    // The backup is given up: its files go (the store in place stays).
    void dropIncoming();
    // The messages transfer is given up: its rows and files go (the earlier ones stay).
    void dropIncomingMessages();
    // The finished messages transfer takes the place of the earlier one; false (and the
    // earlier one in place) when it could not.
    bool placeIncomingMessages();

    enum class Start { Fresh, Append };
    QString writeReceivedFile(const std::optional<QString>& relative, bool makeFolders, Start start,
                              QByteArrayView data, qint32& resultType);
    // Rows are stored only into a running messages transfer's working copies: outside one the
    // reader's databases are those the window reads, or none.
    bool receivesRows() const { return incomingMessages_.has_value(); }
    // Nothing runs nor waits for its key: after a start that was refused (or a transfer that has
    // ended), what the phone sends has nowhere to go.
    bool receivesNothing() const { return !incomingMessages_ && !incoming_ && !holdsDontClick_.load(); }
    // Ends the messages transfer and returns the phone's answer.
    QString finishSmsTransfer(bool allRowsSent, qint32& resultType);
    // The window's lock, taken once per transfer and given back only by the transfer that took it.
    bool takeDontClick();
    void releaseDontClick();
    void advanceRowProgress();
    // With the window's lock held, once a phone's transfer has taken its place in the phone's
    // folder: what another phone sent goes. After a backup all of it goes but the store of
    // keptSource the backup has just put in place; after messages it went with the earlier
    // messages already, and only its sources are forgotten. The phone then owns the row's data.
    enum class Arrived { Backup, Messages };
    void keepOnlyThisPhonesData(const QString& identity, Arrived arrived, quint64 keptSource = 0);
    bool ownsTheData(const QString& identity) const { return dataOwner_ && *dataOwner_ == identity; }
    // Another phone's transfer brought nothing (it failed or was given up): the row's name and
    // the phone record go back to the phone whose data the row still holds.
    void giveTheRowBackToItsOwner(Sender& sender);

    androidTransferHost& host_;
    std::atomic<bool> holdsDontClick_{false};
    // The phone whose data the working copies and the phone's folder hold. Unknown at start:
    // what an earlier run left there is offered by no row, and goes at the first transfer.
    std::optional<QString> dataOwner_;
    // That phone's record when its data arrived (unknown for what the test seam names).
    std::optional<QMap<QString, QString>> ownerFacts_;
    std::optional<IncomingBackup> incoming_;
    std::optional<IncomingMessages> incomingMessages_;
    // Row steps not yet reported to the guide's bar; shared with the reports in flight.
    std::shared_ptr<std::atomic<qint64>> pendingRowSteps_ = std::make_shared<std::atomic<qint64>>(0);
};
