// Builds the rows of a 20,000-message conversation of mixed kinds offscreen, then paints
// every row once, and prints rows per second for both:
//
//   conversation_bench [messages] [android|messenger]
#include "ConversationFixture.h"

#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "platform/CommandLineCheck.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

class BenchView : public SSMessageControlView {
public:
    QRectF bounds() const override { return {0, 0, 720, 0}; }
};

// The main thread's processor time: on a busy machine the wall clock also counts the time
// other programs had the processor, so both are printed.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: conversation_bench [MESSAGES [messenger]]\n"
        "  rows per second of building and painting a conversation (default 20000)\n");
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const qint64 messages = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20000;
    const bool messenger = argc > 2 && QByteArray(argv[2]) == "messenger";
    const quint64 source = messenger ? MessageSourceCode::Messenger : MessageSourceCode::AndroidMessages;

    QTemporaryDir folder;
    const auto conversation = ConversationFixture::makeMixedConversation(folder.path(), source, messages);
    ReaderViewHost host;
    host.setReader(source, conversation.reader);
    SSMessageViewController controller(&host);
    if (messenger)
        controller.ApplySettings_Messenger();
    else
        controller.ApplySettings_AndroidSMS();
    BenchView view;

    QElapsedTimer timer;
    timer.start();
    double cpu = threadSeconds();
    ConversationFixture::buildRows(controller, source, conversation, 0, &view);
    SSMessageRowLayout layout;
    layout.rebuild(controller);  // the table's first layout asks every row's height
    const double buildSeconds = timer.nsecsElapsed() / 1e9;
    const double buildCpu = threadSeconds() - cpu;
    const qint64 rows = controller.numberOfRows();

    QImage page(720, 1000, QImage::Format_ARGB32_Premultiplied);
    timer.restart();
    cpu = threadSeconds();
    {
        QPainter painter(&page);
        double y = 0;
        for (qint64 row = 0; row < rows; ++row) {
            // Rows are painted down a page and start a new one when it is full, as when scrolling.
            const double height = layout.rowHeight(row);
            if (y + height > page.height()) {
                page.fill(Qt::white);
                y = 0;
            }
            layout.paintRows(painter, controller, row, row, 720, y - layout.rowTop(row));
            y += height;
        }
    }
    const double paintSeconds = timer.nsecsElapsed() / 1e9;
    const double paintCpu = threadSeconds() - cpu;

    std::printf("messages: %lld, rows: %lld\n", static_cast<long long>(messages), static_cast<long long>(rows));
    std::printf("building: %.3f s, %.0f rows/s (target 20000); processor time %.3f s, %.0f rows/s\n", buildSeconds,
                rows / buildSeconds, buildCpu, rows / buildCpu);
    std::printf("painting: %.3f s, %.0f rows/s (target 5000); processor time %.3f s, %.0f rows/s\n", paintSeconds,
                rows / paintSeconds, paintCpu, rows / paintCpu);
    return 0;
}
