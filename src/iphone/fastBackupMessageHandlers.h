#pragma once

#include "iphone/fastBackupFileIndex.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <sys/types.h>

#include <atomic>
#include <functional>

class fastBackupPathGuard;
class iDeviceBackupSession;

// What one fast backup knows while it runs: the status record the engine reads at the end,
// the program's file index and the counters the handlers keep.
struct fastBackupRunState {
    bool ignoreAttachments = false;
    // Nothing is left out (the full backup): the media and the attachments are written too.
    bool keepEverything = false;
    bool success = false;
    int errorCode = 0;
    std::atomic<int> abortCount{0};
    double lastProgress = 0;
    double currentProgress = 0;
    bool firstMessageSeen = false;
    fastBackupFileIndex index;
    quint64 cameraUsage = 0;
    quint64 mediaCacheUsage = 0;
    quint64 photoUsage = 0;
    quint64 notesUsage = 0;
    quint64 voicemailUsage = 0;
    quint64 webAppCacheUsage = 0;
    quint64 calendarUsage = 0;
    int filesReceived = 0;
    // A write failed for want of space: the run ends and reports a full target disk.
    bool diskFull = false;
    // The device wrote "Status.plist" during this run (a former run's does not count).
    bool statusWritten = false;
};

// The answers to the device's requests during a fast backup, one handler per device-link
// message, on the backup service's connection. Every path the device names goes through the
// path guard first; a refused one is answered with an error and touches nothing.
class fastBackupMessageHandlers {
public:
    struct Hooks {
        std::function<bool()> aborted;               // also raises the count when the program quits
        std::function<void(double)> reportProgress;  // the engine's progress report
        std::function<void(const QString&)> say;     // a diagnostic line for standard output
        std::function<void(const QString&)> warn;    // a diagnostic line for standard error
        // Writes file data; a test makes it fail (for want of space).
        std::function<ssize_t(int, const void*, size_t)> write;
    };

    fastBackupMessageHandlers(iDeviceBackupSession& session, fastBackupRunState& state,
                              fastBackupPathGuard& guard, Hooks hooks);

    void handleDownloadFiles(const QVariantList& message);
    void handleUploadFiles(const QVariantList& message);
    void handleGetFreeDiskSpace(const QByteArray& targetFolder);
    void handlePurgeDiskSpace();
    void handleContentsOfDirectory(const QVariantList& message);
    void handleCreateDirectory(const QVariantList& message);
    void handleMoveItems(const QVariantList& message);
    void handleRemoveItems(const QVariantList& message);
    void handleCopyItem(const QVariantList& message);
    // The loop's result: 0, or the device's negated error code (−1 without a readable one).
    int handleProcessMessage(const QVariantList& message);

    // The device's overall progress from a message, when it carries one above 0.
    void takeMessageProgress(const QVariantList& message, const QString& name);

    // ---- helpers ----
    // Reads one file name; its length (0 ends a list or means failure).
    quint32 receiveFileName(QByteArray* name);
    // The device's file error code of a system error number.
    static int deviceErrorCode(int error);
    // Removes a folder with everything in it (symbolic links are removed, never followed);
    // 0 when the folder went, else the system error number that stopped the removal.
    static int removeTree(const QByteArray& path);
    static int makeDirectories(const QByteArray& path);
    // 0 or the system error number of the failure.
    static int copyFile(const QByteArray& source, const QByteArray& destination);
    // The leave-out rule on the device's own path of a received file.
    static bool isLeftOut(const QByteArray& devicePath, bool ignoreAttachments);

private:
    bool receiveExactly(char* data, quint32 length);
    bool sendAll(const char* data, quint32 length);
    void respond(int code, const QString& text, const QVariant& value);
    void noteWritten(const QByteArray& localPath);

    iDeviceBackupSession& session_;
    fastBackupRunState& state_;
    fastBackupPathGuard& guard_;
    Hooks hooks_;
    QByteArray statusPlist_;
};
