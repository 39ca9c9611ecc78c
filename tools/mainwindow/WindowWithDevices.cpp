// pavrondel_window_devices [--backup-seconds N] [ARCHIVE ...]
//
// The program's real window, with its real phone link (a phone, real or simulated, connects as
// to the program), and a scripted iPhone in place of the USB device library, for watching how
// the two kinds of device meet in the window. Nothing of this is in the shipped program.
//
// Commands, one a line on standard input:
//   plug [N]   an iPhone ("Ann's iPhone", iOS 17.0) is plugged in; it asks N times to be
//              trusted (answered after 4 s each) before it connects; N is 0 by default
//   unplug     the iPhone is removed
//   state      prints "busy" while a task (a transfer, a reading) holds the window, else "free"
//   save TYPE TARGET
//              the save panel saves the conversation list's conversations, all of them chosen, as
//              a person goes through its steps: TYPE text, pdf or attachments into the folder
//              TARGET, archive into the file TARGET (the panel's choosers answer TARGET). Prints
//              "saving" once the writer runs, then at its finish "saved: <path>" for each file or
//              folder it lists, "alert: Access Denied" when it shows that alert, and "save ended"
//   progress   prints "progress N": the main loader's bar, 0 to 100
//   quit       the program ends, as by its Quit command (Ctrl+Q), and exits as the program does
// The iPhone's backup is simulated: it moves the main bar through --backup-seconds (3 by
// default) and ends well, leaving an empty backup folder, which the window then reads. The
// backup is the fast one unless the options choose the full one ("CONST_BACKUPMODE" "0"),
// which runs through the program's own full backup and helper exchange: this program, started
// again by the window as "--pipe <request fd> <reply fd> <folder>", takes the helper's place
// and prints "full backup: N%" as it goes.
// Printed besides: "idle lock: on" / "off" as the backups take and give back the idle-sleep
// lock, and at the end "device threads: ended" (or "still running" when the end's wait for
// the iPhone threads ran out).
// Archive paths open at start, as on the program's command line.
// Data and settings folders come from the environment (XDG_DATA_HOME, XDG_CONFIG_HOME).

#include "android/androidController.h"
#include "iphone/backupHelperSession.h"
#include "iphone/fastBackupEngineProtocol.h"
#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceBackupReader.h"
#include "iphone/iDeviceFileRelay.h"
#include "iphone/iDeviceFullBackup.h"
#include "iphone/iDeviceLayerFake.h"
#include "iphone/method1Controller.h"
#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/iDeviceBackupPartsAdapter.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/saveDispatchHostAdapter.h"
#include "mainwindow/savePanelWindow.h"
#include "output/saveDispatcher.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/SaveOptionController.h"
#include "output/widgets/saveOptionView.h"
#include "platform/CommandLineCheck.h"
#include "platform/Dispatch.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMap>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace {

const char* const kUsage =
    "usage: pavrondel_window_devices [--backup-seconds N] [ARCHIVE ...]\n"
    "       pavrondel_window_devices --pipe <request fd> <reply fd> <full-backup folder>\n"
    "  The program's window with its phone link and a scripted iPhone; archives given open at start.\n"
    "  Commands on standard input:\n"
    "  plug [N] (an iPhone that asks N times to be trusted), unplug, state (busy or free),\n"
    "  save text|pdf|attachments|archive TARGET, progress, quit.\n"
    "  --pipe: the scripted iPhone's full-backup helper, which the window starts itself.\n";

const QByteArray kUdid = "00008101-0011223344556677";
// How long the full backup takes, handed to the helper this program starts.
const char* const kHelperSecondsVariable = "PAVRONDEL_WINDOW_DEVICES_BACKUP_SECONDS";

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The scripted iPhone's backup, fast or full: it takes its time (`seconds`), hands each new
// percentage to `progress` and ends well, leaving an empty backup folder. As the program's own
// engine, it takes the program's quit as an abort: the end waits for its thread, not for the
// rest of the backup.
class SimulatedBackup : public fastBackupEngineProtocol {
public:
    SimulatedBackup(int seconds, std::function<void(int)> progress)
        : seconds_(seconds), progress_(std::move(progress)) {}

