// pavrondel_window_probe <out folder> open <archive>
// pavrondel_window_probe <out folder> messenger [--plain <folder or zip>] [--encrypted <folder or zip>]
//                        [--stay]
//
// Starts the program's window offscreen (data and settings folders from the environment, no
// phone link; another QT_QPA_PLATFORM, such as xcb, shows it on a display).
//
// open: hands the archive over as the desktop does.
// messenger: clicks the Messenger row, prints "messenger row: <its name> | shows: <import view,
// conversations, loader or another view>" and writes "guide.png"; goes to the import view's
// second page, makes each choice given through the open-panel seam (a zip file or a folder by
// the path; the encrypted export's folder is its "messages" folder), waits for its task and
// writes "choices.png"; then presses Go, answering "Ignore" to any question.
//
// Once the reading task has released the window it prints each alert shown ("alert: <message> |
// <informative text>"), then "loader: <text>" while the loader shows, else "conversations: N"
// and one display name a line, and writes "<out folder>/window.png". Exit 0, or 1 when a task
// has not ended within 120 s.
//
// --stay: runs as the program does instead: presses Go once its event loop runs (SIGTERM,
// SIGINT and SIGHUP then take the program's end), prints "reading", and goes on until its Quit
// command, the window's closing or one of those signals ends it in order; then prints
// "work ended" (or "work still running" before the last resort ends the process) and, when
// the work ended, "messenger import: finished", "stopped" or "failed" for the Messenger read
// and "conversations: N" for what the reader holds. Its exit status is the program's.

#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/facebookPanel.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "messenger/MessengerMessageManager.h"
#include "messenger/widgets/facebookView.h"
#include "platform/AppFont.h"
#include "platform/CommandLineCheck.h"
#include "platform/DataFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>

