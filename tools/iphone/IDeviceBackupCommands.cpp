#include "IDeviceBackupCommands.h"

#include "iphone/fileRelayArchive.h"
#include "iphone/iDeviceBackupPartsHost.h"
#include "iphone/iDeviceFileRelay.h"
#include "iphone/iDeviceFullBackup.h"
#include "iphone/method1Controller.h"
#include "iphone/method1ControllerHost.h"
#include "platform/Dispatch.h"
#include "platform/OwnedThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void quitSoon() { QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit); }

// The watcher's side: prints the prompts and runs `start` once, for the first device.
class FirstDeviceHost : public method1ControllerHost {
public:
    explicit FirstDeviceHost(std::function<void()> start) : start_(std::move(start)) {}

    void method1IDeviceConnectError(const QString& title, const QString& message) override {
        say(QStringLiteral("report: %1 | %2").arg(title, message));
        if (title == QLatin1String("iDevice Disconnected") && started_) quitSoon();
    }
    void method1IDeviceConnected() override {}
    void startIDeviceBackup() override { startOnce(); }
    void startIDeviceFileRelay() override { startOnce(); }
    bool isIDeviceAttached() const override { return attached_; }
    void setIsIDeviceAttached(bool attached) override { attached_ = attached; }
    void hideReloadiDeviceButton() override {}

private:
    void startOnce() {
        if (started_) return;
        started_ = true;
        start_();
    }
    std::function<void()> start_;
    bool started_ = false;
    bool attached_ = false;
};

// The window's side of the full backup, printed.
class PrintingPartsHost : public iDeviceBackupPartsHost {
public:
    PrintingPartsHost(const method1Controller& watcher, QString folder)
        : watcher_(watcher), folder_(std::move(folder)) {
        table_.insert(1, {});
        table_.insert(2, {});
    }
    int status = 1;

    QString getDeviceInfo(const QString& key) const override { return watcher_.getDeviceInfo(key); }
    void setMacOSSleep(bool) override {}
    void setDontClick(bool) override {}
    void startIDeviceBackup() override {}
    void finishIDeviceBackup(const QString&, bool isSuccess) override {
        if (isSuccess) {
            say(QStringLiteral("status: ok"));
            status = 0;
        } else {
            // The error's text, if any, follows at once; without one the failure is bare.
            QTimer::singleShot(0, QCoreApplication::instance(), [this] {
                if (!reported_) say(QStringLiteral("status: failed"));
            });
        }
        quitSoon();
    }
    void method1IDeviceDisconnected(const QString& title, const QString& message) override {
        reported_ = true;
        say(QStringLiteral("status: %1 | %2").arg(title, message));
    }
    void iDeviceContentGot(const QString&, const QString&) override {}
    QString fullBackupFolder() const override { return folder_; }
    bool iDeviceRowSelected() const override { return true; }
    qint64 currentRightViewType() const override { return 0; }
    void showStartBackup(bool) override {}
    SectionedProgress::SectionTable mainProgressDictionary() const override { return table_; }
    void setProgressPosVariable(quint64, quint64) override {}
    void setupProgressSection(quint64, quint64, double, quint64, quint64) override {}
    void setProgressPos(quint64, double pos, quint64) override {
        say(QStringLiteral("progress: %1").arg(pos));
    }
    QString dataStorePath() const override { return folder_ + QLatin1Char('/'); }
    QString getDeviceTypeDataDir() const override { return folder_ + QLatin1Char('/'); }
    void setCurrentMessageSources(quint64) override {}
    void ResetDataLoaded() override {}
    void DisplayIndex_StartCommon(quint64, bool) override {}
    void DisplayIndex_iOS_SMSFromFileReplay() override {}

private:
    const method1Controller& watcher_;
    QString folder_;
    SectionedProgress::SectionTable table_;
    bool reported_ = false;
};

}  // namespace

QString fullBackupHelperProgram() {
    const QString beside = iDeviceFullBackup::defaultHelperProgram();
    if (QFileInfo(beside).isExecutable()) return beside;
#ifdef PAVRONDEL_BACKUP_HELPER
    return QStringLiteral(PAVRONDEL_BACKUP_HELPER);
#else
    return beside;
#endif
}

namespace {

// Runs the watcher until the command quits, or until `seconds` pass before a device has
// started the command's work (`start`). `end` then ends that work and waits for it, while the
// watcher that its host asks for the device's values still stands.
int runWithWatcher(iDeviceLayer& layer, int seconds, const std::function<void(method1Controller&)>& start,
                   const std::function<void()>& end) {
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    std::function<void()> startOnce;
    FirstDeviceHost host([&] { startOnce(); });
    // Made after its host, so that its end (which waits for the device events) comes first.
    method1Controller watcher(layer);
    startOnce = [&] {
        // A device is there: the work takes what time it needs.
        giveUp.stop();
        start(watcher);
    };
    watcher.setHost(&host);
    watcher.startMethod1();
    giveUp.start(std::chrono::seconds(seconds));
    const int status = QCoreApplication::exec();
    Dispatch::beginQuit();
    end();
    return status;
}

}  // namespace

int runFullBackupCommand(const QString& folder, int seconds, iDeviceLayer& layer, const QString& helper) {
    const QString target = QDir(folder).absolutePath();
    std::unique_ptr<PrintingPartsHost> parts;
    std::unique_ptr<iDeviceFullBackup> backup;
    runWithWatcher(
        layer, seconds,
        [&](method1Controller& watcher) {
            parts = std::make_unique<PrintingPartsHost>(watcher, target);
            backup = std::make_unique<iDeviceFullBackup>(parts.get());
            backup->setHelperProgram(helper);
            backup->startIDeviceFullBackup();
        },
        // Stops a helper still running and waits for the reading thread.
        [&] { backup.reset(); });
    return parts ? parts->status : 1;
}

int runFileRelayCommand(const QString& folder, int seconds, iDeviceLayer& layer) {
    const QString out = QDir(folder).absolutePath() + QLatin1Char('/');
    int result = 1;
    std::atomic<bool> stop{false};
    OwnedThread dump;
    runWithWatcher(
        layer, seconds,
        [&](method1Controller& watcher) {
            const QByteArray udid = watcher.getDeviceInfo(QStringLiteral("UDID")).toUtf8();
            dump.start([&result, &layer, &stop, udid, out] {
                QDir().mkpath(out);
                const QString dumpPath = out + QStringLiteral("AppleMobileBackup.dump");
                QFile::remove(dumpPath);
                const int status = iDeviceFileRelay::filerelayDumpSources(layer, udid, dumpPath, &stop);
                say(QStringLiteral("status: %1").arg(status));
                const bool unpacked =
                    status == 1 && fileRelayArchive::unpack(dumpPath, out, out, [](const QString& path) {
                        say(QStringLiteral("file: ") + path);
                    });
                say(unpacked ? QStringLiteral("next: read") : QStringLiteral("next: backup"));
                result = unpacked ? 0 : 1;
                Dispatch::mainAsync(quitSoon);
            });
        },
        // A dump still running (the device went away) stops at the device's next block; one
        // blocked on a device that stopped answering is left to the process's end.
        [&] {
            stop = true;
            if (!dump.joinWithin(std::chrono::seconds(3))) {
                std::fflush(nullptr);
                std::_Exit(1);
            }
        });
    return result;
}
