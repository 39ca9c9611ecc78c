// pavrondel_idevice watch [--seconds N]
// Watches for an iPhone on USB with the program's own watcher and prints every report as the
// main window would get it: "report: <title> | <message>", then "connected: <DeviceName>
// <ProductType> <ProductVersion> <UDID>" and "next: backup" or "next: file relay", and
// "disconnected" when the device is removed. Ends after N seconds (default 60) or at the
// first removal. Needs the usbmuxd daemon for a device to show up.
//
// pavrondel_idevice backup <target folder> [--ignore-attachments]
// Waits for the first iPhone the same way (the trust prompts are printed as they come), then
// backs it up with the fast backup engine into <target folder>/<UDID>, printing "progress: N"
// for each reported percentage and at the end "status: success=S abort=A code=C", with the
// window's title and message of a failure. Exit status 0 only on success.
// pavrondel_idevice backup <folder> --full | filerelay <out folder> [--seconds N]
// The full backup through the backup helper and the file-relay dump of the first iPhone
// (IDeviceBackupCommands.h).
#include "IDeviceBackupCommands.h"
#include "iphone/fastBackupEngine.h"
#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceClock.h"
#include "iphone/iDeviceLayerReal.h"
#include "iphone/method1Controller.h"
#include "iphone/method1ControllerHost.h"
#include "platform/Dispatch.h"
#include "platform/OwnedThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

const char* const kUsage =
    "usage: pavrondel_idevice watch [--seconds N]\n"
    "       pavrondel_idevice backup <target folder> [--ignore-attachments]\n"
    "       pavrondel_idevice backup <folder> --full [--seconds N]\n"
    "       pavrondel_idevice filerelay <out folder> [--seconds N]\n"
    "  watch          watch for an iPhone on USB and print what the window would be told\n"
    "  backup --full  full backup of the first iPhone through the backup helper into <folder>,\n"
    "                 printing progress and the status at the end\n"
    "  filerelay      file-relay dump of the first iPhone, unpacked into <out folder>\n"
    "  --seconds N    watch: stop after N seconds; backup --full, filerelay: give up after N\n"
    "                 seconds without an iPhone (default 60); the first removal also stops it\n"
    "  backup         back up the first iPhone on USB with the fast backup engine into\n"
    "                 <target folder>/<UDID>, printing its progress and its status\n"
    "  --ignore-attachments  leave the message attachments out of the backup\n"
    "  -h, --help     show this help\n";

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The watcher's retry pauses, cut short once the tool is ending so that the exit does not
// wait for a connection loop that is still retrying.
class EndingClock : public iDeviceClock {
public:
    void sleepSeconds(double seconds) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!Dispatch::isQuitting() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

// The window's side of the watcher, printed.
class PrintingHost : public method1ControllerHost {
public:
    explicit PrintingHost(const method1Controller& watcher) : watcher_(watcher) {}

    void method1IDeviceConnectError(const QString& title, const QString& message) override {
        attached_ = false;
        if (title == QLatin1String("iDevice Disconnected")) {
            say(QStringLiteral("disconnected"));
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            return;
        }
        say(QStringLiteral("report: %1 | %2").arg(title, message));
    }
    void method1IDeviceConnected() override {
        say(QStringLiteral("connected: %1 %2 %3 %4")
                .arg(watcher_.getDeviceInfo(QStringLiteral("DeviceName")),
                     watcher_.getDeviceInfo(QStringLiteral("ProductType")),
                     watcher_.getDeviceInfo(QStringLiteral("ProductVersion")),
                     watcher_.getDeviceInfo(QStringLiteral("UDID"))));
    }
    void startIDeviceBackup() override {
        say(QStringLiteral("next: backup"));
        if (onBackup) onBackup();
    }
    void startIDeviceFileRelay() override { say(QStringLiteral("next: file relay")); }
    bool isIDeviceAttached() const override { return attached_; }
    void setIsIDeviceAttached(bool attached) override { attached_ = attached; }
    void hideReloadiDeviceButton() override {}

    std::function<void()> onBackup;

private:
    const method1Controller& watcher_;
    bool attached_ = false;
};

// The backup command: the engine runs on a thread of its own once the watcher has a trusted
// device; its progress and status come back to the main thread.
class BackupRunner {
public:
    BackupRunner(iDeviceLayer& layer, const method1Controller& watcher, QByteArray target, bool ignore)
        : engine_([&layer](const QByteArray& udid) { return layer.openBackupSession(udid); }),
          watcher_(watcher),
          target_(std::move(target)),
          ignore_(ignore) {
        fastBackupEngine::Window window;
        window.currentRightViewType = [] { return qint64(0); };
        window.showStartBackup = [](bool) {};
        window.setFastBackupProgress = [](int percent) { say(QStringLiteral("progress: %1").arg(percent)); };
        engine_.setWindow(window);
    }
    // At the end, as the program's: waits at most `bound` for the backup thread, which takes
    // the quit as an abort; false when it is still blocked in the device library.
    bool waitForThread(std::chrono::milliseconds bound) { return thread_.joinWithin(bound); }

