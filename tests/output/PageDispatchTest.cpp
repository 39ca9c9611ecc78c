/*
 * Drives saveDispatcher's PDF save and print runs end to end against PageHost, which implements
 * the dispatch, writer and page host interfaces, lays conversations out through the fixture's
 * pagers, and logs its calls. Each test fills the step-3 table, starts a save or print, and pumps
 * the event loop until the finish signal. It then checks the logged sequence, the files left in a
 * temporary folder, and that CURRENT_RESOLUTION was cleared. Progress tests swap the shared
 * ProgressRouter's main-loader receiver and restore it afterwards. TearDown clears
 * CURRENT_PRINT_NAME because commonController is a process-wide instance that later tests read.
 */
#include "SavedConversationFixture.h"

#include "conversation/widgets/SSMessagePrintDialog.h"
#include "conversation/SSMessageRowLayout.h"
#include "model/ProgressBarTarget.h"
#include "model/ProgressRouter.h"
#include "model/SectionedProgress.h"
#include "model/commonController.h"
#include "output/saveDispatchHost.h"
#include "output/saveDispatcher.h"
#include "output/savePageHost.h"
#include "output/saveWriterHost.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>

namespace {

using F = SavedConversationFixture;

// The window as the PDF writer and the printer see it: the fixture's conversations in the
// step-3 table, its controller and pagers, a print panel that notes each job.
class PageHost : public saveDispatchHost, public saveWriterHost, public savePageHost {
public:
    // Owns the controller, pagers and message records; GetMessageRecordList and layOutConversation
    // both reach into it.
    F fixture;
    // The rows the dispatcher walks; step3ContactAtRow uses QList::value, so a row outside the
    // list yields a default-constructed pointer.
    QList<TMessageIndexRecordPtr> table;
    QString target;
    // locked backs dontClick: the tests expect it set as soon as a run starts and cleared when it
    // finishes.
    bool locked = false, printing = false, logo = false;
    qint64 column = 0;
    // Zero-based indexes of the print panels to cancel, counted in the order the panels are shown.
    std::set<size_t> cancel;
    QString printFolder;
    // Every host call in order, so a test can compare the whole sequence at once.
    QStringList log;
    // What the drawing code read while each panel was open.
    QStringList resolutions;
    // The printing flag at the moment each panel opened; a print run is expected to hold it true
    // for every job.
    QList<bool> printingDuringJobs;

    bool dontClick() const override { return locked; }
    void setDontClick(bool lock) override { locked = lock; }
    bool isPrinting() const override { return printing; }
    // Besides keeping its own flag, it passes the state on to the fixture's host so that side sees
    // the same value.
    void setIsPrinting(bool p) override {
        printing = p;
        fixture.host.setPrinting(p);
    }
    void showLoaderView(bool bar, const QString& text) override {
        log << QStringLiteral("loader %1 %2").arg(bar).arg(text);
    }
    void hideLoaderView() override { log << "hide loader"; }
    void showIndexView() override { log << "index"; }
    // Both choosers ignore their arguments and hand back target, so a test picks the folder or
    // file by setting it beforehand.
    QString chooseFolder(const QString&) override { return target; }
    QString chooseSaveFile(const QString&, const QString&, const QStringList&) override { return target; }
    void revealFiles(const QStringList& paths) override {
        for (const QString& p : paths) log << "reveal " + QFileInfo(p).fileName();
    }
    void openSavedArchive(const QString&) override {}
    void alertAccessDenied() override { log << "Access Denied"; }
    saveWriterHost& writerHost() override { return *this; }
    savePageHost* pageHost() override { return this; }

