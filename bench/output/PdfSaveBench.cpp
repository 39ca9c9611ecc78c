// Saves mixed Android conversations of 10,000 and 40,000 messages as PDF files, A4 at 300 dpi
// with the page decoration, through the PDF writer and the real pager, and prints messages and
// pages per second, bytes per page and the distinct images the file embeds. Beside each, in the
// same run, a bare baseline: the same rows, already built, painted into a PDF writer page after
// page without decoration.
//
//   pdf_save_bench [--messages N[,N...]]
#include "ConversationFixture.h"

#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "conversation/conversationPagers.h"
#include "model/MessageCodes.h"
#include "output/PdfConversationWriter.h"
#include "output/SavePageBuilder.h"
#include "platform/CommandLineCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

const char* const kUsage =
    "usage: pdf_save_bench [--messages N[,N...]]\n"
    "  Saves a mixed Android conversation of each size (default 10000,40000) as a PDF file, A4 at\n"
    "  300 dpi with the page decoration, and prints messages and pages per second, bytes per page\n"
    "  and distinct embedded images, beside a bare baseline of the same rows painted undecorated.\n";

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Figures {
    double wall = 0, cpu = 0;
    qint64 pages = 0, bytes = 0, images = 0;
};

// Pages and image objects, read from the file's object dictionaries (Qt writes them plainly).
void countObjects(const QString& path, Figures& f) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    f.bytes = bytes.size();
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s])"));
    static const QRegularExpression image(QStringLiteral("/Subtype\\s*/Image"));
    const QString text = QString::fromLatin1(bytes);
    f.pages = text.count(page);
    f.images = text.count(image);
}

const QPageSize kPaper(QPageSize::A4);
const QMarginsF kMargins(20, 40, 20, 40);

// The rows built once, then painted into a PDF page after page, without header or numbers.
Figures bare(SSMessageViewController& controller, const ConversationFixture::Conversation& conversation,
             const QString& path) {
    const double width = PdfConversationWriter::printableWidth(kPaper);
    SavePageBuilder builder(controller, width);
    struct View : SSMessageControlView {
        double width;
        QRectF bounds() const override { return {0, 0, width, 0}; }
    } view;
    view.width = width;
    Figures f;
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadSeconds();
    ConversationFixture::buildRows(controller, MessageSourceCode::AndroidMessages, conversation, 2, &view);
    {
        QPdfWriter writer(path);
        writer.setPageLayout(QPageLayout(kPaper, QPageLayout::Portrait, kMargins, QPageLayout::Point));
        writer.setResolution(300);
        SSMessageRowLayout layout;
        layout.rebuild(controller);
        QPainter painter(&writer);
        const double scale = 300.0 / 72.0;
        painter.scale(scale, scale);
        const double pageHeight = writer.pageLayout().paintRect(QPageLayout::Point).height();
        double y = 0;
        for (qint64 row = 0; row < controller.numberOfRows(); ++row) {
            const double height = layout.rowHeight(row);
            if (y > 0 && y + height > pageHeight) {
                writer.newPage();
                y = 0;
            }
            layout.paintRows(painter, controller, row, row, width, y - layout.rowTop(row));
            y += height;
        }
    }
    f.wall = timer.nsecsElapsed() / 1e9;
    f.cpu = threadSeconds() - cpu;
    countObjects(path, f);
    return f;
}

// The save as the window runs it: the pager lays the conversation out, the writer pages it.
Figures saved(SSMessageViewController& controller, const ConversationFixture::Conversation& conversation,
              const QString& folder, QString& path) {
    SavePageBuilder builder(controller, PdfConversationWriter::printableWidth(kPaper));
    TMessageIndexRecordDictionary indexes;
    indexes.insert(conversation.index->Key(), conversation.index);
    conversationPagers pagers([&](quint64, quint64) { return &indexes; },
                              [&](quint64, quint64) { return &conversation.reader->GetMessageRecordList(0); },
                              &builder);
    PdfConversationWriter writer(controller, [&](const TMessageIndexRecordPtr& c, conversationPagers::Walk& walk,
                                                 qint64 splitMode) {
        return pagers.displayOrSaveMessage(MessageSourceCode::AndroidMessages, c->Key(), 0, 2, 1, walk, splitMode);
    });
    PdfConversationWriter::Options options;
    options.paper = kPaper;
    options.resolution = {300, 300};
    options.logo = true;
    Figures f;
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadSeconds();
    const PdfConversationWriter::Result result = writer.write({conversation.index}, folder, options);
    f.wall = timer.nsecsElapsed() / 1e9;
    f.cpu = threadSeconds() - cpu;
    path = result.saved.value(0);
    countObjects(path, f);
    return f;
}

void print(const char* name, qint64 messages, const Figures& f) {
    std::printf("  %-9s %6.2f s wall, %6.2f s processor: %7.0f messages/s (%7.0f processor), %6.1f pages/s, "
                "%lld pages, %.1f KB/page, %lld distinct images\n",
                name, f.wall, f.cpu, messages / f.wall, messages / f.cpu, f.pages / f.wall,
                static_cast<long long>(f.pages), f.pages ? f.bytes / 1024.0 / f.pages : 0.0,
                static_cast<long long>(f.images));
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(kUsage, {{"--messages", true}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QList<qint64> sizes{10000, 40000};
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString value;
        if (args[i] == QLatin1String("--messages") && i + 1 < args.size())
            value = args[++i];
        else if (args[i].startsWith(QLatin1String("--messages=")))
            value = args[i].mid(11);
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
        sizes.clear();
        for (const QString& part : value.split(u',')) {
            bool ok = false;
            const qint64 n = part.toLongLong(&ok);
            if (!ok || n <= 0) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            sizes << n;
        }
    }

    QTemporaryDir folder;
    double firstRate = 0;
    for (const qint64 messages : sizes) {
        const QString dir = QDir(folder.path()).filePath(QString::number(messages));
        QDir().mkpath(dir);
        const auto conversation =
            ConversationFixture::makeMixedConversation(dir, MessageSourceCode::AndroidMessages, messages);
        // The pager starts at the conversation's first message, the file takes its name.
        conversation.index->setFirstMessageRecordKey(conversation.first->Key());
        conversation.index->setDisplayName(QStringLiteral("Maya Lindqvist"));
        ReaderViewHost host;
        host.setReader(MessageSourceCode::AndroidMessages, conversation.reader);
        host.setWorkingFolder(dir);
        host.setPrinting(true);
        SSMessageViewController controller(&host);
        controller.ApplySettings_AndroidSMS();

        const Figures base = bare(controller, conversation, QDir(dir).filePath(QStringLiteral("bare.pdf")));
        controller.clear();
        QString path;
        const Figures save = saved(controller, conversation, dir, path);
        std::printf("%lld messages\n", static_cast<long long>(messages));
        print("baseline", messages, base);
        print("save", messages, save);
        const double rate = messages / save.cpu;
        std::printf("  save at %.0f%% of the baseline's rate (processor)", 100.0 * rate / (messages / base.cpu));
        if (firstRate > 0) std::printf("; %.0f%% of the first size's rate", 100.0 * rate / firstRate);
        std::printf("\n");
        if (firstRate == 0) firstRate = rate;
        if (!path.isEmpty()) QFile::remove(path);
    }
    std::printf("targets: at least 3000 messages/s on one core; the largest at least 80%% of the smallest's rate; "
                "distinct images not growing with pages\n");
    return 0;
}
