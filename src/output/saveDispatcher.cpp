/*
 * Turns a finished save-panel choice into a running writer. copyMessageToFile ignores clicks while
 * the lock is on and sends types without a writer to the fallback. Otherwise it shows the loader
 * and asks for a file or folder; once there is a path it takes the lock and calls the writer. The
 * PDF writer, the text writer and printing copy what they need, run on a global worker and queue
 * their result back to the main thread, where a QPointer drops it if the dispatcher is gone. File
 * saves end in copyMessageToFile_ThreadFinish and prints in copyMessageToPrinter_ThreadFinish;
 * both release the lock and go back to the conversation list.
 */
#include "output/saveDispatcher.h"

#include "conversation/SSMessageViewController.h"
#include "conversation/widgets/SSMessagePrintDialog.h"
#include "model/ProgressRouter.h"
#include "output/ConversationPrinter.h"
#include "output/PdfConversationWriter.h"
#include "output/SaveSelectionStamps.h"
#include "output/TextFileWriter.h"
#include "output/saveDispatchHost.h"
#include "output/savePageHost.h"
#include "output/saveWriterHost.h"
#include "platform/Dispatch.h"

#include <QDate>
#include <QLocale>

namespace {

// The loader's bar index, passed with each progress call. Print pages use paint target 1 and file
// pages use 2, as layOutConversation takes them.
constexpr quint64 kLoaderBar = 1;
constexpr quint64 kPaintPrint = 1;
constexpr quint64 kPaintFile = 2;
// The message source value for which an unread conversation has its messages read before it is
// laid out.
constexpr quint64 kiOSMessages = 0;

// The print panel asked on the main thread while the printing worker waits for the answer.
class MainThreadPrintDialog : public SSMessagePrintDialog {
public:
    // Holds only a reference, so the page host must outlive the print run.
    explicit MainThreadPrintDialog(savePageHost& pages) : pages_(pages) {}
    bool exec(QPrinter& printer, QWidget*) override {
        bool accepted = false;
        // Blocks the printing worker until the panel on the main thread closes. The printer is set
        // up in place there, and the answer comes back through `accepted`.
        Dispatch::mainSync([&] { accepted = pages_.printDialog().exec(printer, pages_.dialogParent()); });
        return accepted;
    }

private:
    savePageHost& pages_;
};

// Writes the PDF files of the step-3 table's conversations. The writer's worker thread.
PdfConversationWriter::Result writePdfFiles(saveWriterHost& host, savePageHost& pages, const QString& folder,
                                            const PdfConversationWriter::Options& options) {
    // Gathers the saved and failed paths over all conversations. The cut flag ends the loop as
    // soon as any step reports it.
    PdfConversationWriter::Result all;
    // Every main-thread call of this save, the table's included, counts: one let go by the end
    // cuts the save (see Dispatch::WorkCut).
    const Dispatch::WorkCut watch;
    int rows = 0;
    quint64 source = 0, dbType = 0;
    // The row count, source and database type are read once, together, on the main thread. The
    // rows themselves are then fetched one at a time.
    Dispatch::mainSync([&] {
        rows = host.step3ContactCount();
        source = host.CurrentMessageSourceCopy();
        dbType = host.CurrentDBTypeMainCopy();
    });
    all.cut = watch.cut();
    ProgressRouter& progress = ProgressRouter::sharedInstance();
    for (int row = 0; row < rows && !all.cut; ++row) {
        TMessageIndexRecordPtr conversation;
        // Each row is fetched on the main thread. A cut seen right after that fetch ends the loop
        // before anything is written for the row.
        Dispatch::mainSync([&] { conversation = host.step3ContactAtRow(row); });
        if (watch.cut()) {
            all.cut = true;
            break;
        }
        // A row without a record is skipped and gets no progress section.
        if (!conversation) continue;
        // iOS Messages read conversations-first: the messages now, in the first half of the bar.
        quint64 section = 1, share = 100;
        // Example: an unread conversation from source 0 reads its messages into section 1 at 50
        // percent, then lays out in section 2 with the other 50. Any other conversation uses
        // section 1 for the full 100.
        if (conversation->ReadMessageStatus() == 1 && source == kiOSMessages) {
            host.readConversationMessages(conversation, 1, 50);
            section = 2;
            share = 50;
        }
        // Each message counts twice: once as the pager lays it out, once as its file is
        // written, so the bar is full only when the last file is in place.
        Dispatch::mainSync([&] {
            // With 120 messages the section total is 240 units: 120 come from the painted callback
            // during layout and 120 more as the files are written.
            progress.setupProgressSection(
                section, share,
                2.0 * double(conversation->GetMessageCounts(SaveSelectionStamps::kEveryMessageMask)), kLoaderBar);
        });
        PdfConversationWriter writer(
            pages.pageController(),
            [&, section](const TMessageIndexRecordPtr& c, conversationPagers::Walk& walk, qint64 splitMode) {
                // Lays out with the dialog's split mode and the file paint target, advancing the
                // section chosen above.
                return pages.layOutConversation(source, dbType, c, walk, splitMode, kPaintFile, section);
            });
        writer.setPainted([&progress, section](double messages) {
            progress.setProgressInc(section, messages, kLoaderBar);
        });
        writer.setCut([&watch] { return watch.cut(); });
        // An empty previous name gives an empty note, which clears the loader note. Otherwise the
        // note names the file just finished.
        writer.setNote([&](const QString& previous) {
            const QString note = previous.isEmpty() ? QString() : QStringLiteral("Saving: %1").arg(previous);
            Dispatch::mainSync([&] { host.showLoaderNote(note); });
        });
        // One writer per conversation, so each call writes only this row's files. Its cut flag
        // replaces the running one.
        const PdfConversationWriter::Result result = writer.write({conversation}, folder, options);
        all.saved << result.saved;
        all.failed << result.failed;
        all.cut = result.cut;
    }
    return all;
}

}  // namespace