    int step3ContactCount() const override { return int(table.size()); }
    TMessageIndexRecordPtr step3ContactAtRow(int row) const override { return table.value(row); }
    // A fixed source and database type, which the dispatcher later passes back into
    // layOutConversation.
    quint64 CurrentMessageSourceCopy() const override { return MessageSourceCode::AndroidMessages; }
    quint64 CurrentDBTypeMainCopy() const override { return 0; }
    // Whatever keys are asked for, the fixture's single record dictionary is returned.
    const TMessageRecordDictionary* GetMessageRecordList(quint64, quint64) const override {
        return &fixture.records;
    }
    QString GetContactNames(quint64, const TMessageRecord&, quint64, quint64) const override { return {}; }
    quint64 senderInfoSetting() const override { return 2; }
    void readConversationMessages(const TMessageIndexRecordPtr&, quint64, quint64) override {}
    // Empty notes are dropped, so the log holds only notes with text, such as "note Saving:
    // Anna.2024.01.pdf".
    void showLoaderNote(const QString& note) override {
        if (!note.isEmpty()) log << "note " + note;
    }

    SSMessageViewController& pageController() override { return fixture.controller; }
    // Logged so tests can see the layout width set to the paper's printable width before a run and
    // reset to 0 after it.
    void setPageLayoutWidth(double width) override { log << QStringLiteral("width %1").arg(width); }
    // Forwards to the pagers with the arguments reordered: the conversation's key comes second,
    // the database type third, and the split mode last.
    bool layOutConversation(quint64 source, quint64 dbType, const TMessageIndexRecordPtr& c,
                            conversationPagers::Walk& walk, qint64 splitMode, quint64 target,
                            quint64 section) override {
        return fixture.pagers.displayOrSaveMessage(source, c->Key(), dbType, target, section, walk,
                                                   splitMode);
    }
    bool saveOptionLogoChecked() const override { return logo; }
    qint64 saveToFileColumn() const override { return column; }

    // The print panel logs the job name and notes the resolution setting and printing flag while
    // it is open. It answers false when its index is in cancel; the index is the resolutions count
    // after appending, so the first panel is 0.
    class Dialog : public SSMessagePrintDialog {
    public:
        explicit Dialog(PageHost& host) : host_(host) {}
        bool exec(QPrinter& printer, QWidget*) override {
            host_.log << "panel " + printer.docName();
            host_.resolutions
                << commonController::sharedInstance().getVar(QStringLiteral("CURRENT_RESOLUTION")).toString();
            host_.printingDuringJobs << host_.printing;
            return host_.cancel.count(size_t(host_.resolutions.size() - 1)) == 0;
        }

    private:
        PageHost& host_;
    };
    Dialog dialog{*this};
    SSMessagePrintDialog& printDialog() override { return dialog; }
    // Jobs are written as print-<job>.pdf in printFolder, so the files present show which jobs
    // were printed.
    void setUpPrinter(QPrinter& printer, qint64 job) override {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(printFolder).filePath(QStringLiteral("print-%1.pdf").arg(job)));
    }
};

// Pumps events in slices of up to 20 ms until the given signal fires, giving up after 30 s; it
// returns false then, so the caller's ASSERT fails instead of hanging.
template <typename Signal>
bool waitFor(saveDispatcher& dispatch, Signal signal) {
    bool done = false;
    QObject::connect(&dispatch, signal, [&] { done = true; });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done;
}

// Returns an empty string when the file won't load or has no pages.
QString firstPageText(const QString& path) {
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    return document && document->numPages() > 0 ? document->page(0)->text(QRectF()) : QString();
}

class PageDispatchTest : public ::testing::Test {
protected:
    void TearDown() override {
        commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"), QVariant());
    }
    PageHost host;
    QTemporaryDir dir;
};