    void start() {
        if (thread_.joinable()) return;  // one backup per run of the tool
        const QByteArray udid = watcher_.getDeviceInfo(QStringLiteral("UDID")).toUtf8();
        thread_.start([this, udid] {
            engine_.fastBackupRun(udid, target_, ignore_);
            const fastBackupEngineProtocol::Status status = engine_.fastBackupGetStatus();
            Dispatch::mainAsync([this, status] { finish(status); });
        });
    }
    int exitCode() const { return exitCode_; }

private:
    void finish(const fastBackupEngineProtocol::Status& status) {
        say(QStringLiteral("status: success=%1 abort=%2 code=%3")
                .arg(status.success)
                .arg(status.abortCount)
                .arg(status.errorCode));
        if (status.success != 1) {
            const auto [title, message] = iDeviceBackupFlow::fastBackupErrorText(status.errorCode);
            if (!title.isEmpty()) say(QStringLiteral("error: %1 | %2").arg(title, message));
        }
        exitCode_ = status.success == 1 ? 0 : 1;
        QCoreApplication::quit();
    }

    fastBackupEngine engine_;
    const method1Controller& watcher_;
    QByteArray target_;
    bool ignore_;
    // After what the thread uses: it is waited for before they go.
    OwnedThread thread_;
    int exitCode_ = 1;
};

int usageError(const char* message) {
    if (message) std::fprintf(stderr, "pavrondel_idevice: %s\n", message);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QString command;
    QStringList operands;
    bool full = false;
    bool ignoreAttachments = false;
    int seconds = 60;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == QLatin1String("--seconds")) {
            bool ok = false;
            seconds = i + 1 < arguments.size() ? arguments.at(++i).toInt(&ok) : 0;
            if (!ok || seconds < 0) return usageError("--seconds needs a whole number of seconds");
            continue;
        }
        if (argument == QLatin1String("--full")) {
            full = true;
            continue;
        }
        if (argument == QLatin1String("--ignore-attachments")) {
            ignoreAttachments = true;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-'))) return usageError("unknown option");
        if (command.isEmpty())
            command = argument;
        else
            operands << argument;
    }
    if (command == QLatin1String("backup") && !full) {
        if (operands.size() != 1) return usageError("one folder is needed");
        const QString folder = operands.first();
        if (!QFileInfo(folder).isDir()) {
            std::fprintf(stderr, "pavrondel_idevice: %s is not a folder\n", folder.toLocal8Bit().constData());
            return 1;
        }
        iDeviceLayerReal layer;
        EndingClock clock;
        int status = 1;
        {
            method1Controller watcher(layer, &clock);
            PrintingHost host(watcher);
            BackupRunner runner(layer, watcher, QFile::encodeName(QDir(folder).absolutePath()),
                                ignoreAttachments);
            host.onBackup = [&runner] { runner.start(); };
            watcher.setHost(&host);
            watcher.startMethod1();
            app.exec();
            Dispatch::beginQuit();
            // The thread ends before the watcher goes; one blocked on a device that stopped
            // answering is left to the process's end.
            if (!runner.waitForThread(std::chrono::seconds(3))) {
                std::fflush(nullptr);
                std::_Exit(1);
            }
            status = runner.exitCode();
        }
        return status;
    }
    if (command == QLatin1String("backup") || command == QLatin1String("filerelay")) {
        if (operands.size() != 1) return usageError("one folder is needed");
        iDeviceLayerReal layer;
        if (command == QLatin1String("backup"))
            return runFullBackupCommand(operands.first(), seconds, layer, fullBackupHelperProgram());
        return runFileRelayCommand(operands.first(), seconds, layer);
    }
    if (!operands.isEmpty()) return usageError("one command only");
    if (command != QLatin1String("watch"))
        return usageError(command.isEmpty() ? "no command" : "unknown command");

    iDeviceLayerReal layer;
    EndingClock clock;
    int status = 0;
    {
        method1Controller watcher(layer, &clock);
        PrintingHost host(watcher);
        watcher.setHost(&host);
        watcher.startMethod1();
        QTimer::singleShot(std::chrono::seconds(seconds), &app, &QCoreApplication::quit);
        status = app.exec();
        // Releases an event thread waiting on this thread before the watcher waits for it.
        Dispatch::beginQuit();
    }
    return status;
}