// Only the text writer is registered here. The PDF writer is chosen at dispatch time, so a page
// host or a later setWriter(kPDF) decides which one runs.
saveDispatcher::saveDispatcher(saveDispatchHost& host, QObject* parent) : QObject(parent), host_(host) {
    writers_[kText] = [this](const QString& path) { copyMessageToFileTXT_ThreadStart(path); };
}

bool saveDispatcher::hasWriter(qint64 type) const {
    // PDF counts as having a writer when a page host exists and no PDF entry was set. A set entry
    // wins and is judged below.
    if (type == kPDF && host_.pageHost() && !writers_.count(kPDF)) return true;
    const auto it = writers_.find(type);
    // A stored but empty function counts as no writer.
    return it != writers_.end() && it->second;
}

QString saveDispatcher::proposedArchiveName() {
    // The current date is formatted with the default locale and the fixed pattern, then the
    // archive suffix is added.
    return QLocale().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pkra");
}

void saveDispatcher::copyMessageToFile(qint64 type) {
    // While a save runs the lock stays on, so a second click is ignored before anything is shown.
    if (host_.dontClick()) return;
    // Only the four known types can go to the fallback. An unknown type carries on, gets the
    // loader with no bar or text, asks no chooser, and ends in the empty-path branch.
    if (type >= kArchive && type <= kAttachments && !hasWriter(type)) {
        // Not built yet: the hand-over stays where it was.
        if (fallback_) fallback_->copyMessageToFile(type);
        return;
    }
    // Indexed by type, so only values 0 to 3 may reach it. The static arrays are built once, on
    // first use.
    static const QString texts[] = {
        QStringLiteral("Saving %1 file...").arg(QStringLiteral("PKRA")), QStringLiteral("Saving TXT file..."),
        QStringLiteral("Saving PDF file..."), QStringLiteral("Saving Attachment file...")};
    const bool known = type >= kArchive && type <= kAttachments;
    host_.showLoaderView(known, known ? texts[type] : QString());

    QString path;
    // The archive is a single file with a proposed dated name; every other known type picks a
    // folder.
    if (type == kArchive) {
        path = host_.chooseSaveFile(QStringLiteral("Save Messages To %1 File").arg(QStringLiteral("PKRA")),
                                    proposedArchiveName(), {QStringLiteral("pkra"), QStringLiteral("PKRA")});
    } else if (known) {
        static const QString messages[] = {QString(), QStringLiteral("Save Messages To Text File"),
                                           QStringLiteral("Save Messages To PDF File"),
                                           QStringLiteral("Save Attachment To Folder")};
        path = host_.chooseFolder(messages[type]);
    }
    // Cancelling only undoes the loader, because the lock has not been taken yet.
    if (path.isEmpty()) {
        host_.hideLoaderView();
        host_.showIndexView();
        return;
    }
    // The lock goes on before the writer starts and stays on until its finish step. hasWriter
    // already made sure the at() lookup below finds a function.
    host_.setDontClick(true);
    if (type == kPDF && !writers_.count(kPDF))
        copyMessageToFilePDF_ThreadStart(path);
    else
        writers_.at(type)(path);
}