// Anna's two messages fall in January and March, so the expected output is one file per month.
// Quiet is unselected and must produce nothing.
TEST_F(PageDispatchTest, PdfSaveSplitsByTheChosenColumnAndEndsThroughTheFinishStep) {
    host.table << host.fixture.conversation(QStringLiteral("Anna"),
                                            {{F::utc(2024, 1, 10), QStringLiteral("january text")},
                                             {F::utc(2024, 3, 20), QStringLiteral("march text")}})
               << host.fixture.conversation(QStringLiteral("Quiet"), {{F::utc(2024, 1, 3), "x"}},
                                            /*selected=*/false);
    host.target = dir.path();
    // With column 2 the save is split by month, as the expected names Anna.2024.01.pdf and
    // Anna.2024.03.pdf show.
    host.column = 2;
    saveDispatcher dispatch(host);
    dispatch.copyMessageToFile(saveDispatcher::kPDF);
    // The lock and the printing flag are set synchronously, before the work on other threads
    // finishes.
    EXPECT_TRUE(host.locked);
    EXPECT_TRUE(host.printing);
    ASSERT_TRUE(waitFor(dispatch, &saveDispatcher::saveFinished));

    EXPECT_FALSE(host.locked);
    EXPECT_FALSE(host.printing);
    EXPECT_EQ(commonController::sharedInstance().getVar(QStringLiteral("CURRENT_RESOLUTION")).toString(),
              QString());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Anna.2024.01.pdf", "Anna.2024.03.pdf"}));
    EXPECT_TRUE(firstPageText(dir.filePath("Anna.2024.03.pdf")).contains("march text"));
    const QString width =
        QStringLiteral("width %1")
            .arg(PdfConversationWriter::printableWidth(PdfConversationWriter::defaultPaper()));
    // Only the first file gets a note, and the width is reset to 0 before the files are revealed
    // and the loader closes.
    EXPECT_EQ(host.log,
              (QStringList{"loader 1 Saving PDF file...", width, "note Saving: Anna.2024.01.pdf", "width 0",
                           "reveal Anna.2024.01.pdf", "reveal Anna.2024.03.pdf", "hide loader", "index"}));
}

// The main loader's bar as the window shows it, with whether the saved file was there at
// each value.
class FileWatchingBar : public ProgressBarTarget {
public:
    // Watches the given path: the highest bar value reached while the file is still absent shows
    // whether 100 % came before the file.
    explicit FileWatchingBar(QString file) : file_(std::move(file)) {}
    bool setProgress(double v) override {
        // Values that don't increase are refused, so value only grows within a run.
        if (v <= value) return false;
        value = v;
        if (!QFileInfo::exists(file_)) highestBeforeFile = std::max(highestBeforeFile, v);
        return true;
    }
    void initProgress() override { value = 0; }
    double value = 0;
    double highestBeforeFile = 0;

private:
    QString file_;
};

// The bar moves while the pages are written and shows 100 % only once the file is in place;
// meanwhile the window repaints the same rows on the main thread, as an exposed window does.
TEST_F(PageDispatchTest, PdfSaveProgressEndsWithTheFileWhileTheWindowRepaints) {
    std::vector<std::pair<quint64, QString>> texts;
    for (int i = 0; i < 150; ++i)
        texts.emplace_back(F::utc(2024, 2, 1) + quint64(i) * 900, QStringLiteral("message %1 of the day").arg(i));
    const TMessageIndexRecordPtr longOne = host.fixture.conversation(QStringLiteral("Long"), texts);
    // Counted as a reader's linking counts them: the bar's measure.
    for (size_t n = 0; n < texts.size(); ++n) longOne->IncMessageCount(MessageTypeCode::Text);
    host.table << longOne;
    host.target = dir.path();
    FileWatchingBar bar(dir.filePath(QStringLiteral("Long.pdf")));
    SectionedProgress progress(&bar);
    ProgressRouter& router = ProgressRouter::sharedInstance();
    // The router is shared, so the previous receiver is kept and put back after the save.
    ProgressReceiver* before = router.receiver(ProgressRouter::Bar::MainLoader);
    router.setReceiver(ProgressRouter::Bar::MainLoader, &progress);

    SSMessageRowLayout window;
    QImage screen(600, 800, QImage::Format_ARGB32_Premultiplied);
    int repaints = 0;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] {
        SSMessageViewController& rows = host.fixture.controller;
        window.rebuild(rows);
        if (window.rowCount() == 0) return;
        screen.fill(Qt::white);
        QPainter painter(&screen);
        // rowsIn gives the rows within the 800-pixel screen; first greater than last means none
        // are visible.
        const auto [first, last] = window.rowsIn(0, 800);
        if (first <= last) window.paintRows(painter, rows, first, last, 600, 0);
        ++repaints;
    });
    repaint.start(2);

    saveDispatcher dispatch(host);
    dispatch.copyMessageToFile(saveDispatcher::kPDF);
    ASSERT_TRUE(waitFor(dispatch, &saveDispatcher::saveFinished));
    repaint.stop();
    router.setReceiver(ProgressRouter::Bar::MainLoader, before);

    EXPECT_GT(repaints, 0);
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Long.pdf"))));
    EXPECT_EQ(bar.value, 100);
    // The bar reaches 100 only once Long.pdf exists, yet already stands at 50 or more while the
    // pages are still being drawn.
    EXPECT_LT(bar.highestBeforeFile, 100);
    // Laying the messages out fills about half of the bar; the pages move it on.
    EXPECT_GE(bar.highestBeforeFile, 50);
    EXPECT_TRUE(firstPageText(dir.filePath(QStringLiteral("Long.pdf"))).contains(QStringLiteral("message 0 of")));
}

