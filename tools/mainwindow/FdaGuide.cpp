// pavrondel_fda_guide --out FILE [--folder PATH] [--copy]
//
// Shows the guide for a backup folder that cannot be read in a 1200 x 800 main window
// offscreen, naming PATH (default: the data folder's device-backup folder), with --copy
// presses its Copy Commands button, writes the window to FILE (PNG) and prints tab-separated
// lines: "title", "folder", "step1" to "step3" and "command1", "command2" with their texts (a
// command's lines joined by " ; "), "clipboard" with what the button put there (with --copy),
// and "frame" with the guide's x, y, width and height in the main view's bottom-up
// coordinates. Exit 0; 1 when FILE cannot be written.

#include "mainwindow/fullDiskAccessPanel.h"
#include "mainwindow/fullDiskAccessView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "platform/AppFont.h"
#include "platform/CommandLineCheck.h"
#include "platform/DataFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTextStream>

#include <cstdio>

namespace {

const char* const kUsage =
    "usage: pavrondel_fda_guide --out FILE [--folder PATH] [--copy]\n"
    "  Shows the guide for a backup folder that cannot be read (PATH, default the device-backup\n"
    "  folder) in a 1200 x 800 window offscreen, --copy presses its Copy Commands button, writes\n"
    "  the window to FILE (PNG) and prints what the guide shows, tab-separated.\n";

int usageError() {
    std::fputs(kUsage, stderr);
    return 2;
}

QString oneLine(const QString& text) {
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral(" ; "));
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck command(kUsage, {{"--out", true}, {"--folder", true}, {"--copy", false}});
    if (const int code = command.check(argc, argv); code >= 0) return code;
    QString out, folder;
    bool copy = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        QByteArray value;
        QByteArray name = arg;
        if (const qsizetype eq = arg.indexOf('='); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        } else if (arg != "--copy") {
            if (i + 1 >= argc) return usageError();
            value = argv[++i];
        }
        if (name == "--out") {
            out = QString::fromLocal8Bit(value);
        } else if (name == "--folder") {
            folder = QString::fromLocal8Bit(value);
        } else if (name == "--copy") {
            copy = true;
        } else {
            return usageError();
        }
    }
    if (out.isEmpty()) return usageError();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(DataFolder::kApplicationName));
    QApplication::setOrganizationName(QString());
    QApplication::setFont(AppFont::font(13));

    mainwindowController controller;
    mainwindowView* view = controller.myMainwindowView();
    auto* panel = new fullDiskAccessPanel;
    view->setPanel(mainwindowView::kFullDiskAccess, panel);
    fullDiskAccessView* guide = panel->guide();
    guide->setFolderPath(folder);
    QMainWindow* window = controller.window();
    window->resize(1200, 800);
    view->initViews();
    window->show();
    view->showFullDiskAccessView();
    QCoreApplication::processEvents();
    if (copy) guide->buttonCopy()->click();
    QCoreApplication::processEvents();

    if (!window->grab().save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    QTextStream stdoutStream(stdout);
    stdoutStream << "title\t" << guide->textTitle()->text() << "\n";
    stdoutStream << "folder\t" << guide->textFolder()->text() << "\n";
    for (int step = 1; step <= 3; ++step)
        stdoutStream << "step" << step << "\t" << guide->textStep(step)->text() << "\n";
    for (int step = 1; step <= 2; ++step)
        stdoutStream << "command" << step << "\t" << oneLine(guide->textCommand(step)->text()) << "\n";
    if (copy) stdoutStream << "clipboard\t" << oneLine(QApplication::clipboard()->text()) << "\n";
    const QPoint topLeft = guide->mapTo(view, QPoint(0, 0));
    const int bottomUpY = view->height() - topLeft.y() - guide->height();
    stdoutStream << "frame\t" << topLeft.x() << "\t" << bottomUpY << "\t" << guide->width() << "\t"
                 << guide->height() << "\n";
    return 0;
}
