// Renders conversations into PNG pages offscreen, through the same builders, cells and
// paint path as the window, for a person to look at:
//
//   conversation_pages [--out DIR] [--width W] [--page-height H] [--look google|samsung]
//                      [--sender 0|1|2] [--date 0|1|2] [--print] [--resolution DPI] [--theme 1|2]
//                      [--whatsapp STORE [--business] [--key-file FILE]]
//   conversation_pages --pdf FILE [--name TEXT] [--logo] [--resolution DPI] [--look ...]
//
// Without --whatsapp it makes an Android, a Messenger and two WhatsApp conversations with
// every message kind (attachments written under DIR/fixture) and writes android-N.png,
// messenger-N.png, android-whatsapp-N.png and ios-whatsapp-N.png (an iPhone group). With
// --whatsapp it reads an Android message store, an encrypted backup of one or an iPhone app
// folder through the real reader and writes whatsapp-<conversation key>-N.png for each chat.
// With --pdf it writes the Android conversation through the page loop onto A4 (margins 40
// top and bottom, 20 left and right; default 300 dpi), laid out at the printable width, and
// prints tab-separated lines in points: "page" n, top, height and "row" n, top, height.
#include "ConversationFixture.h"
#include "WhatsAppStore.h"

#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessagePageLoop.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"
#include "platform/CommandLineCheck.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Hands the builders a rectangle at the origin with the page's width and zero height, so the width
// is the only size the rows are laid out against.
class PageView : public SSMessageControlView {
public:
    // Explicit, so a bare double is never turned into a view without the constructor being named.
    explicit PageView(double width) : width_(width) {}
    QRectF bounds() const override { return {0, 0, width_, 0}; }

private:
    double width_;
};

// Points the shared host at one conversation, applies the settings of its source, builds its rows,
// cuts them into pages of pageHeight points and paints each page into its own PNG scaled by scale.
// It answers 1 as soon as one page cannot be saved, so the later pages of that conversation are
// not written, and 0 otherwise. main reuses one host and one controller for every conversation, so
// each call replaces the reader and settings left by the call before.
int renderConversation(const QString& name, quint64 source, const ConversationFixture::Conversation& conversation,
                       ReaderViewHost& host, SSMessageViewController& controller, const QString& look, double width,
                       double pageHeight, quint64 paintTarget, double scale, const QString& outDir) {
    // The reader goes in before any settings are applied or rows built, so everything after this
    // line reads this conversation's records and not the previous one's.
    host.setReader(source, conversation.reader);
    // Only Messenger and Android Messages have branches of their own; every other source code,
    // which in main means the two WhatsApp codes, falls to the WhatsApp branch.
    if (source == MessageSourceCode::Messenger) {
        controller.ApplySettings_Messenger();
    } else if (source != MessageSourceCode::AndroidMessages) {
        // WhatsApp: the older look's strips, for theme 1.
        controller.updateiOSWhatsAppTheme();
    } else {
        SSMessageViewHost::AndroidInfo info;
        // Only the exact value "samsung" picks the Samsung app; "google", any other word or a
        // misspelling gives Google's app.
        info.DefaultSMSApp = look == QStringLiteral("samsung") ? QStringLiteral("com.samsung.android.messaging")
                                                                : QStringLiteral("com.google.android.apps.messaging");
        // The host gets the app before ApplySettings_AndroidSMS runs, the same order writePdf
        // keeps.
        host.setAndroidInfo(info);
        controller.ApplySettings_AndroidSMS();
    }
    PageView view(width);
    // buildRows clears the controller's rows before its walk, so the shared controller ends up
    // holding only this conversation's rows.
    ConversationFixture::buildRows(controller, source, conversation, paintTarget, &view);
    SSMessageRowLayout layout;
    // The layout is rebuilt from the rows the controller now holds; a layout built before
    // buildRows would not see them.
    layout.rebuild(controller);
    // Each page is a pair of row numbers, first and last, both inclusive, as the printed "rows
    // first-last" range shows.
    const auto pages = layout.pages(pageHeight);
    int index = 0;
    for (const auto& [first, last] : pages) {
        // The image is sized in pixels, that is points times scale: at the default 72 dpi, scale
        // is 1 and a 720 by 1000 page is 720 by 1000 pixels; at 144 dpi, scale is 2 and it becomes
        // 1440 by 2000. int() drops any fraction.
        QImage image(QSize(int(width * scale), int(pageHeight * scale)), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised data, so without this fill the parts of the page no row
        // covers would show garbage.
        image.fill(Qt::white);
        QPainter painter(&image);
        // With this scale the layout draws in points while the image has scale times as many
        // pixels.
        painter.scale(scale, scale);
        // The offset moves the page's first row to y 0: if page 2 starts at a row whose top is
        // 980, that row is painted at 0 and the rows after it follow below.
        layout.paintRows(painter, controller, first, last, width, -layout.rowTop(first));
        // The painter is ended before the save so every drawing step has reached the image.
        painter.end();
        // ++index numbers pages from 1, giving android-1.png, android-2.png and so on.
        const QString path = QDir(outDir).filePath(QStringLiteral("%1-%2.png").arg(name).arg(++index));
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            // Stops at the first failed page; main still renders the conversations after this one,
            // since it ORs the results.
            return 1;
        }
        std::printf("%s: rows %lld-%lld\n", qPrintable(path), static_cast<long long>(first),
                    static_cast<long long>(last));
    }
    return 0;
}

