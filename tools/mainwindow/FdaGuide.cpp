// pavrondel_fda_guide --version V --out FILE [--hover N [--leave]] [--segment N]
//
// Shows the Full Disk Access guide in a 1200 x 800 main window offscreen, with the system
// version answering V, then puts the pointer on step N (and takes it off again with --leave)
// or clicks segment N of the figure selector, writes the window to FILE (PNG) and prints
// tab-separated lines: "step1" to "step4" with their texts, "segments" with the count,
// "selected" with the selected segment (-1 for none), "figure" with the figure's name,
// "background" with a step 2 to 4 and "on" or "off", and "frame" with the guide's x, y, width
// and height in the main view's bottom-up coordinates. Exit 0; 1 when FILE cannot be written.

#include "controls/NSCustomSegmentedControl.h"
#include "mainwindow/fullDiskAccessPanel.h"
#include "mainwindow/fullDiskAccessView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "platform/AppFont.h"
#include "platform/CommandLineCheck.h"
#include "platform/DataFolder.h"
#include "platform/VersionString.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

const char* const kUsage =
    "usage: pavrondel_fda_guide --version V --out FILE [--hover N [--leave]] [--segment N]\n"
    "  Shows the Full Disk Access guide for system version V in a 1200 x 800 window offscreen,\n"
    "  hovers step N (1-4, --leave takes the pointer off again) or clicks segment N, writes the\n"
    "  window to FILE (PNG) and prints what the guide shows, tab-separated.\n";

int usageError() {
    std::fputs(kUsage, stderr);
    return 2;
}

std::optional<int> number(const char* text) {
    bool ok = false;
    const int value = QByteArray(text).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void click(QWidget* widget, const QPointF& point) {
    QMouseEvent press(QEvent::MouseButtonPress, point, widget->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck command(
        kUsage,
        {{"--version", true}, {"--out", true}, {"--hover", true}, {"--leave", false}, {"--segment", true}});
    if (const int code = command.check(argc, argv); code >= 0) return code;
    QString version, out;
    std::optional<int> hover, segment;
    bool leave = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        QByteArray value;
        QByteArray name = arg;
        if (const qsizetype eq = arg.indexOf('='); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        } else if (arg != "--leave") {
            if (i + 1 >= argc) return usageError();
            value = argv[++i];
        }
        if (name == "--version") {
            version = QString::fromLocal8Bit(value);
        } else if (name == "--out") {
            out = QString::fromLocal8Bit(value);
        } else if (name == "--hover") {
            hover = number(value.constData());
            if (!hover || *hover < 1 || *hover > 4) return usageError();
        } else if (name == "--segment") {
            segment = number(value.constData());
            if (!segment) return usageError();
        } else if (name == "--leave") {
            leave = true;
        } else {
            return usageError();
        }
    }
    if (version.isEmpty() || out.isEmpty() || (leave && !hover)) return usageError();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(DataFolder::kApplicationName));
    QApplication::setOrganizationName(QString());
    QApplication::setFont(AppFont::font(13));
    const VersionTriple triple = parseVersionString(version);
    setSystemVersionReadingsForTesting([triple] { return SystemVersionReadings{{}, {}, triple}; });

    mainwindowController controller;
    mainwindowView* view = controller.myMainwindowView();
    auto* panel = new fullDiskAccessPanel;
    view->setPanel(mainwindowView::kFullDiskAccess, panel);
    fullDiskAccessView* guide = panel->guide();
    guide->setSettingsPaneOpener([](const QString&) {});
    QMainWindow* window = controller.window();
    window->resize(1200, 800);
    view->initViews();
    window->show();
    view->showFullDiskAccessView();
    QCoreApplication::processEvents();

    if (hover) {
        QWidget* element = guide->stepElement(*hover);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), element->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(element, &enter);
        if (leave) {
            QEvent exit(QEvent::Leave);
            QCoreApplication::sendEvent(element, &exit);
        }
    }
    if (segment) {
        NSCustomSegmentedControl* selector = guide->stepsSegmentedControl();
        click(selector, selector->segmentFrame(*segment).center());
    }
    QCoreApplication::processEvents();

    if (!window->grab().save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    QTextStream stdoutStream(stdout);
    stdoutStream << "step1\t" << guide->step1Title() << "\n";
    stdoutStream << "step2\t" << guide->textFileStep2()->text() << "\n";
    stdoutStream << "step3\t" << guide->textFileStep3()->text() << "\n";
    stdoutStream << "step4\t" << guide->textFileStep4()->text() << "\n";
    stdoutStream << "segments\t" << guide->stepsSegmentedControl()->segmentCount() << "\n";
    stdoutStream << "selected\t" << guide->stepsSegmentedControl()->selectedSegment() << "\n";
    stdoutStream << "figure\t" << guide->figureName() << "\n";
    for (int step = 2; step <= 4; ++step)
        stdoutStream << "background\t" << step << "\t" << (guide->stepBackgroundOn(step) ? "on" : "off")
                     << "\n";
    const QPoint topLeft = guide->mapTo(view, QPoint(0, 0));
    const int bottomUpY = view->height() - topLeft.y() - guide->height();
    stdoutStream << "frame\t" << topLeft.x() << "\t" << bottomUpY << "\t" << guide->width() << "\t"
                 << guide->height() << "\n";
    return 0;
}
