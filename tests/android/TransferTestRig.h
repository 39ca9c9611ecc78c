#pragma once

#include "LinkControllerSupport.h"

#include "android/AndroidMessageManager.h"
#include "android/ThriftBackupClient.h"
#include "android/androidController.h"
#include "android/androidLinkTransferHost.h"
#include "android/androidTransfer.h"
#include "mainwindow/SourceFolders.h"
#include "model/ProgressReceiver.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A whole phone link in one process for tests and the benchmark: the link controller with its
// servers on loopback ports, the transfer steps over a host whose main-controller half is a
// double built on the real folders, clean-up, zip reader and row storage in a data folder of
// the caller's choosing, and the service client as the phone.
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

class Host : public androidLinkTransferHost {
public:
    Host(androidController& controller, const QString& dataStore);

    bool takeDontClickIfFree() override;
    void setDontClick(bool lock) override { dontClick.store(lock); }
    QString dataStorePath() override { return folders.dataStorePath(); }
    QString getDeviceTypeDataDir(bool relativeOnly) override;
    QString aDeviceDataDir() override {
        return folders.dataStorePath() + SourceFolders::folderForCellType(9);
    }
    QString aDeviceIncomingDir() override {
        return folders.dataStorePath() + SourceFolders::androidIncomingFolder();
    }
    void CleanupBeforeAnotherPhone(quint64 keptSource) override {
        folders.CleanupBeforeAnotherPhone(keptSource);
    }
    void forgetTransferredSources() override { ++sourcesForgotten; }
    bool decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                       quint64 sectionPercent, const QByteArray& password, quint64 notifyType) override;
    AndroidMessageManager* mySMSAndroidMessageManager() override { return &sms; }
    androidWhatsAppTransferTarget* whatsAppManager(quint64 source) override;
    void ShowBoxLoader(const QString& text) override;
    void alertWhatsAppBackupFailed(const QString& text) override;
    // As the main controller does: with success the reading task runs (here: at once) and
    // releases the lock when it ends; without, the lock is released.
    void finishADeviceThrift(bool success, const QString& error) override;

    quint64 selectedCellType = 9;  // the phone's history row, selected by the handshake
    SourceFolders folders;
    AndroidMessageManager sms;
    WhatsAppDouble whatsapp;
    WhatsAppDouble wabusiness;
    std::atomic<bool> dontClick{false};
    bool failUnpack = false;
    int sourcesForgotten = 0;  // another phone's messages took the place of all that came before

    // Main-thread records.
    QStringList boxLoaderTexts;
    QStringList backupAlerts;
    QList<std::pair<bool, QString>> finishes;
    std::atomic<int> offMainThreadCalls{0};  // main-thread operations called elsewhere
};

// The link: controller, servers, host and transfer steps.
struct Link {
    explicit Link(const QString& dataStore);
    ~Link();
    // The binary socket server's port, once it listens (0 when it does not).
    int phonePort();
    quint64 connectionStatus() const { return controller->myADeviceCommon()->fConnectionStatus(); }

    LinkPorts ports;
    std::unique_ptr<androidController> controller;
    LinkTest::RecordingAlerts alerts;
    LinkTest::RecordingViews views;
    std::unique_ptr<Host> host;
    std::shared_ptr<androidTransfer> transfer;
};

// The link's answers of a transfer call taken, and of one from no connected phone.
inline const SResult kSuccess{EResultType::astsuccess, ""};
inline const SResult kNoDevice{EResultType::asterrorbreak, "Error: No Connected Device"};

// One table of one message row, as a phone sends it.
TableRows oneSmsRow();

// The phone: a service client on the binary socket server.
std::unique_ptr<ThriftBackupClient> connectPhone(int port);

// A service client from another loopback address (127.0.0.N, a host of its own to the link) on
// one of the link's four servers; null when it cannot connect.
std::unique_ptr<ThriftBackupClient> clientFrom(const std::string& address, Link& link,
                                               AndroidThriftController::Server server);

// Hosts 127.0.0.<firstHost> onwards that each keep `perHost` connections to a server open with a
// handshake sent (of a phone nobody accepted) and its answer never read, opening a new one
// whenever the program ends one, until destroyed.
class PileUp {
public:
    PileUp(int port, int firstHost, int hosts, int perHost);
    ~PileUp();
    PileUp(const PileUp&) = delete;
    PileUp& operator=(const PileUp&) = delete;
    // Connections opened so far.
    int opened() const { return opened_.load(); }

private:
    void hold(const std::string& address, int port, int perHost, const std::string& handshake);

    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::vector<std::thread> threads_;
};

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