namespace {

const char* const kUsage =
    "usage: pavrondel_window_probe <out folder> open <archive>\n"
    "       pavrondel_window_probe <out folder> messenger [--plain <folder or zip>] [--encrypted <folder or "
    "zip>]\n"
    "                              [--stay]\n";

bool runUntil(const std::function<bool()>& condition, qint64 limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

struct Arguments {
    bool messenger = false;
    bool stay = false;
    QString archive;
    QString plain;
    QString encrypted;
};

// False when the arguments fit neither form.
bool parse(int argc, char** argv, Arguments& arguments) {
    if (argc < 3) return false;
    const QByteArray action(argv[2]);
    if (action == "open") {
        if (argc != 4) return false;
        arguments.archive = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
        return true;
    }
    if (action != "messenger") return false;
    arguments.messenger = true;
    for (int i = 3; i < argc; ++i) {
        QByteArray name(argv[i]);
        if (name == "--stay") {
            arguments.stay = true;
            continue;
        }
        QByteArray value;
        if (const qsizetype equals = name.indexOf('='); equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return false;
        }
        const QString path = QFileInfo(QString::fromLocal8Bit(value)).absoluteFilePath();
        if (name == "--plain")
            arguments.plain = path;
        else if (name == "--encrypted")
            arguments.encrypted = path;
        else
            return false;
    }
    return true;
}

QString shownView(mainwindowController& controller) {
    mainwindowView* view = controller.myMainwindowView();
    switch (view->currentRightViewType()) {
        case mainwindowView::kFacebook:
            return QStringLiteral("import view");
        case mainwindowView::kIndex:
            return view->myLoaderView()->isVisible() ? QStringLiteral("loader")
                                                     : QStringLiteral("conversations");
        case mainwindowView::kLoader:
            return QStringLiteral("loader");
        default:
            return QStringLiteral("view %1").arg(view->currentRightViewType());
    }
}

// The Messenger road up to Go: the row, the guide, the choices. Alerts are answered "Ignore"
// where they offer it, else with their first button, and kept for the report.
bool importMessenger(mainwindowController& controller, const Arguments& arguments, const QString& outFolder,
                     QStringList& alerts, QTextStream& out) {
    historyIndexControllerProtocol* history = controller.myHistoryIndexController();
    const qint64 row = history->historyCellsSort().indexOf(QStringLiteral("5-facebook"));
    history->selectRow(row);
    controller.HistoryIndexCellClick(row);
    runUntil([&] { return !controller.dontClick(); }, 120000);
    QCoreApplication::processEvents();
    out << "messenger row: " << history->getCellByKey(QStringLiteral("5-facebook"))->indexAlias()
        << " | shows: " << shownView(controller) << "\n";
    out.flush();
    auto* panel = dynamic_cast<facebookPanel*>(controller.myMainwindowView()->myFacebookView());
    if (!panel) return false;
    controller.window()->grab().save(QDir(outFolder).filePath(QStringLiteral("guide.png")));

    facebookView* view = panel->view();
    QString chosen;
    facebookViewDialogs dialogs;
    dialogs.choosePath = [&chosen](const QString&, bool) { return chosen; };
    dialogs.runAlert = [&alerts](const facebookViewDialogs::Alert& alert) {
        alerts << alert.message + QStringLiteral(" | ") + alert.informativeText;
        return int(std::max<qsizetype>(0, alert.buttons.indexOf(QStringLiteral("Ignore"))));
    };
    dialogs.openUrl = [](const QString&) {};
    view->setDialogs(dialogs);
    view->step1GoClick();
    for (const auto& [path, zip, folder] : {std::tuple{arguments.plain, &facebookView::step2Line2Click,
                                                       &facebookView::step2Line2DirectoryClick},
                                            std::tuple{arguments.encrypted, &facebookView::step2Line3Click,
                                                       &facebookView::step2Line3DirectoryClick}}) {
        if (path.isEmpty()) continue;
        chosen = path;
        (view->*(QFileInfo(path).isDir() ? folder : zip))();
        if (!runUntil([view] { return !view->taskRunning(); }, 120000)) {
            out << "the copy of " << path << " has not ended within 120 s\n";
            return false;
        }
    }
    QCoreApplication::processEvents();
    controller.window()->grab().save(QDir(outFolder).filePath(QStringLiteral("choices.png")));
    // With --stay, Go is pressed once the program's own loop runs, so that SIGTERM, SIGINT and
    // SIGHUP already take the program's ordered end.
    if (arguments.stay)
        QTimer::singleShot(0, view, [view, &out] {
            view->step2GoClick();
            out << "reading\n";
            out.flush();
        });
    else
        view->step2GoClick();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck command(kUsage, {{"--plain", true}, {"--encrypted", true}, {"--stay", false}});
    if (const int code = command.check(argc, argv); code >= 0) return code;
    Arguments arguments;
    if (!parse(argc, argv, arguments)) {
        fputs(kUsage, stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(DataFolder::kApplicationName));
    QApplication::setOrganizationName(QString());
    QApplication::setFont(AppFont::font(13));
    QTextStream out(stdout);
    const QString outFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outFolder);

    PellomarixAppWiring wiring;
    PellomarixAppWiring::installReaderFactory();
    PellomarixAppDelegate delegate;
    delegate.setInstaller([&wiring](mainwindowController& controller) { wiring.install(controller); });
    delegate.launch({});
    if (!runUntil([&] { return delegate.launched(); }, 10000)) return 1;
    mainwindowController& controller = *delegate.myMainwindowController();
    QStringList alerts;
    if (arguments.messenger) {
        if (!importMessenger(controller, arguments, outFolder, alerts, out)) return 1;
        if (arguments.stay) {
            const int status = delegate.exec([&out](bool ended) {
                out << (ended ? "work ended\n" : "work still running\n");
                out.flush();
            });
            const auto reader =
                std::dynamic_pointer_cast<MessengerMessageManager>(controller.myMessengerMessageManager());
            if (reader) {
                const MessengerMessageManager::ReadEnd end = reader->LastReadEnd();
                out << "messenger import: "
                    << (end == MessengerMessageManager::ReadEnd::Stopped  ? "stopped"
                        : end == MessengerMessageManager::ReadEnd::Failed ? "failed"
                                                                          : "finished")
                    << "\nconversations: " << reader->GetMessageIndexList(0).size() << "\n";
            }
            out.flush();
            return status;
        }
    } else {
        delegate.applicationOpenFile(arguments.archive);
    }
    if (!runUntil([&] { return !controller.dontClick(); }, 120000)) {
        out << "the task has not ended within 120 s\n";
        return 1;
    }
    QCoreApplication::processEvents();

    for (const QString& alert : alerts) out << "alert: " << alert << "\n";
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible())
            out << "alert: " << box->text() << " | " << box->informativeText() << "\n";
    }
    mainwindowView* view = controller.myMainwindowView();
    loaderView* loader = view->myLoaderView();
    if (loader->isVisible()) {
        out << "loader: " << loader->mainLoaderText()->text() << "\n";
    } else {
        const auto* list = controller.GetMessageIndexListSort(controller.CurrentMessageSourceDisplay(),
                                                              controller.CurrentDBTypeMainDisplay());
        out << "conversations: " << (list ? list->size() : 0) << "\n";
        if (list)
            for (const MessageManager::IndexSortEntry& entry : *list)
                out << entry.MessageIndexRecord->GetDisplayName() << "\n";
    }
    out.flush();
    controller.window()->grab().save(QDir(outFolder).filePath(QStringLiteral("window.png")));
    return 0;
}