// A file name part of a conversation key: letters, digits, ".", "_" and "-" only.
QString fileNamePart(const QString& key) {
    QString part;
    for (const QChar c : key) part += c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-' ? c : QChar(u'_');
    // The part is at most 80 characters long; keys that agree after replacement within their first
    // 80 characters give the same file names.
    return part.left(80);
}

// Every conversation of a WhatsApp store, through the real reader.
int renderWhatsAppStore(const WhatsAppStore& store, ReaderViewHost& host, SSMessageViewController& controller,
                        double width, double pageHeight, quint64 paintTarget, double scale, const QString& outDir) {
    // Reader, working folder and display source are set once, before the loop, and serve every
    // chat of the store.
    host.setReader(store.source, store.reader);
    host.setWorkingFolder(store.workingFolder);
    host.setCurrentMessageSourceDisplay(store.source);
    // Unlike renderConversation, a page that cannot be saved does not stop the run: the rest are
    // still written and 1 is answered at the end.
    int failed = 0;
    const TMessageIndexRecordDictionary& conversations = store.reader->GetMessageIndexList(0);
    // The keys are sorted so the chats are rendered, and their lines printed, in key order rather
    // than in the dictionary's own order.
    QStringList keys = conversations.keys();
    keys.sort();
    for (const QString& key : keys) {
        const TMessageIndexRecordPtr index = conversations.value(key);
        // A key whose value is null is skipped without output.
        if (!index) continue;
        ConversationFixture::Conversation conversation;
        conversation.index = index;
        // The first message is looked up by the index's first key; when no record has that key the
        // chat gets no page and no message on stderr.
        conversation.first = store.reader->GetMessageRecordList(0).value(index->FirstMessageRecordKey());
        if (!conversation.first) continue;
        // The WhatsApp look is applied again for each chat, as renderConversation does for each
        // WhatsApp conversation.
        controller.updateiOSWhatsAppTheme();
        PageView view(width);
        ConversationFixture::buildRows(controller, store.source, conversation, paintTarget, &view);
        SSMessageRowLayout layout;
        layout.rebuild(controller);
        // Page numbers start again at 1 for every chat, so each chat's file names are told apart
        // by the key part.
        int page = 0;
        for (const auto& [first, last] : layout.pages(pageHeight)) {
            QImage image(QSize(int(width * scale), int(pageHeight * scale)), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(scale, scale);
            layout.paintRows(painter, controller, first, last, width, -layout.rowTop(first));
            painter.end();
            const QString path =
                QDir(outDir).filePath(QStringLiteral("whatsapp-%1-%2.png").arg(fileNamePart(key)).arg(++page));
            if (!image.save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                failed = 1;
                // continue moves on to the next page of the same chat, not to the next chat.
                continue;
            }
            std::printf("%s: rows %lld-%lld\n", qPrintable(path), static_cast<long long>(first),
                        static_cast<long long>(last));
        }
    }
    // 0 when every page was saved, which includes a store with no chats at all.
    return failed;
}

// The Android fixture through the page loop into a PDF; the page and row lines on stdout.
int writePdf(const QString& file, const QString& name, bool logo, double dpi, const QString& look) {
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // QMarginsF takes left, top, right and bottom, so this is 20 points at the sides and 40 at top
    // and bottom.
    writer.setPageMargins(QMarginsF(20, 40, 20, 40), QPageLayout::Point);
    writer.setResolution(int(dpi));
    writer.setTitle(name);
    // The printable width in points: A4's 595.28 points less the two 20-point margins gives about
    // 555.28, and the rows are laid out at that width instead of the 720 the PNG pages use.
    const double width = writer.pageLayout().paintRect(QPageLayout::Point).width();

    // Both settings are stored in the shared settings before the host and controller exist.
    commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"), name);
    // Bubble images are made for the page's resolution.
    commonController::sharedInstance().setVar(QStringLiteral("CURRENT_RESOLUTION"),
                                              QStringLiteral("{%1, %1}").arg(dpi));
    ReaderViewHost host;
    // The host is set to printing and given the logo choice before the controller is made from it.
    host.setPrinting(true);
    host.setSaveOptionLogoChecked(logo);
    SSMessageViewController controller(&host);
    SSMessageViewHost::AndroidInfo info;
    info.DefaultSMSApp = look == QStringLiteral("samsung")
                             ? QStringLiteral("com.samsung.android.messaging")
                             : QStringLiteral("com.google.android.apps.messaging");
    host.setAndroidInfo(info);
    // The temporary folder and the attachments written into it are removed when this function
    // returns, after print has used them.
    QTemporaryDir fixtureFolder;
    const auto conversation = ConversationFixture::makeAndroidConversation(fixtureFolder.path());
    host.setReader(MessageSourceCode::AndroidMessages, conversation.reader);
    controller.ApplySettings_AndroidSMS();
    PageView view(width);
    // Paint target 1 is the value --print selects in main, so the rows are built as for a
    // printout.
    ConversationFixture::buildRows(controller, MessageSourceCode::AndroidMessages, conversation, 1, &view);
    SSMessageRowLayout layout;
    layout.rebuild(controller);

    SSMessagePageLoop::Decoration decoration;
    decoration.printName = name;
    decoration.logo = logo;
    // The font size offset is read from the controller after ApplySettings_AndroidSMS, so it
    // follows those settings.
    decoration.fontSizeOffset = controller.printFontSizeOffset();
    const SSMessagePageLoop::Result result =
        SSMessagePageLoop::print(writer, controller, layout, width, decoration);
    if (!result.ok) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        // On failure nothing goes to stdout, not even the pages that were laid out.
        return 1;
    }
    // Pages are numbered from 1 and rows from 0; %g prints each number in its shortest form.
    for (size_t page = 0; page < result.pages.size(); ++page)
        std::printf("page\t%zu\t%g\t%g\n", page + 1, result.pages[page].top, result.pages[page].height);
    // The row lines come from the layout, not from the printed pages, so every row of the
    // conversation is listed.
    for (qint64 row = 0; row < layout.rowCount(); ++row)
        std::printf("row\t%lld\t%g\t%g\n", static_cast<long long>(row), layout.rowTop(row),
                    layout.rowHeight(row));
    return 0;
}

} // namespace

