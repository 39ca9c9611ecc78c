// Builds the rows of a 20,000-message conversation of mixed kinds offscreen, then paints
// every row once, and prints rows per second for both; then the same for an iOS Messages
// conversation and an Android WhatsApp group of as many messages, in the same run, beside
// the first:
//
//   conversation_bench [messages] [android|messenger]
#include "ConversationFixture.h"

#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"
#include "platform/CommandLineCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

const char* const kUsage =
    "usage: conversation_bench [messages] [android|messenger]\n"
    "  Builds and paints a conversation of the given source (default android, 20000\n"
    "  messages), an iOS Messages conversation and an Android WhatsApp group of as many\n"
    "  messages, and prints rows per second of each.\n";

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

struct Figures {
    qint64 rows = 0;
    double buildSeconds = 0, buildCpu = 0, paintSeconds = 0, paintCpu = 0;
};

Figures run(SSMessageViewController& controller, quint64 source,
            const ConversationFixture::Conversation& conversation) {
    BenchView view;
    Figures f;
    QElapsedTimer timer;
    timer.start();
    double cpu = threadSeconds();
    ConversationFixture::buildRows(controller, source, conversation, 0, &view);
    SSMessageRowLayout layout;
    layout.rebuild(controller);  // the table's first layout asks every row's height
    f.buildSeconds = timer.nsecsElapsed() / 1e9;
    f.buildCpu = threadSeconds() - cpu;
    f.rows = controller.numberOfRows();

    QImage page(720, 1000, QImage::Format_ARGB32_Premultiplied);
    timer.restart();
    cpu = threadSeconds();
    {
        QPainter painter(&page);
        double y = 0;
        for (qint64 row = 0; row < f.rows; ++row) {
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
    f.paintSeconds = timer.nsecsElapsed() / 1e9;
    f.paintCpu = threadSeconds() - cpu;
    return f;
}

void print(const char* name, const Figures& f) {
    std::printf("%s rows: %lld\n", name, static_cast<long long>(f.rows));
    std::printf("%s building: %.3f s, %.0f rows/s; processor time %.3f s, %.0f rows/s\n", name,
                f.buildSeconds, f.rows / f.buildSeconds, f.buildCpu, f.rows / f.buildCpu);
    std::printf("%s painting: %.3f s, %.0f rows/s; processor time %.3f s, %.0f rows/s\n", name,
                f.paintSeconds, f.rows / f.paintSeconds, f.paintCpu, f.rows / f.paintCpu);
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(kUsage);
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
    const Figures base = run(controller, source, conversation);
    controller.clear();

    // iOS Messages, its previews made beforehand as a first showing leaves them.
    const QString iosFolder = QDir(folder.path()).filePath(QStringLiteral("ios"));
    const auto ios = ConversationFixture::makeiOSConversation(iosFolder, messages);
    ReaderViewHost iosHost;
    iosHost.setReader(MessageSourceCode::iOSMessages, ios.reader);
    iosHost.setWorkingFolder(iosFolder);
    for (const TAttachmentRecordPtr& attachment : ios.reader->AttachmentDictionary()) {
        const QString path =
            QDir(iosFolder).filePath(attachment->value(QStringLiteral("attachmentpath")).toString());
        QString preview;
        iosHost.loadAttachmentPreview(path, path, attachment->value(QStringLiteral("mimetype")).toString(),
                                      preview, 72);
    }
    // The newer look of an iOS 16 phone: the look is the settings' choice, the version the phone's.
    commonController::sharedInstance().setVar(QStringLiteral("CONST_DEFAULTTHEME_IOSSMS"),
                                              QStringLiteral("2"));
    SSMessageViewController iosController(&iosHost);
    iosController.ApplySettings_iOSSMS();
    commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTIOSVERSION"), 16);
    const Figures measured = run(iosController, MessageSourceCode::iOSMessages, ios);

    // Android WhatsApp: texts, pictures, voice messages, documents, quotes, reactions and calls.
    const QString waFolder = QDir(folder.path()).filePath(QStringLiteral("whatsapp"));
    const auto whatsApp =
        ConversationFixture::makeWhatsAppMixed(waFolder, MessageSourceCode::AndroidWhatsApp, messages);
    ReaderViewHost waHost;
    waHost.setReader(MessageSourceCode::AndroidWhatsApp, whatsApp.reader);
    waHost.setWorkingFolder(waFolder);
    SSMessageViewController waController(&waHost);
    const Figures wa = run(waController, MessageSourceCode::AndroidWhatsApp, whatsApp);

    std::printf("messages: %lld each\n", static_cast<long long>(messages));
    print(messenger ? "messenger" : "android", base);
    print("ios", measured);
    std::printf(
        "ios building: %.0f%% of the %s rate of this run (target at least 75%%); painting %.0f rows/s "
        "(target at least 5000)\n",
        100.0 * (measured.rows / measured.buildCpu) / (base.rows / base.buildCpu),
        messenger ? "messenger" : "android", measured.rows / measured.paintSeconds);
    print("whatsapp", wa);
    std::printf(
        "whatsapp building: %.0f rows/s (target at least 15000); painting %.0f rows/s (target at least "
        "5000)\n",
        wa.rows / wa.buildSeconds, wa.rows / wa.paintSeconds);
    return 0;
}