// The bar of a save that the program's end cuts at a chosen point: the end begins when `endsAt`
// first answers true, as the window reports the save's progress.
class EndingBar : public ProgressBarTarget {
public:
    // Calls Dispatch::beginQuit once, at the first value for which endsAt answers true; later
    // values only move the bar.
    explicit EndingBar(std::function<bool(double)> endsAt) : endsAt_(std::move(endsAt)) {}
    bool setProgress(double v) override {
        if (v <= value) return false;
        value = v;
        if (!ended && endsAt_(v)) {
            ended = true;
            Dispatch::beginQuit();
        }
        return true;
    }
    void initProgress() override { value = 0; }
    double value = 0;
    bool ended = false;

private:
    std::function<bool(double)> endsAt_;
};

// Every text of a PDF file, page after page.
QString allText(const QString& path) {
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    QString text;
    for (int page = 0; document && page < document->numPages(); ++page)
        text += document->page(page)->text(QRectF());
    return text;
}

// A PDF save cut by the program's end while its rows are laid out, while its pages are drawn
// (whose bubbles a drawing let go by the end leaves empty) and between its files: what is left
// holds every message of its conversation, and nothing else is there.
TEST_F(PageDispatchTest, APdfSaveCutByTheEndLeavesOnlyWholeFiles) {
    std::vector<std::pair<quint64, QString>> texts;
    for (int i = 0; i < 150; ++i)
        texts.emplace_back(F::utc(2024, 2, 1) + quint64(i) * 900,
                           QStringLiteral("message %1 of the day").arg(i));
    const TMessageIndexRecordPtr longOne = host.fixture.conversation(QStringLiteral("Long"), texts);
    for (size_t n = 0; n < texts.size(); ++n) longOne->IncMessageCount(MessageTypeCode::Text);
    const TMessageIndexRecordPtr shortOne = host.fixture.conversation(
        QStringLiteral("Short"), {{F::utc(2024, 3, 1), QStringLiteral("a short one")}});
    shortOne->IncMessageCount(MessageTypeCode::Text);
    host.table << longOne << shortOne;
    const QString longFile = dir.filePath(QStringLiteral("Long.pdf"));

    struct Case {
        const char* what;
        std::function<bool(double)> endsAt;
        QStringList left;
    };
    // 25 falls inside layout, which fills about half the bar, and 60 falls inside page drawing.
    // The third case ends once Long.pdf exists, before Short's file. Only that case may leave a
    // file, and only Long.pdf.
    const Case cases[] = {
        {"laying out", [](double v) { return v >= 25; }, {}},
        {"drawing pages", [](double v) { return v >= 60; }, {}},
        {"the next file", [&](double) { return QFileInfo::exists(longFile); }, {QStringLiteral("Long.pdf")}},
    };
    ProgressRouter& router = ProgressRouter::sharedInstance();
    ProgressReceiver* before = router.receiver(ProgressRouter::Bar::MainLoader);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Hidden files are removed too, so every case starts from an empty folder.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(name));
        host.target = dir.path();
        EndingBar bar(c.endsAt);
        SectionedProgress progress(&bar);
        router.setReceiver(ProgressRouter::Bar::MainLoader, &progress);
        saveDispatcher dispatch(host);
        dispatch.copyMessageToFile(saveDispatcher::kPDF);
        // The bounds only end a save that never comes to its point or never ends: a minute
        // each, room for a loaded machine.
        QElapsedTimer timer;
        timer.start();
        while (!bar.ended && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(bar.ended);
        // The end: the event loop has stopped; the save's work ends by itself.
        EXPECT_TRUE(Dispatch::waitForGlobalTasks(std::chrono::seconds(60)));
        Dispatch::resetQuitForTesting();
        router.setReceiver(ProgressRouter::Bar::MainLoader, before);
        // The flags are cleared by hand because the test never waits for saveFinished after a
        // quit.
        host.setIsPrinting(false);
        host.locked = false;

        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), c.left);
        // A file left behind must hold all 150 messages, not a partial printout.
        if (c.left.contains(QStringLiteral("Long.pdf"))) {
            const QString text = allText(longFile);
            for (int i = 0; i < 150; ++i)
                EXPECT_TRUE(text.contains(QStringLiteral("message %1 of the day").arg(i))) << i;
        }
    }
}