// Takes one of three paths: --pdf writes the Android fixture into a PDF, --whatsapp renders every
// chat of a real store, and otherwise the four fixture conversations are written as PNG pages.
// Exit code 0 means every page was written.
int main(int argc, char** argv) {
    // QCommandLineParser would refuse an unknown option with exit code 1: the options are
    // checked first, and the parser's own help is the usage.
    const CommandLineCheck commandLine(
        "usage: conversation_pages [--out dir] [--width w] [--page-height h] [--look google|samsung]\n"
        "                          [--sender n] [--date n] [--print] [--resolution dpi] [--theme 1|2]\n"
        "                          [--whatsapp store [--business] [--key-file file]]\n"
        "       conversation_pages --pdf file [--name text] [--logo] [--resolution dpi] [--look "
        "google|samsung]\n"
        "  renders Android, Messenger and WhatsApp conversations into PNG pages; with --whatsapp\n"
        "  every chat of an Android message store, its .crypt15 backup or an iPhone app folder;\n"
        "  with --pdf, the Android conversation onto A4 PDF pages through the page loop, printing\n"
        "  \"page\" and \"row\" lines (n, top, height in points)\n",
        {{"--out", true},
         {"--width", true},
         {"--page-height", true},
         {"--look", true},
         {"--sender", true},
         {"--date", true},
         {"--print"},
         {"--resolution", true},
         {"--theme", true},
         {"--whatsapp", true},
         {"--business"},
         {"--key-file", true},
         {"--pdf", true},
         {"--name", true},
         {"--logo"}});
    // A value of 0 or more means the check has already answered, with the usage or a refusal, and
    // main exits with it; a negative value lets the run go on.
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    // Only an unset platform is replaced, so a QT_QPA_PLATFORM given by the caller wins; it has to
    // be set before QGuiApplication reads it on the next line.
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
    parser.addOption({QStringLiteral("theme"), QStringLiteral("WhatsApp look: 1 older, 2 generated."),
                      QStringLiteral("n"), QStringLiteral("2")});
    parser.addOption({QStringLiteral("whatsapp"), QStringLiteral("WhatsApp store, backup or iPhone folder."),
                      QStringLiteral("store")});
    parser.addOption({QStringLiteral("business"), QStringLiteral("The store is WhatsApp Business's.")});
    parser.addOption({QStringLiteral("key-file"), QStringLiteral("File with the 64-digit backup key."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("pdf"), QStringLiteral("PDF file of the Android conversation."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("name"), QStringLiteral("Conversation name in the page header."),
                      QStringLiteral("text")});
    parser.addOption({QStringLiteral("logo"), QStringLiteral("Logo and web address in the page header.")});
    // process() handles --help itself and ends the program there.
    parser.process(app);
    if (parser.isSet(QStringLiteral("pdf"))) {
        const double pdfDpi = parser.isSet(QStringLiteral("resolution"))
                                  ? std::max(72.0, parser.value(QStringLiteral("resolution")).toDouble())
                                  : 300.0;
        // The PDF path takes only file, name, logo, resolution and look; width, page height,
        // sender, date, print and theme are not applied, as the settings below are never reached.
        return writePdf(parser.value(QStringLiteral("pdf")), parser.value(QStringLiteral("name")),
                        parser.isSet(QStringLiteral("logo")), pdfDpi, parser.value(QStringLiteral("look")));
    }

    const QString outDir = parser.value(QStringLiteral("out"));
    // The folder is made with its parents; if that fails, the first save reports it.
    QDir().mkpath(outDir);
    // Width and page height are not checked: a value that is not a number becomes 0.
    const double width = parser.value(QStringLiteral("width")).toDouble();
    const double pageHeight = parser.value(QStringLiteral("page-height")).toDouble();
    // The scale passed on is dpi / 72: 144 dpi gives 2, so every page is drawn at twice its size
    // in points.
    const double dpi = std::max(72.0, parser.value(QStringLiteral("resolution")).toDouble());
    commonController& common = commonController::sharedInstance();
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), parser.value(QStringLiteral("sender")).toInt());
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), parser.value(QStringLiteral("date")).toInt());
    // At 72 dpi an empty value is stored; otherwise "{144, 144}" for 144 dpi.
    common.setVar(QStringLiteral("CURRENT_RESOLUTION"), dpi == 72 ? QString() : QStringLiteral("{%1, %1}").arg(dpi));
    const quint64 paintTarget = parser.isSet(QStringLiteral("print")) ? 1 : 0;
    // Every value other than "1", including an unexpected one, becomes "2", and the same choice
    // goes to the iPhone and Android WhatsApp looks.
    const QString theme = parser.value(QStringLiteral("theme")) == QLatin1String("1") ? QStringLiteral("1")
                                                                                     : QStringLiteral("2");
    common.setVar(QStringLiteral("CONST_CURRENTTHEME_IOSWHATSAPP"), theme);
    common.setVar(QStringLiteral("CONST_CURRENTTHEME_ANDROIDWHATSAPP"), theme);

    ReaderViewHost host;
    // The host's printing flag follows the same --print choice as the paint target.
    host.setPrinting(paintTarget != 0);
    SSMessageViewController controller(&host);
    // With --whatsapp no fixture is made; only the store's chats are rendered.
    if (parser.isSet(QStringLiteral("whatsapp"))) {
        const WhatsAppStore store = openWhatsAppStore(parser.value(QStringLiteral("whatsapp")),
                                                      parser.isSet(QStringLiteral("business")),
                                                      parser.value(QStringLiteral("key-file")));
        // A store without a reader carries the reason in its error, which is printed before
        // exiting with 1.
        if (!store.reader) {
            std::fprintf(stderr, "%s\n", qPrintable(store.error));
            return 1;
        }
        return renderWhatsAppStore(store, host, controller, width, pageHeight, paintTarget, dpi / 72, outDir);
    }
    // Every fixture below writes its attachments into DIR/fixture.
    const QString fixture = QDir(outDir).filePath(QStringLiteral("fixture"));
    const QString look = parser.value(QStringLiteral("look"));
    // The results are ORed, so each conversation is rendered even after an earlier one failed, and
    // the exit code is 1 if any page was not saved.
    int failed = renderConversation(QStringLiteral("android"), MessageSourceCode::AndroidMessages,
                                    ConversationFixture::makeAndroidConversation(fixture), host, controller, look,
                                    width, pageHeight, paintTarget, dpi / 72, outDir);
    failed |= renderConversation(QStringLiteral("messenger"), MessageSourceCode::Messenger,
                                 ConversationFixture::makeMessengerConversation(fixture), host, controller, look,
                                 width, pageHeight, paintTarget, dpi / 72, outDir);
    // The working folder is set only before the two WhatsApp conversations, whose media the
    // fixture keeps below that folder; Android and Messenger are rendered before this line.
    host.setWorkingFolder(fixture);
    // The Android chat is built without the group flag and the iPhone chat with it, so both
    // one-to-one and group bubbles are covered.
    failed |= renderConversation(QStringLiteral("android-whatsapp"), MessageSourceCode::AndroidWhatsApp,
                                 ConversationFixture::makeWhatsAppConversation(fixture, MessageSourceCode::AndroidWhatsApp,
                                                                               false),
                                 host, controller, look, width, pageHeight, paintTarget, dpi / 72, outDir);
    failed |= renderConversation(QStringLiteral("ios-whatsapp"), MessageSourceCode::iOSWhatsApp,
                                 ConversationFixture::makeWhatsAppConversation(fixture, MessageSourceCode::iOSWhatsApp,
                                                                               true),
                                 host, controller, look, width, pageHeight, paintTarget, dpi / 72, outDir);
    return failed;
}
