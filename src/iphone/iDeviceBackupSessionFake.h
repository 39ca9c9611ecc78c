#pragma once

#include "iphone/iDeviceBackupSession.h"

#include <QHash>
#include <QList>

#include <deque>
#include <memory>
#include <mutex>

// A backup session over in-memory buffers that plays a script of device messages and raw
// bytes, and records every answer, byte and notification the engine sends back. The script
// and the records live in a shared Script, so a test keeps them after the engine has closed
// the session.
class iDeviceBackupSessionFake : public iDeviceBackupSession {
public:
    // One device-link message and the raw bytes the device sends after it.
    struct Step {
        QVariantList message;  // item 0 is the name
        QByteArray raw;
        // Made when the message is handed out (large streams of benchmarks); appended to raw.
        std::function<QByteArray()> makeRaw;
        int receiveResult = 0;         // non-zero: the receive fails with it and hands nothing out
        QStringList notifications;     // relayed before the message is handed out
        std::function<void()> before;  // runs before the message is handed out
    };

    struct StatusResponse {
        int code = 0;
        QString text;  // null when absent
        QVariant value;
    };

    struct Script {
        mutable std::mutex mutex;
        // ---- what the device answers ----
        int lockdownResult = 0;          // of every lockdownOpen
        QList<int> lockdownResults;      // per open in order, before lockdownResult applies
        QVariantMap values;              // the whole value dictionary; domains are sub-dictionaries
        QHash<int, int> serviceResults;  // Service -> start result
        int versionResult = 0;
        double remoteVersion = 2.1;
        int requestResult = 0;
        std::deque<Step> steps;
        int endResult = -3;  // the receive result once the script has run out (a lost link)
        QHash<QString, QByteArray> afcFiles;
        QList<int> lockResults;  // results of the exclusive lock attempts; then success
        QVariantList apps;
        bool springboard = true;
        QHash<QString, QByteArray> icons;

        // ---- what the engine did ----
        QStringList log;  // "lockdown open <label>", "start <n>", "close <n>", "lockdown close", …
        QList<StatusResponse> responses;
        QByteArray sent;  // every raw byte
        QStringList posted;
        QStringList observed;
        QVariantMap requestOptions;
        QStringList requests;
        int lockdownOpens = 0;
        int remainingSteps() const {
            std::lock_guard lock(mutex);
            return int(steps.size());
        }
    };

    explicit iDeviceBackupSessionFake(std::shared_ptr<Script> script);
    ~iDeviceBackupSessionFake() override;

    int lockdownOpen(const QString& label) override;
    void lockdownClose() override;
    bool lockdownIsOpen() const override { return lockdownOpen_; }
    int lockdownGetValue(const QString& domain, const QString& key, QVariant* value) override;
    int startService(Service service, quint16* port, QString* errorText) override;
    void closeService(Service service) override;

    void observeNotifications(const QStringList& names,
                              std::function<void(const QString&)> callback) override;
    bool postNotification(const QString& name) override;

    int afcFileInfo(const QString& path, QMap<QString, QString>* info) override;
    int afcOpen(const QString& path, int mode, quint64* handle) override;
    int afcRead(quint64 handle, char* data, quint32 length, quint32* bytesRead) override;
    int afcLock(quint64 handle, int operation) override;
    int afcClose(quint64 handle) override;

    int versionExchange(const QList<double>& localVersions, double* remoteVersion) override;
    int sendRequest(const QString& request, const QString& targetIdentifier, const QString& sourceIdentifier,
                    const QVariantMap& options) override;
    int receiveMessage(QVariantList* message, QString* name) override;
    int sendStatusResponse(int code, const QString& text, const QVariant& value) override;
    int sendRaw(const char* data, quint32 length, quint32* bytesSent) override;
    // Fails like a lost link once the step's bytes are all read.
    int receiveRaw(char* data, quint32 length, quint32* bytesReceived) override;

    int browseUserApps(QVariantList* apps) override;
    bool startSpringboard() override;
    QByteArray iconPngData(const QString& bundleIdentifier) override;

    // Builds the raw stream of one uploaded file: device path and backup file name, then the
    // content in data blocks of at most `blockSize` bytes (an empty file has none), then the
    // success block.
    static QByteArray uploadFile(const QByteArray& devicePath, const QByteArray& backupName,
                                 const QByteArray& content, int blockSize = 32768);
    static QByteArray be32(quint32 value);
    // A data block: the 4-byte length, the code and the payload.
    static QByteArray block(char code, const QByteArray& payload);

private:
    std::shared_ptr<Script> script_;
    bool lockdownOpen_ = false;
    std::function<void(const QString&)> callback_;
    // The raw bytes the device has sent and the engine has not read yet.
    QByteArray pending_;
    qsizetype pendingOffset_ = 0;
    QHash<quint64, std::pair<QString, qsizetype>> afcHandles_;  // handle -> path, read offset
    quint64 nextHandle_ = 1;
    int lockAttempts_ = 0;
};
