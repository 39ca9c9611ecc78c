#pragma once

#include "iphone/fileRelayProtocol.h"
#include "platform/OwnedThread.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class iDeviceBackupPartsHost;
class iDeviceLayer;

// The file-relay dump of a connected iPhone below iOS 8: the device's user databases are
// received into "AppleMobileBackup.dump" in the data folder on a thread of its own (under
// the idle-sleep lock), unpacked on the main thread (fileRelayArchive), and read by the
// file-relay reading task. A dump or unpacking that fails falls back to the normal backup.
//
// This object owns the dump's thread, which never waits for the main thread: its end is
// queued there. A new start, the quit's wait and the destructor ask a running dump to stop
// (it stops at the device's next block) and wait for its thread.
//
// Main thread, except the dump itself. The host and the layer (given by a getter, since the
// controller can replace its layer) are not owned.
class iDeviceFileRelay : public fileRelayProtocol {
public:
    iDeviceFileRelay(iDeviceBackupPartsHost* host, std::function<iDeviceLayer*()> layer);
    // Stops a running dump and waits for its thread; calls nothing of the host, which may be
    // gone.
    ~iDeviceFileRelay() override;

    void startIDeviceFileRelay() override;
    // Nothing of a dump that is stopped so reaches the window; its idle-sleep lock is given
    // back here.
    bool waitForDumpThread(std::chrono::milliseconds bound) override;

    // The dump into `dumpPath` through the layer; sets and returns the process-wide dump
    // status (1, or -1 to -6 as iDeviceLayer::fileRelayDump, or -7 when the dump file cannot
    // be written or `stop` was set before the device had sent everything). A failed dump
    // leaves no dump file. Any thread.
    static int filerelayDumpSources(iDeviceLayer& layer, const QByteArray& udid, const QString& dumpPath,
                                    const std::atomic<bool>* stop = nullptr);
    static int filerelayLastStatus();
    // Unpacks the dump into the data folder and the selected entry's working folder; true
    // when the Messages database was among the files.
    bool filerelay_ThreadFinish(const QString& dumpPath);
    // Starts the reading of the unpacked databases, or releases the UI lock when the device
    // has gone (empty UDID).
    void finishIDeviceFileRelay(const QString& udid);

    // True once the last dump's thread has ended and its end has been handled on the main
    // thread (tests).
    bool threadEnded() const;

private:
    struct Dump;
    // On the main thread once the thread of `dump` has ended.
    void dumpEnded(const std::shared_ptr<Dump>& dump, const QString& dumpPath);
    // Stops the dump and waits for its thread without a bound.
    void stopAndJoin();
    void releaseSleep(Dump& dump);

    iDeviceBackupPartsHost* host_;
    std::function<iDeviceLayer*()> layer_;
    std::shared_ptr<Dump> dump_;
    OwnedThread thread_;
    // Checked by the calls the thread queues to the main thread, which may arrive after this
    // object is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