    int fastBackupRun(const QByteArray& udid, const QByteArray& targetFolder, bool) override {
        aborted_ = false;
        QDir().mkpath(QDir(QString::fromUtf8(targetFolder)).filePath(QString::fromUtf8(udid)));
        const int steps = std::max(1, seconds_ * 10);
        int shown = -1;
        for (int step = 1; step <= steps && !stopped(); ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int percent = step * 100 / steps;
            if (percent == shown) continue;
            shown = percent;
            if (progress_) progress_(percent);
        }
        return 0;
    }
    Status fastBackupGetStatus() const override { return aborted_ ? Status{0, 1, 996} : Status{1, 0, 0}; }
    void fastBackupAbort() override { aborted_ = true; }

private:
    bool stopped() {
        if (Dispatch::isQuitting()) aborted_ = true;
        return aborted_;
    }

    int seconds_;
    std::function<void(int)> progress_;
    std::atomic<bool> aborted_{false};
};

// The helper's part: one exchange through the helper's own session, which ends this process
// as soon as the window closes the request pipe.
int runAsHelper(int argc, char** argv) {
    bool requestOk = false;
    bool replyOk = false;
    const int requestFd = argc == 5 ? QByteArray(argv[2]).toInt(&requestOk) : -1;
    const int replyFd = argc == 5 ? QByteArray(argv[3]).toInt(&replyOk) : -1;
    if (!requestOk || !replyOk) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const int seconds = std::max(1, qEnvironmentVariableIntValue(kHelperSecondsVariable));
    backupHelperSession session(
        requestFd, replyFd, QString::fromLocal8Bit(argv[4]), [seconds](std::function<void(double)> progress) {
            // The helper's exchange hears the percentages; the tests read them here.
            return std::make_unique<SimulatedBackup>(seconds, [progress = std::move(progress)](int percent) {
                say(QByteArray("full backup: " + QByteArray::number(percent) + '%').constData());
                if (progress) progress(percent);
            });
        });
    return session.run();
}

