#pragma once

#include "iphone/fileRelayProtocol.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class iDeviceBackupPartsHost;
class iDeviceLayer;

// The file-relay dump of a connected iPhone below iOS 8: the device's user databases are
// received into "AppleMobileBackup.dump" in the data folder on a thread of its own (under
// the idle-sleep lock), unpacked on the main thread (fileRelayArchive), and read by the
// file-relay reading task. A dump or unpacking that fails falls back to the normal backup.
//
// Main thread, except the dump itself. The host and the layer (given by a getter, since the
// controller can replace its layer) are not owned.
class iDeviceFileRelay : public fileRelayProtocol {
public:
    iDeviceFileRelay(iDeviceBackupPartsHost* host, std::function<iDeviceLayer*()> layer);
    ~iDeviceFileRelay() override;

    void startIDeviceFileRelay() override;

    // The dump into `dumpPath` through the layer; sets and returns the process-wide dump
    // status (1, or -1 to -6 as iDeviceLayer::fileRelayDump, or -7 when the dump file cannot
    // be written). A failed dump leaves no dump file. Any thread.
    static int filerelayDumpSources(iDeviceLayer& layer, const QByteArray& udid, const QString& dumpPath);
    static int filerelayLastStatus();
    // Unpacks the dump into the data folder and the selected entry's working folder; true
    // when the Messages database was among the files.
    bool filerelay_ThreadFinish(const QString& dumpPath);
    // Starts the reading of the unpacked databases, or releases the UI lock when the device
    // has gone (empty UDID).
    void finishIDeviceFileRelay(const QString& udid);

    // True once the last dump's thread has ended (tests).
    bool threadEnded() const;

private:
    iDeviceBackupPartsHost* host_;
    std::function<iDeviceLayer*()> layer_;
    std::shared_ptr<std::atomic<bool>> done_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
