// pavrondel_idevice watch [--seconds N]
// Watches for an iPhone on USB with the program's own watcher and prints every report as the
// main window would get it: "report: <title> | <message>", then "connected: <DeviceName>
// <ProductType> <ProductVersion> <UDID>" and "next: backup" or "next: file relay", and
// "disconnected" when the device is removed. Ends after N seconds (default 60) or at the
// first removal. Needs the usbmuxd daemon for a device to show up.
// pavrondel_idevice backup <folder> --full | filerelay <out folder> [--seconds N]
// The full backup and the file-relay dump of the first iPhone (IDeviceBackupCommands.h).
#include "IDeviceBackupCommands.h"
#include "iphone/iDeviceClock.h"
#include "iphone/iDeviceLayerReal.h"
#include "iphone/method1Controller.h"
#include "iphone/method1ControllerHost.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const char* const kUsage =
    "usage: pavrondel_idevice watch [--seconds N]\n"
    "       pavrondel_idevice backup <folder> --full [--seconds N]\n"
    "       pavrondel_idevice filerelay <out folder> [--seconds N]\n"
    "  watch          watch for an iPhone on USB and print what the window would be told\n"
    "  backup --full  full backup of the first iPhone through the backup helper into <folder>,\n"
    "                 printing progress and the status at the end\n"
    "  filerelay      file-relay dump of the first iPhone, unpacked into <out folder>\n"
    "  --seconds N    stop after N seconds (default 60); the first removal also stops it\n"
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
    void startIDeviceBackup() override { say(QStringLiteral("next: backup")); }
    void startIDeviceFileRelay() override { say(QStringLiteral("next: file relay")); }
    bool isIDeviceAttached() const override { return attached_; }
    void setIsIDeviceAttached(bool attached) override { attached_ = attached; }
    void hideReloadiDeviceButton() override {}

private:
    const method1Controller& watcher_;
    bool attached_ = false;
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
        if (argument.startsWith(QLatin1Char('-'))) return usageError("unknown option");
        if (command.isEmpty())
            command = argument;
        else
            operands << argument;
    }
    if (command == QLatin1String("backup") || command == QLatin1String("filerelay")) {
        if (operands.size() != 1) return usageError("one folder is needed");
        if (command == QLatin1String("backup")) {
            if (!full) return usageError("backup needs --full");
            return runFullBackupCommand(operands.first(), seconds);
        }
        return runFileRelayCommand(operands.first(), seconds);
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
