// Renders conversations into PNG pages offscreen, through the same builders, cells and
// paint path as the window, for a person to look at:
//
//   conversation_pages [--out DIR] [--width W] [--page-height H] [--look google|samsung]
//                      [--sender 0|1|2] [--date 0|1|2] [--print] [--resolution DPI]
//
// It makes an Android conversation and a Messenger conversation with every message kind
// (attachments written under DIR/fixture) and writes android-N.png and messenger-N.png.
#include "ConversationFixture.h"

#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"
#include "platform/CommandLineCheck.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

class PageView : public SSMessageControlView {
public:
    explicit PageView(double width) : width_(width) {}
    QRectF bounds() const override { return {0, 0, width_, 0}; }

private:
    double width_;
};

int renderConversation(const QString& name, quint64 source, const ConversationFixture::Conversation& conversation,
                       ReaderViewHost& host, SSMessageViewController& controller, const QString& look, double width,
                       double pageHeight, quint64 paintTarget, double scale, const QString& outDir) {
    host.setReader(source, conversation.reader);
    if (source == MessageSourceCode::Messenger) {
        controller.ApplySettings_Messenger();
    } else {
        SSMessageViewHost::AndroidInfo info;
        info.DefaultSMSApp = look == QStringLiteral("samsung") ? QStringLiteral("com.samsung.android.messaging")
                                                                : QStringLiteral("com.google.android.apps.messaging");
        host.setAndroidInfo(info);
        controller.ApplySettings_AndroidSMS();
    }
    PageView view(width);
    ConversationFixture::buildRows(controller, source, conversation, paintTarget, &view);
    SSMessageRowLayout layout;
    layout.rebuild(controller);
    const auto pages = layout.pages(pageHeight);
    int index = 0;
    for (const auto& [first, last] : pages) {
        QImage image(QSize(int(width * scale), int(pageHeight * scale)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        layout.paintRows(painter, controller, first, last, width, -layout.rowTop(first));
        painter.end();
        const QString path = QDir(outDir).filePath(QStringLiteral("%1-%2.png").arg(name).arg(++index));
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s: rows %lld-%lld\n", qPrintable(path), static_cast<long long>(first),
                    static_cast<long long>(last));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // QCommandLineParser would refuse an unknown option with exit code 1: the options are
    // checked first, and the parser's own help is the usage.
    const CommandLineCheck commandLine(
        "usage: conversation_pages [--out dir] [--width w] [--page-height h] [--look google|samsung]\n"
        "                          [--sender n] [--date n] [--print] [--resolution dpi]\n"
        "  renders an Android and a Messenger conversation into PNG pages\n",
        {{"--out", true},
         {"--width", true},
         {"--page-height", true},
         {"--look", true},
         {"--sender", true},
         {"--date", true},
         {"--print"},
         {"--resolution", true}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder of the pages."), QStringLiteral("dir"),
                      QStringLiteral("conversation-pages")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Page width in points."), QStringLiteral("w"),
                      QStringLiteral("720")});
    parser.addOption({QStringLiteral("page-height"), QStringLiteral("Page height in points."), QStringLiteral("h"),
                      QStringLiteral("1000")});
    parser.addOption({QStringLiteral("look"), QStringLiteral("Android look: google or samsung."),
                      QStringLiteral("look"), QStringLiteral("google")});
    parser.addOption({QStringLiteral("sender"), QStringLiteral("Sender column 0, 1 or 2."), QStringLiteral("n"),
                      QStringLiteral("2")});
    parser.addOption({QStringLiteral("date"), QStringLiteral("Time column 0, 1 or 2."), QStringLiteral("n"),
                      QStringLiteral("2")});
    parser.addOption({QStringLiteral("print"), QStringLiteral("Lay out as for a printout.")});
    parser.addOption({QStringLiteral("resolution"), QStringLiteral("Drawing resolution in dots per inch."),
                      QStringLiteral("dpi"), QStringLiteral("72")});
    parser.process(app);

    const QString outDir = parser.value(QStringLiteral("out"));
    QDir().mkpath(outDir);
    const double width = parser.value(QStringLiteral("width")).toDouble();
    const double pageHeight = parser.value(QStringLiteral("page-height")).toDouble();
    const double dpi = std::max(72.0, parser.value(QStringLiteral("resolution")).toDouble());
    commonController& common = commonController::sharedInstance();
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), parser.value(QStringLiteral("sender")).toInt());
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), parser.value(QStringLiteral("date")).toInt());
    common.setVar(QStringLiteral("CURRENT_RESOLUTION"), dpi == 72 ? QString() : QStringLiteral("{%1, %1}").arg(dpi));
    const quint64 paintTarget = parser.isSet(QStringLiteral("print")) ? 1 : 0;

    ReaderViewHost host;
    host.setPrinting(paintTarget != 0);
    SSMessageViewController controller(&host);
    const QString fixture = QDir(outDir).filePath(QStringLiteral("fixture"));
    const QString look = parser.value(QStringLiteral("look"));
    int failed = renderConversation(QStringLiteral("android"), MessageSourceCode::AndroidMessages,
                                    ConversationFixture::makeAndroidConversation(fixture), host, controller, look,
                                    width, pageHeight, paintTarget, dpi / 72, outDir);
    failed |= renderConversation(QStringLiteral("messenger"), MessageSourceCode::Messenger,
                                 ConversationFixture::makeMessengerConversation(fixture), host, controller, look,
                                 width, pageHeight, paintTarget, dpi / 72, outDir);
    return failed;
}
