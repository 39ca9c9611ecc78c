// pavrondel_window_probe <out folder> open <archive>
//
// Starts the program's window offscreen (data and settings folders from the environment, no
// phone link) and hands the archive over as the desktop does. Once the reading task has
// released the window it prints each alert shown ("alert: <message> | <informative text>"),
// then "loader: <text>" while the loader shows, else "conversations: N" and one display name a
// line, and writes "<out folder>/window.png". Exit 0, or 1 when the task has not ended within
// 120 s.

#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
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

#include <cstdio>
#include <functional>

namespace {

const char* const kUsage = "usage: pavrondel_window_probe <out folder> open <archive>\n";

bool runUntil(const std::function<bool()>& condition, qint64 limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck command(kUsage);
    if (const int code = command.check(argc, argv); code >= 0) return code;
    if (argc != 4 || QByteArray(argv[2]) != "open") {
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
    const QString archive = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
    QDir().mkpath(outFolder);

    PellomarixAppWiring wiring;
    PellomarixAppWiring::installReaderFactory();
    PellomarixAppDelegate delegate;
    delegate.setInstaller([&wiring](mainwindowController& controller) { wiring.install(controller); });
    delegate.launch({});
    if (!runUntil([&] { return delegate.launched(); }, 10000)) return 1;
    mainwindowController& controller = *delegate.myMainwindowController();
    delegate.applicationOpenFile(archive);
    if (!runUntil([&] { return !controller.dontClick(); }, 120000)) {
        out << "the task has not ended within 120 s\n";
        return 1;
    }
    QCoreApplication::processEvents();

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
