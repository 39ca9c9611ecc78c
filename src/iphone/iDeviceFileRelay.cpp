#include "iphone/iDeviceFileRelay.h"

#include "iphone/fileRelayArchive.h"
#include "iphone/iDeviceBackupPartsHost.h"
#include "iphone/iDeviceLayer.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <utility>

namespace {
std::atomic<int> g_dumpStatus{0};
constexpr int kDumpNotWritten = -7;
}  // namespace

// One dump and its thread's state.
struct iDeviceFileRelay::Dump {
    std::atomic<bool> stop{false};
    int status = 0;          // the thread's, read on the main thread once it has ended
    bool sleepHeld = false;  // main thread
    bool handled = false;    // main thread: the end has been handled
};

iDeviceFileRelay::iDeviceFileRelay(iDeviceBackupPartsHost* host, std::function<iDeviceLayer*()> layer)
    : host_(host), layer_(std::move(layer)) {}

iDeviceFileRelay::~iDeviceFileRelay() {
    alive_.reset();
    stopAndJoin();
}

bool iDeviceFileRelay::threadEnded() const { return !dump_ || dump_->handled; }

void iDeviceFileRelay::stopAndJoin() {
    if (dump_) dump_->stop = true;
    thread_.join();
}

void iDeviceFileRelay::releaseSleep(Dump& dump) {
    if (!std::exchange(dump.sleepHeld, false)) return;
    if (host_) host_->setMacOSSleep(false);
}

bool iDeviceFileRelay::waitForDumpThread(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) return true;
    dump_->stop = true;
    if (!thread_.joinWithin(bound)) return false;
    releaseSleep(*dump_);
    return true;
}

int iDeviceFileRelay::filerelayLastStatus() { return g_dumpStatus.load(); }

int iDeviceFileRelay::filerelayDumpSources(iDeviceLayer& layer, const QByteArray& udid,
                                           const QString& dumpPath, const std::atomic<bool>* stop) {
    g_dumpStatus = 0;
    QFile dump(dumpPath);
    if (!dump.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        g_dumpStatus = kDumpNotWritten;
        return kDumpNotWritten;
    }
    bool writeFailed = false;
    int status = layer.fileRelayDump(udid, [&](const char* data, qsizetype size) {
        if (!(stop && stop->load()) && dump.write(data, size) == size) return true;
        writeFailed = true;
        return false;
    });
    dump.close();
    if (status == 1 && (writeFailed || dump.error() != QFileDevice::NoError)) status = kDumpNotWritten;
    if (status != 1) QFile::remove(dumpPath);
    g_dumpStatus = status;
    return status;
}

void iDeviceFileRelay::startIDeviceFileRelay() {
    if (!host_) return;
    // One dump at a time: a former one (of a device since unplugged) is stopped first.
    stopAndJoin();
    if (dump_) releaseSleep(*dump_);
    const QByteArray udid = host_->getDeviceInfo(QStringLiteral("UDID")).toUtf8();
    const QString dumpPath = QDir(host_->dataStorePath()).filePath(QStringLiteral("AppleMobileBackup.dump"));
    iDeviceLayer* layer = layer_ ? layer_() : nullptr;
    auto dump = std::make_shared<Dump>();
    dump_ = dump;
    host_->setMacOSSleep(true);
    dump->sleepHeld = true;
    const std::weak_ptr<int> alive(alive_);
    thread_.start(
        [udid, dumpPath, layer, dump] {
            QFile::remove(dumpPath);
            dump->status = layer ? filerelayDumpSources(*layer, udid, dumpPath, &dump->stop) : -1;
        },
        // The thread's last step: what the main thread does with the end may wait for the thread.
        [this, alive, dump, dumpPath] {
            Dispatch::mainAsync([this, alive, dump, dumpPath] {
                if (alive.lock()) dumpEnded(dump, dumpPath);
            });
        });
}

void iDeviceFileRelay::dumpEnded(const std::shared_ptr<Dump>& dump, const QString& dumpPath) {
    // A dump that a newer start replaced had its thread waited for by that start.
    if (dump == dump_) thread_.join();
    if (!dump->stop && host_) {
        const bool unpacked = dump->status == 1 && filerelay_ThreadFinish(dumpPath);
        if (!unpacked)
            host_->startIDeviceBackup();
        else
            finishIDeviceFileRelay(host_->getDeviceInfo(QStringLiteral("UDID")));
    }
    releaseSleep(*dump);
    dump->handled = true;
}

bool iDeviceFileRelay::filerelay_ThreadFinish(const QString& dumpPath) {
    if (!host_) return false;
    return fileRelayArchive::unpack(dumpPath, host_->dataStorePath(), host_->getDeviceTypeDataDir());
}

void iDeviceFileRelay::finishIDeviceFileRelay(const QString& udid) {
    if (!host_) return;
    if (udid.isEmpty()) {
        host_->setDontClick(false);
        return;
    }
    const QString name = host_->getDeviceInfo(QStringLiteral("DeviceName"));
    if (!host_->iDeviceRowSelected()) {
        // The user is on another row: the device's row gets its copy, which a click on it
        // reads; the page on screen stays.
        host_->iDeviceContentGot(name, QStringLiteral("filerelay"));
        host_->setDontClick(false);
        return;
    }
    host_->setCurrentMessageSources(0);
    host_->ResetDataLoaded();
    host_->DisplayIndex_StartCommon(0, true);
    host_->iDeviceContentGot(name, QStringLiteral("filerelay"));
    host_->DisplayIndex_iOS_SMSFromFileReplay();
}