void saveDispatcher::copyMessageToFilePDF_ThreadStart(const QString& path) {
    // Only reached from copyMessageToFile when a page host exists, so the pointer is not checked
    // here.
    savePageHost& pages = *host_.pageHost();
    // Rows are laid out for the paper, inside its margins, and with the printing flag on (the
    // save panel's font size and logo).
    PdfConversationWriter::Options options;
    options.paper = PdfConversationWriter::defaultPaper();
    options.resolution = PdfConversationWriter::defaultResolution();
    options.splitMode = PdfConversationWriter::splitModeOf(pages.saveToFileColumn());
    options.logo = pages.saveOptionLogoChecked();
    // The layout width and the cleared controller are set on the main thread before the worker
    // starts. The finish callback sets the width back to 0.
    pages.setPageLayoutWidth(PdfConversationWriter::printableWidth(options.paper));
    pages.pageController().clear();
    host_.setIsPrinting(true);

    // The worker captures raw host pointers and copies of the path and options; only the
    // dispatcher is guarded, by the QPointer.
    QPointer<saveDispatcher> self(this);
    saveWriterHost* writerHost = &host_.writerHost();
    savePageHost* pageHost = &pages;
    Dispatch::global([self, writerHost, pageHost, path, options] {
        const PdfConversationWriter::Result result = writePdfFiles(*writerHost, *pageHost, path, options);
        Dispatch::mainAsync([self, pageHost, result, path] {
            if (!self) return;
            // Example: 4 files saved, 1 failed and a cut pass 2 as the failure count, so the alert
            // shows while the 4 files are still revealed.
            pageHost->setPageLayoutWidth(0);
            // A cut save is not a success (at the end this step does not run at all).
            self->copyMessageToFile_ThreadFinish(result.saved, true, path,
                                                 int(result.failed.size()) + (result.cut ? 1 : 0));
        });
    });
}

