#include "iphone/iDeviceFileRelay.h"

#include "iphone/fileRelayArchive.h"
#include "iphone/iDeviceBackupPartsHost.h"
#include "iphone/iDeviceLayer.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>

namespace {
std::atomic<int> g_dumpStatus{0};
constexpr int kDumpNotWritten = -7;
}  // namespace

iDeviceFileRelay::iDeviceFileRelay(iDeviceBackupPartsHost* host, std::function<iDeviceLayer*()> layer)
    : host_(host), layer_(std::move(layer)) {}

iDeviceFileRelay::~iDeviceFileRelay() { alive_.reset(); }

bool iDeviceFileRelay::threadEnded() const { return !done_ || done_->load(); }

int iDeviceFileRelay::filerelayLastStatus() { return g_dumpStatus.load(); }

int iDeviceFileRelay::filerelayDumpSources(iDeviceLayer& layer, const QByteArray& udid,
                                           const QString& dumpPath) {
    g_dumpStatus = 0;
    QFile dump(dumpPath);
    if (!dump.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        g_dumpStatus = kDumpNotWritten;
        return kDumpNotWritten;
    }
    bool writeFailed = false;
    int status = layer.fileRelayDump(udid, [&](const char* data, qsizetype size) {
        if (dump.write(data, size) == size) return true;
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
    const QByteArray udid = host_->getDeviceInfo(QStringLiteral("UDID")).toUtf8();
    const QString dumpPath = QDir(host_->dataStorePath()).filePath(QStringLiteral("AppleMobileBackup.dump"));
    iDeviceLayer* layer = layer_ ? layer_() : nullptr;
    done_ = std::make_shared<std::atomic<bool>>(false);
    std::thread([this, udid, dumpPath, layer, done = done_, alive = std::weak_ptr<int>(alive_)] {
        const auto onMain = [this, alive](std::function<void()> step) {
            Dispatch::mainSync([this, alive, step] {
                if (alive.lock() && host_) step();
            });
        };
        onMain([this] { host_->setMacOSSleep(true); });
        QFile::remove(dumpPath);
        const int status = layer ? filerelayDumpSources(*layer, udid, dumpPath) : -1;
        onMain([this, status, dumpPath] {
            const bool unpacked = status == 1 && filerelay_ThreadFinish(dumpPath);
            if (!unpacked)
                host_->startIDeviceBackup();
            else
                finishIDeviceFileRelay(host_->getDeviceInfo(QStringLiteral("UDID")));
        });
        onMain([this] { host_->setMacOSSleep(false); });
        done->store(true);
    }).detach();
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