// Every row is unselected, so the save must report access denied, release the lock, and write no
// file.
TEST_F(PageDispatchTest, PdfSaveOfNothingChosenShowsAccessDenied) {
    host.table << host.fixture.conversation(QStringLiteral("Quiet"), {{F::utc(2024, 1, 3), "x"}},
                                            /*selected=*/false);
    host.target = dir.path();
    saveDispatcher dispatch(host);
    dispatch.copyMessageToFile(saveDispatcher::kPDF);
    ASSERT_TRUE(waitFor(dispatch, &saveDispatcher::saveFinished));
    EXPECT_TRUE(host.log.contains("Access Denied"));
    EXPECT_FALSE(host.locked);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// With cancel {1}, Anna is printed, Bo's panel is cancelled and ends the run, and Cara is never
// asked, so printFinished reports 1.
TEST_F(PageDispatchTest, ACancelledPanelEndsThePrintRunAndReleasesTheWindow) {
    for (const char* name : {"Anna", "Bo", "Cara"})
        host.table << host.fixture.conversation(QString::fromLatin1(name),
                                                {{F::utc(2024, 1, 2), QStringLiteral("hello %1").arg(name)}});
    host.printFolder = dir.path();
    host.cancel = {1};
    saveDispatcher dispatch(host);
    qint64 printed = -1;
    QObject::connect(&dispatch, &saveDispatcher::printFinished, [&](qint64 n) { printed = n; });
    dispatch.copyMessageToPrinter_ThreadStart();
    EXPECT_TRUE(host.locked);
    ASSERT_TRUE(waitFor(dispatch, &saveDispatcher::printFinished));

    EXPECT_EQ(printed, 1);
    EXPECT_FALSE(host.locked);
    EXPECT_FALSE(host.printing);
    EXPECT_EQ(host.printingDuringJobs, (QList<bool>{true, true}));
    // Without a printer here the drawing code reads 300 dpi while the panels are open.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        EXPECT_EQ(host.resolutions.value(0), QStringLiteral("{300, 300}"));
    }
    EXPECT_EQ(commonController::sharedInstance().getVar(QStringLiteral("CURRENT_RESOLUTION")).toString(),
              QString());
    const QString width =
        QStringLiteral("width %1")
            .arg(PdfConversationWriter::printableWidth(PdfConversationWriter::defaultPaper()));
    EXPECT_EQ(host.log, (QStringList{"loader 1 Printing messages...", width, "panel Anna", "panel Bo",
                                     "width 0", "hide loader", "index"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"print-0.pdf"});
    EXPECT_TRUE(firstPageText(dir.filePath("print-0.pdf")).contains("hello Anna"));

    // Asked again while a save holds the lock, printing does nothing.
    host.locked = true;
    host.log.clear();
    dispatch.copyMessageToPrinter_ThreadStart();
    EXPECT_TRUE(host.log.isEmpty());
}

}  // namespace
