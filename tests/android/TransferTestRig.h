#pragma once

#include "android/AndroidMessageManager.h"
#include "android/ThriftBackupClient.h"
#include "android/androidControllerInterface.h"
#include "android/androidTransfer.h"
#include "android/androidTransferHost.h"
#include "mainwindow/SourceFolders.h"
#include "model/ProgressReceiver.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace apache::thrift::server {
class TServer;
}

// A whole phone link in one process for tests and the benchmark: the transfer steps over a
// host double (real folders, clean-up, zip reader and row storage in a data folder of the
// caller's choosing), a controller that forwards to them, the service handler and processor on
// a threaded Thrift socket server on the loopback address, and the service client as the phone.
namespace TransferTestRig {

// The WhatsApp reader's transfer side, as a double: records what it is told and answers the
// decryption with a code and text of the test's choosing.
struct WhatsAppDouble : androidWhatsAppTransferTarget {
    QString key;
    QString databaseFileName;
    QStringList decryptedFolders;
    qint32 decryptCode = 1;
    QString decryptText;
    int clears = 0;
    void clear() override { ++clears; }
    void setDecryptKey64Digit(const QString& k) override { key = k; }
    void setDatabaseFileName(const QString& name) override { databaseFileName = name; }
    QString DatabaseFileName() const override { return databaseFileName; }
    QString DecryptAndroidFiles(const QString& folder, qint32& resultType) override {
        decryptedFolders << folder;
        resultType = decryptCode;
        return decryptText;
    }
};

class Host : public androidTransferHost {
public:
    explicit Host(const QString& dataStore);

    bool takeDontClickIfFree() override;
    void setDontClick(bool lock) override { dontClick.store(lock); }
    QString dataStorePath() override { return folders.dataStorePath(); }
    QString getDeviceTypeDataDir(bool relativeOnly) override;
    void CleanupBeforeReadAndroidSMSDB(quint64 cellType) override { folders.CleanupBeforeReadAndroidSMSDB(cellType); }
    bool decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex, quint64 sectionPercent,
                       const QByteArray& password, quint64 notifyType) override;
    AndroidMessageManager* mySMSAndroidMessageManager() override { return &sms; }
    androidWhatsAppTransferTarget* whatsAppManager(quint64 source) override;
    void setFConnectionStatus(quint64 status) override { connectionStatus.store(status); }
    void ShowBoxLoader(const QString& text) override;
    // As the main controller does: with success the reading task runs (here: at once) and
    // releases the lock when it ends; without, the lock is released.
    void finishADeviceThrift(bool success, const QString& error) override;
    void alertRestoreDefaultSMSApp() override;

    quint64 selectedCellType = 9;  // the phone's history row, selected by the handshake
    SourceFolders folders;
    AndroidMessageManager sms;
    WhatsAppDouble whatsapp;
    WhatsAppDouble wabusiness;
    std::atomic<bool> dontClick{false};
    std::atomic<quint64> connectionStatus{1};
    bool failUnpack = false;

    // Main-thread records.
    QStringList boxLoaderTexts;
    QList<std::pair<bool, QString>> finishes;
    int restoreAlerts = 0;
    std::atomic<int> offMainThreadCalls{0};  // main-thread operations called elsewhere
};

// The link controller as far as the transfer needs it: a handshake that accepts any phone,
// and the transfer steps.
class Controller : public androidControllerInterface {
public:
    explicit Controller(androidTransferHost& host) : transfer(host) {}
    void updateADeviceInfo(const QMap<QString, QString>& info) override { deviceInfo = info; }
    QString sendADeviceInfoResult(const QString&, const QString& clientVersion, bool, qint32& resultType) override;
    quint64 clientAppVersion() const override { return clientVersion_.load(); }
    QString backupStartResult(qint32 rowCount, qint32& resultType) override {
        return transfer.backupStartResult(rowCount, resultType);
    }
    QString backupStartWhatsappResult(qint32 rowCount, qint32 messageSource, const QString& key,
                                      const QString& databaseFileName, qint32& resultType) override {
        return transfer.backupStartWhatsappResult(rowCount, messageSource, key, databaseFileName, resultType);
    }
    QString SendTableStart2Result(qint32 tableType, bool check, qint32& resultType) override {
        return transfer.SendTableStart2Result(tableType, check, resultType);
    }
    QString SendTableRowResult(const STableCellBridgeList& cells, qint32& resultType) override {
        return transfer.SendTableRowResult(cells, resultType);
    }
    QString SendFileResult(const QString& uri, QByteArrayView data, qint32& resultType) override {
        return transfer.SendFileResult(uri, data, resultType);
    }
    QString SendFileChunkResult(const QString& uri, qint32 index, qint32 count, QByteArrayView data,
                                qint32& resultType) override {
        return transfer.SendFileChunkResult(uri, index, count, data, resultType);
    }
    QString SendFileChunk2Result(const QString& uri, qint32 index, qint32 count, QByteArrayView data,
                                 qint32& resultType) override {
        return transfer.SendFileChunk2Result(uri, index, count, data, resultType);
    }
    QString BackupFinishResult(bool allRowsSent, qint32& resultType) override {
        return transfer.BackupFinishResult(allRowsSent, resultType);
    }
    QString backupFinishWhatsappResult(bool allRowsSent, const QString& retryKey, qint32& resultType) override {
        return transfer.backupFinishWhatsappResult(allRowsSent, retryKey, resultType);
    }

    androidTransfer transfer;
    QMap<QString, QString> deviceInfo;

private:
    std::atomic<quint64> clientVersion_{0};
};

// The service on a threaded socket server at 127.0.0.1 and a free port, binary protocol.
class LoopbackServer {
public:
    explicit LoopbackServer(androidControllerInterface& controller);
    ~LoopbackServer();
    int port() const { return port_; }

private:
    std::shared_ptr<apache::thrift::server::TServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// The phone: a service client connected to the server.
std::unique_ptr<ThriftBackupClient> connectPhone(int port);

// Runs the phone's part on its own thread while the main thread serves the link's
// main-thread steps; returns when the phone is done, with the text of an exception that ended
// the phone's part (empty when none did).
std::string runPhone(const std::function<void()>& phone);

// Records what reaches the connection guide's bar.
struct GuideBar : ProgressReceiver {
    GuideBar();
    ~GuideBar() override;
    double sectionMax = -1;
    double increments = 0;
    void setupProgressSection(quint64, quint64, double max, quint64, quint64) override {
        sectionMax = max;
        increments = 0;
    }
    void setProgressPos(quint64, double, quint64) override {}
    void setProgressInc(quint64, double inc, quint64) override { increments += inc; }
};

}  // namespace TransferTestRig