void saveDispatcher::copyMessageToPrinter_ThreadStart() {
    // Without a page host, printing goes to the fallback. This is checked before the lock, so the
    // request is passed on even while a save runs.
    savePageHost* pages = host_.pageHost();
    if (!pages) {
        if (fallback_) fallback_->copyMessageToPrinter_ThreadStart();
        return;
    }
    if (host_.dontClick()) return;
    host_.showLoaderView(true, QStringLiteral("Printing messages..."));
    host_.setDontClick(true);
    // Pages are laid out at the default paper's printable width, the same as the PDF writer.
    pages->setPageLayoutWidth(PdfConversationWriter::printableWidth(PdfConversationWriter::defaultPaper()));
    pages->pageController().clear();
    host_.setIsPrinting(true);

    saveWriterHost& writerHost = host_.writerHost();
    // The table is read on the main thread before the worker starts, so the worker gets a fixed
    // list. Rows without a record are left out.
    QList<TMessageIndexRecordPtr> conversations;
    double total = 0;
    for (int row = 0; row < writerHost.step3ContactCount(); ++row) {
        const TMessageIndexRecordPtr conversation = writerHost.step3ContactAtRow(row);
        if (!conversation) continue;
        conversations << conversation;
        total += double(conversation->GetMessageCounts(SaveSelectionStamps::kEveryMessageMask));
    }
    // One bar section covers the whole run, sized by the sum of every listed conversation's
    // message counts; for example, 30 and 70 messages give 100.
    ProgressRouter::sharedInstance().setupProgressSection(1, 100, total, kLoaderBar);
    const quint64 source = writerHost.CurrentMessageSourceCopy();
    const quint64 dbType = writerHost.CurrentDBTypeMainCopy();
    const bool logo = pages->saveOptionLogoChecked();

    QPointer<saveDispatcher> self(this);
    // From this worker, the print panel and the printer setup reach back to the main thread
    // through mainSync.
    Dispatch::global([self, pages, conversations, source, dbType, logo] {
        MainThreadPrintDialog dialog(*pages);
        ConversationPrinter printer(
            pages->pageController(),
            [&](const TMessageIndexRecordPtr& c, conversationPagers::Walk& walk, qint64) {
                // Printing lays out with split mode 0, paint target 1 and section 1, and ignores
                // the writer's split argument.
                return pages->layOutConversation(source, dbType, c, walk, 0, kPaintPrint, 1);
            },
            dialog);
        printer.setPrinterSetup([pages](QPrinter& p, qint64 job) {
            Dispatch::mainSync([&] { pages->setUpPrinter(p, job); });
        });
        const ConversationPrinter::Result result = printer.print(conversations, logo);
        Dispatch::mainAsync([self, pages, printed = result.printed] {
            if (!self) return;
            pages->setPageLayoutWidth(0);
            self->copyMessageToPrinter_ThreadFinish(printed);
        });
    });
}

void saveDispatcher::copyMessageToPrinter_ThreadFinish(qint64 printed) {
    // Runs on the main thread after the worker. The flag and the lock are released before the list
    // is shown and the signal is emitted.
    host_.setIsPrinting(false);
    host_.setDontClick(false);
    host_.hideLoaderView();
    host_.showIndexView();
    emit printFinished(printed);
}

void saveDispatcher::copyMessageToFileTXT_ThreadStart(const QString& path) {
    QPointer<saveDispatcher> self(this);
    saveWriterHost* writerHost = &host_.writerHost();
    // The limit is copied at start, so a later setTextWriteLimitForTesting does not affect a
    // running save.
    const qint64 limit = textWriteLimit_;
    Dispatch::global([self, writerHost, path, limit] {
        TextFileWriter writer(*writerHost);
        writer.setWriteLimitForTesting(limit);
        const TextFileWriter::Result result = writer.run(path);
        // A cut run adds one to the failure count, so it raises the alert even when files were
        // written.
        Dispatch::mainAsync([self, result, path] {
            if (self)
                self->copyMessageToFile_ThreadFinish(result.files, true, path,
                                                     result.failed + (result.cut ? 1 : 0));
        });
    });
}

void saveDispatcher::copyMessageToFile_ThreadFinish(const QStringList& files, bool needOpenInFinderOrApp,
                                                    const QString& savePath, int failed) {
    // The lock is released first, so a handler of the signal below can start another save.
    host_.setDontClick(false);
    if (host_.isPrinting()) host_.setIsPrinting(false);
    // With no files, nothing is revealed or opened. needOpenInFinderOrApp chooses between
    // revealing all the files in one call and opening the archive at savePath.
    if (!files.isEmpty()) {
        if (needOpenInFinderOrApp)
            host_.revealFiles(files);
        else
            host_.openSavedArchive(savePath);
    }
    // A file that could not be written is not a success, even when others were.
    const bool alert = files.isEmpty() || failed > 0;
    // Example: 3 files with failed 1 reveals the 3 and still alerts; 0 files always alerts,
    // whatever failed says.
    if (alert) host_.alertAccessDenied();
    host_.hideLoaderView();
    host_.showIndexView();
    // alertShown tells a full success apart from any failure.
    emit saveFinished(files, alert);
}