// The save panel, as a person goes through it: the type chosen, Next pressed at each step once
// the step's work has ended, the choosers answering `target`. What the dispatch does is said on
// standard output (see the commands above).
void startSave(mainwindowController& controller, const QByteArray& kind, const QString& target) {
    static const QMap<QByteArray, qint64> kTypes{{"archive", saveDispatcher::kArchive},
                                                 {"text", saveDispatcher::kText},
                                                 {"pdf", saveDispatcher::kPDF},
                                                 {"attachments", saveDispatcher::kAttachments}};
    auto* window = static_cast<savePanelWindow*>(controller.saveOptionWindow());
    if (!kTypes.contains(kind) || target.isEmpty() || !window) {
        say("save refused");
        return;
    }
    const qint64 type = kTypes.value(kind);
    saveDispatchHostAdapter* host = window->dispatchHost();
    host->setFolderChooser([target](const QString&) { return target; });
    host->setSaveFileChooser([target](const QString&) { return target; });
    host->setAlert([] { say("alert: Access Denied"); });
    host->setRevealer([](const QStringList&) {});
    static QMetaObject::Connection finished;
    QObject::disconnect(finished);
    finished =
        QObject::connect(window->dispatcher(), &saveDispatcher::saveFinished, [](const QStringList& files) {
            for (const QString& file : files) say(QByteArray("saved: " + file.toLocal8Bit()).constData());
            say("save ended");
        });
    SaveOptionController* panel = window->panel();
    panel->openAtStep1(false);
    window->view()->RadioBoxFiletype()->selectCellAtRow(int(type));
    panel->RadioBoxFileTypeClick();
    // The archive is written after step 2, the others after step 3.
    auto presses = std::make_shared<int>(type == saveDispatcher::kArchive ? 2 : 3);
    auto* step = new QTimer(window);
    QObject::connect(step, &QTimer::timeout, [step, panel = QPointer<SaveOptionController>(panel), presses] {
        if (!panel) {
            step->deleteLater();
            return;
        }
        if (panel->isBusy()) return;
        panel->NextButtonClick();
        if (--*presses > 0) return;
        say("saving");
        step->deleteLater();
    });
    step->start(20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--pipe") return runAsHelper(argc, argv);
    const CommandLineCheck command(kUsage, {{"--backup-seconds", true}});
    if (const int code = command.check(argc, argv); code >= 0) return code;
    int backupSeconds = 3;
    QStringList archives;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--backup-seconds" && i + 1 < argc)
            backupSeconds = QByteArray(argv[++i]).toInt();
        else if (argument.startsWith("--backup-seconds="))
            backupSeconds = argument.mid(int(sizeof("--backup-seconds=")) - 1).toInt();
        else if (!argument.startsWith('-'))
            archives << QString::fromLocal8Bit(argument);
        else {
            fputs(kUsage, stderr);
            return 2;
        }
    }

    qputenv(kHelperSecondsVariable, QByteArray::number(backupSeconds));
    QApplication app(argc, argv);
    PellomarixAppDelegate::configureApplication();

    PellomarixAppWiring wiring(androidController::sharedInstance());
    PellomarixAppWiring::installReaderFactory();
    PellomarixAppDelegate delegate;
    delegate.setInstaller([&wiring](mainwindowController& controller) { wiring.install(controller); });
    delegate.launch(archives);
    mainwindowController& controller = *delegate.myMainwindowController();

    auto fake = std::make_unique<iDeviceLayerFake>();
    iDeviceLayerFake* layer = fake.get();
    controller.setDeviceLayer(std::move(fake));
    SimulatedBackup fastBackup(backupSeconds,
                               [window = QPointer<mainwindowController>(&controller)](int percent) {
                                   Dispatch::mainSync([window, percent] {
                                       if (window && window->myiDeviceBackupFlow())
                                           window->myiDeviceBackupFlow()->setFastBackupProgress(percent);
                                   });
                               });
    iDeviceBackupReader reader(controller.myHistoryModeliTunes());
    // The program's own full backup and file relay, the full backup's helper being this program.
    iDeviceBackupPartsAdapter* parts = wiring.iDeviceParts();
    parts->fullBackup()->setHelperProgram(QCoreApplication::applicationFilePath());
    controller.setiDeviceBackupParts(&fastBackup, parts->fullBackup(), parts->fileRelay(), &reader);
    controller.myiDeviceBackupFlow()->setSleepAssertion(
        [](bool on) { say(on ? "idle lock: on" : "idle lock: off"); });
    controller.myMothod1Controller()->startMethod1();

    QTextStream out(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof(buffer) - 1);
        if (size <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QByteArray& line : QByteArray(buffer, int(size)).split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            const QByteArray verb = words.value(0);
            if (verb == "plug") {
                const int prompts = words.value(1).toInt();
                QList<int> handshakes(prompts, iDeviceCode::PairingDialogResponsePending);
                handshakes << iDeviceCode::Success;
                layer->setDevice(
                    kUdid,
                    {handshakes, QVariantMap{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "17.0"}},
                     true, -1, false});
                layer->postEvent(iDeviceEvent::Added, kUdid);
                out << "plugged\n" << Qt::flush;
            } else if (verb == "unplug") {
                layer->postEvent(iDeviceEvent::Removed, kUdid);
                out << "unplugged\n" << Qt::flush;
            } else if (verb == "state") {
                out << (controller.dontClick() ? "busy\n" : "free\n") << Qt::flush;
            } else if (verb == "save") {
                startSave(controller, words.value(1),
                          QString::fromLocal8Bit(line.trimmed().mid(5 + words.value(1).size()).trimmed()));
            } else if (verb == "progress") {
                const loaderView* loader = controller.myMainwindowView()->myLoaderView();
                out << "progress " << (loader ? loader->progressValue() : 0.0) << '\n' << Qt::flush;
            } else if (verb == "quit") {
                // As Ctrl+Q or the menu's Quit command does it.
                controller.menuItemQuit()->trigger();
            } else if (!verb.isEmpty()) {
                out << "unknown command: " << verb << '\n' << Qt::flush;
            }
        }
    });
    // The program's own end: its work ends within a bound before the window goes; whether the
    // iPhone threads ended is said before a process left to its end goes.
    return delegate.exec(
        [](bool ended) { say(ended ? "device threads: ended" : "device threads: still running"); });
}
