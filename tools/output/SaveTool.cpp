// pavrondel_save <data folder> --type archive|text|pdf|attachments|print [--open KEY] [--png DIR]
//                [--out PATH] [--ignore-mms]
// pavrondel_save --unpack ARCHIVE --out FOLDER
//
// Drives the save panel without the window: reads the Android working databases of a data
// folder (as pavrondel_android_dump does) as the selected history row, an Android phone on its
// messages source; opens the panel offscreen, chooses the output type and presses Next step by
// step, waiting for each step's work. Each step prints "== step N" and one line per visible
// text field and button of the panel; the run stops where Next would start a writer and
// prints that call ("start: copyMessageToFile: 1"). --open KEY: the conversation of that key
// (the phone's thread id) is on screen in the window; otherwise its conversation list.
// --png DIR: writes step-N.png of each step. --out PATH: the writer runs, PATH answering its
// target chooser; the files written are printed as "saved: <path>" lines, and "alert: Access
// Denied" when the finish step shows that alert. For print, a PDF printer writing
// PATH/print-N.pdf answers the print panel, and each printout counts as saved. --split, --logo
// and --font-size set the panel's step 1, --ignore-mms its ignore-attachments box. An archive
// packs the folder as an Android phone (its description carries message source 4 and no phone
// facts); attachment copies go into one folder per conversation below PATH. --unpack opens an
// archive into FOLDER as the data folder and prints "unpacked" or "failed".
#include "android/AndroidMessageManager.h"
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageViewController.h"
#include "conversation/widgets/SSMessagePrintDialog.h"
#include "conversation/conversationPagers.h"
#include "model/MessageCodes.h"
#include "model/MessageRecordListProvider.h"
#include "model/commonController.h"
#include "output/ArchiveFileWriter.h"
#include "output/AttachmentCopier.h"
#include "output/PkrvArchiveReader.h"
#include "output/archiveWriterHost.h"
#include "output/saveAttachmentLoaders.h"
#include "output/saveDispatchHost.h"
#include "output/saveDispatchRecorder.h"
#include "output/PdfConversationWriter.h"
#include "output/SavePageBuilder.h"
#include "output/saveDispatcher.h"
#include "output/savePageHost.h"
#include "output/saveWriterHost.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/SaveOptionController.h"
#include "output/widgets/Step3ContactsModel.h"
#include "output/widgets/StepSegmentedControl.h"
#include "output/widgets/saveOptionHost.h"
#include "output/widgets/saveOptionView.h"
#include "panels/HistoryListHost.h"
#include "panels/historyModelMorvax.h"
#include "platform/AppFont.h"
#include "platform/CommandLineCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QCheckBox>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QTextStream>

#include <cstdio>

namespace {

// Runs the save panel without a window against an Android data folder, or unpacks an archive into
// one. main parses the options, reads the folder's databases through one AndroidMessageManager,
// and wires hosts around it: ToolHost answers the panel, ToolDispatchHost and ToolLoaders answer
// the writers, and ToolArchiveHost answers the archive writer. All of them share that reader and
// ToolHost's lock. main then presses Next up to three times, printing each step, and stops where a
// writer would start, or waits for the started writer to finish. Source 4 is the only message
// source these hosts answer; every other source gets null, an empty string or false.
constexpr quint64 kAndroidMessages = 4;

// The Android reader's controller while it reads the folder.
class ReaderHost : public AndroidReaderControllerInterface, public MessageRecordListProvider {
public:
    // Holds a reference, not ownership: the reader must outlive this host, which main ensures by
    // declaring the reader first.
    ReaderHost(QString folder, AndroidMessageManager& reader) : folder_(std::move(folder)), reader_(reader) {}
    // With relativeOnly set, only the bare "device/" suffix is returned; otherwise the suffix is
    // appended to folder_, which main ends with a slash, e.g. "/data/x/" gives "/data/x/device/".
    QString getDeviceTypeDataDir(bool relativeOnly) override {
        return relativeOnly ? QStringLiteral("device/") : folder_ + QStringLiteral("device/");
    }
    // The reader's search results go into this dictionary, owned here and living as long as main's
    // readerHost.
    TSearchResultDictionary* SearchResultDictionary() override { return &results_; }
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        return source == kAndroidMessages ? &reader_.GetMessageRecordList(dbTypeMain) : nullptr;
    }

private:
    QString folder_;
    AndroidMessageManager& reader_;
    TSearchResultDictionary results_;
};

// The panel's host: an Android phone (history cell 9) on its messages source.
class ToolHost : public saveOptionHost {
public:
    // Shares ownership of the reader with main, the dispatch host and the loaders.
    ToolHost(QString folder, std::shared_ptr<AndroidMessageManager> reader)
        : folder_(std::move(folder)), reader_(std::move(reader)) {}

    // source_ starts at 4, and copyMessageSourceClick can only set it to 4, so the panel always
    // sees the Android messages source.
    quint64 CurrentMessageSourceCopy() const override { return source_; }
    quint64 CurrentDBTypeMainCopy() const override { return db_; }
    void setCurrentDBTypeMainCopy(quint64 type) override { db_ = type; }
    quint64 CurrentMessageSourceProcessDeletedMessage() const override { return 0; }
    void setStopReadDeletedMessageFlag(int) override {}
    // 9 is the history cell this tool reports for the phone; ToolArchiveHost passes the same value
    // through to the archive writer.
    quint64 getCurrentSource() const override { return 9; }
    QString getDeviceTypeDataDir() const override { return folder_ + QStringLiteral("device/"); }
    QString selectedHistoryPath() const override { return {}; }
    std::array<bool, 7> setupiPhoneStyleCheckBoxSource() const override {
        return {false, false, false, true, false, false, false};
    }
    QString deletedScanDatabase(quint64) const override { return {}; }
    // Source 4 gets the shared reader; any other source gets null, which callers must handle.
    std::shared_ptr<MessageManager> reader(quint64 source) const override {
        return source == kAndroidMessages ? reader_ : nullptr;
    }
    const MessageManager::IndexSortList* GetMessageIndexListSort(quint64 source,
                                                                 quint64 dbTypeMain) override {
        return source == kAndroidMessages ? reader_->GetMessageIndexListSort(dbTypeMain) : nullptr;
    }
    TMessageIndexRecordDictionary* GetMessageIndexList(quint64 source, quint64 dbTypeMain) override {
        return source == kAndroidMessages ? &reader_->GetMessageIndexList(dbTypeMain) : nullptr;
    }
    TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        return source == kAndroidMessages ? &reader_->GetMessageRecordList(dbTypeMain) : nullptr;
    }
    historyModeliTunesProtocol* backupModel() const override { return nullptr; }
    // 1 means the conversation list is on screen and 2 a conversation; only --open decides which.
    qint64 currentRightViewType() const override { return openKey_.isEmpty() ? 1 : 2; }
    QString selectedConversationKey() const override { return openKey_; }
    qint64 selectedConversationRow() const override { return openRow_; }
    void copyMessageSourceClick(qint64 tag) override {
        if (tag == qint64(kAndroidMessages)) source_ = kAndroidMessages;
    }
    // ToolDispatchHost forwards its dontClick and setDontClick here, so the panel and the writers
    // see one flag.
    bool dontClick() const override { return locked_; }
    void setDontClick(bool lock) override { locked_ = lock; }

    // Called once by main, before the panel exists, with the key's position in the sorted index
    // list; without --open the key stays empty and the row stays -1.
    void open(const QString& key, qint64 row) {
        openKey_ = key;
        openRow_ = row;
    }

private:
    QString folder_;
    std::shared_ptr<AndroidMessageManager> reader_;
    quint64 source_ = kAndroidMessages;
    quint64 db_ = 0;
    QString openKey_;
    qint64 openRow_ = -1;
    bool locked_ = false;
};

// The bubbles' surroundings: the folder's reader, and the panel's printing choices.
class ToolViewHost : public ReaderViewHost {
public:
    // printing refers to ToolDispatchHost's printing_, so a change made through setIsPrinting
    // there is seen here at once.
    ToolViewHost(SaveOptionController& panel, const bool& printing) : panel_(panel), printing_(printing) {}
    bool isPrinting() const override { return printing_; }
    int pdfFontSizeSliderPosition() const override { return panel_.pdfFontSizeSliderPosition(); }
    int ignoreMMSButtonState() const override { return panel_.ignoreMMSButtonState(); }
    // Only state 1 of the logo button counts as checked.
    bool saveOptionLogoChecked() const override { return panel_.morvaxLogoButtonState() == 1; }

private:
    SaveOptionController& panel_;
    const bool& printing_;
};

// The print panel answered at once: the printer was already pointed at a file.
class PrintToFile : public SSMessagePrintDialog {
public:
    // Says yes without showing anything; setUpPrinter has already pointed the printer at a PDF
    // file.
    bool exec(QPrinter&, QWidget*) override { return true; }
};

// The writers' surroundings in the tool: the panel's step-3 table and the folder's reader;
// the target chooser answers --out, the finish step prints what it would show. The pages are
// laid out in a view controller of the tool's own.
class ToolDispatchHost : public saveDispatchHost, public saveWriterHost, public savePageHost {
public:
    // The reader is tagged as Android messages and handed to the view host, and the controller is
    // hooked to that host, before its Android SMS settings are applied; layOutConversation then
    // lays pages out through this controller via builder_.
    ToolDispatchHost(ToolHost& host, SaveOptionController& panel,
                     std::shared_ptr<AndroidMessageManager> reader, QString out, QTextStream& stream)
        : host_(host), panel_(panel), reader_(std::move(reader)), out_(std::move(out)), stream_(stream) {
        reader_->setMessageSource(MessageSourceCode::AndroidMessages);
        viewHost_.setReader(MessageSourceCode::AndroidMessages, reader_);
        controller_.setHost(&viewHost_);
        controller_.ApplySettings_AndroidSMS();
    }

    // The printouts written, in order.
    QStringList printouts;

    // Both are read by main: writerStarted ends the Next loop and starts the wait for a finish
    // signal, and alertShown turns the exit code to 1.
    bool alertShown = false;
    bool writerStarted = false;

    bool dontClick() const override { return host_.dontClick(); }
    void setDontClick(bool lock) override {
        // The dispatch takes the lock only to start a writer.
        if (lock) writerStarted = true;
        // The lock still reaches ToolHost, so the panel's dontClick sees it too.
        host_.setDontClick(lock);
    }
    bool isPrinting() const override { return printing_; }
    void setIsPrinting(bool printing) override { printing_ = printing; }
    void showLoaderView(bool, const QString&) override {}
    void hideLoaderView() override {}
    void showIndexView() override {}
    // Both choosers return out_, which is the absolute --out path, or an empty string when --out
    // is absent.
    QString chooseFolder(const QString&) override { return out_; }
    QString chooseSaveFile(const QString&, const QString&, const QStringList&) override { return out_; }
    // Each path the writer reveals becomes one "saved:" line on the output stream.
    void revealFiles(const QStringList& paths) override {
        for (const QString& path : paths) stream_ << "saved: " << path << "\n";
    }
    void openSavedArchive(const QString& path) override { stream_ << "saved: " << path << "\n"; }
    void alertAccessDenied() override {
        stream_ << "alert: Access Denied\n";
        alertShown = true;
    }
    saveWriterHost& writerHost() override { return *this; }

    // The step-3 table is read straight from the panel's model, so the writers see exactly the
    // rows the panel offers.
    int step3ContactCount() const override { return panel_.myStep3ContactsModel()->rowCount(); }
    TMessageIndexRecordPtr step3ContactAtRow(int row) const override {
        return panel_.myStep3ContactsModel()->recordAtRow(row);
    }
    quint64 CurrentMessageSourceCopy() const override { return host_.CurrentMessageSourceCopy(); }
    quint64 CurrentDBTypeMainCopy() const override { return host_.CurrentDBTypeMainCopy(); }
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) const override {
        return host_.GetMessageRecordList(source, dbTypeMain);
    }
    QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                            quint64 lengthLimit) const override {
        // Contact names come from the shared reader for source 4 only; other sources get an empty
        // name.
        return source == kAndroidMessages ? reader_->GetContactNames(record, formats, lengthLimit)
                                          : QString();
    }
    // Read from the shared settings on every call, defaulting to 2 when the key is unset.
    quint64 senderInfoSetting() const override {
        return commonController::sharedInstance()
            .getVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 2)
            .toULongLong();
    }
    // Does nothing here: main reads the databases once, before the panel opens.
    void readConversationMessages(const TMessageIndexRecordPtr&, quint64, quint64) override {}
    void showLoaderNote(const QString&) override {}

    savePageHost* pageHost() override { return this; }
    SSMessageViewController& pageController() override { return controller_; }
    // Widths of zero or below are ignored, so builder_ keeps its last width, which starts at the
    // default paper's printable width.
    void setPageLayoutWidth(double width) override {
        if (width > 0) builder_.setWidth(width);
    }
    // A fresh conversationPagers is made for each conversation; its lookups go through ToolHost,
    // and it lays pages out into the shared builder_, whose width setPageLayoutWidth sets.
    bool layOutConversation(quint64 source, quint64 dbType, const TMessageIndexRecordPtr& conversation,
                            conversationPagers::Walk& walk, qint64 splitMode, quint64 paintTarget,
                            quint64 section) override {
        conversationPagers pagers(
            [this](quint64 s, quint64 t) { return host_.GetMessageIndexList(s, t); },
            [this](quint64 s, quint64 t) { return host_.GetMessageRecordList(s, t); }, &builder_);
        return pagers.displayOrSaveMessage(source, conversation->Key(), dbType, paintTarget, section, walk,
                                           splitMode);
    }
    bool saveOptionLogoChecked() const override { return panel_.morvaxLogoButtonState() == 1; }
    // This is the selected row of the split box, which main sets from --split: 0 for none, 1 for
    // year, 2 for month.
    qint64 saveToFileColumn() const override {
        return panel_.mySaveOptionView()->RadioBoxSaveToFile()->selectedRow();
    }
    SSMessagePrintDialog& printDialog() override { return printToFile_; }
    // Each job writes to out_/print-N.pdf, e.g. job 1 with --out /tmp/o gives /tmp/o/print-1.pdf.
    // The path is listed in printouts before the file exists, and main later keeps only the paths
    // that exist.
    void setUpPrinter(QPrinter& printer, qint64 jobIndex) override {
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = QDir(out_).filePath(QStringLiteral("print-%1.pdf").arg(jobIndex));
        printer.setOutputFileName(path);
        printouts << path;
    }

private:
    ToolHost& host_;
    SaveOptionController& panel_;
    std::shared_ptr<AndroidMessageManager> reader_;
    QString out_;
    QTextStream& stream_;
    // Declared before viewHost_ because viewHost_ binds a reference to it, and members are
    // initialised in declaration order.
    bool printing_ = false;
    // Uses panel_ and printing_, which are already set because they are declared earlier.
    ToolViewHost viewHost_{panel_, printing_};
    SSMessageViewController controller_;
    // controller_ must already be built, because builder_ is made with it; the width starts at the
    // default paper's printable width.
    SavePageBuilder builder_{controller_, PdfConversationWriter::printableWidth(PdfConversationWriter::defaultPaper())};
    PrintToFile printToFile_;
};

// The attachments of the folder's reader (Android messages); the other sources have none here.
class ToolLoaders : public saveAttachmentLoaders {
public:
    explicit ToolLoaders(std::shared_ptr<AndroidMessageManager> reader) : reader_(std::move(reader)) {}
    bool GetAttachmentRecord(quint64 source, const QString& key,
                             TAttachmentRecordPtr& result) const override {
        // result is cleared first, so a refused source leaves it empty instead of holding an
        // earlier record.
        result.reset();
        return source == kAndroidMessages && reader_->GetAttachmentRecord(key, result);
    }

private:
    std::shared_ptr<AndroidMessageManager> reader_;
};

// The archive writer's surroundings: the folder as an Android phone (history cell 9), the panel's
// box, and the device description written by the history model into "device/".
class ToolArchiveHost : public archiveWriterHost, public HistoryListHost {
public:
    // history_ is built from folder_, which is declared before it and so is already set; the model
    // then gets this object as its host.
    ToolArchiveHost(ToolHost& host, SaveOptionController& panel, QString folder)
        : host_(host), panel_(panel), folder_(std::move(folder)), history_(folder_) {
        history_.setHost(this);
    }

    quint64 getCurrentSource() const override { return host_.getCurrentSource(); }
    QString dataStorePath() const override { return folder_; }
    QString getDeviceTypeDataDir() const override { return host_.getDeviceTypeDataDir(); }
    qint64 ignoreMMSButtonState() const override { return panel_.ignoreMMSButtonState(); }
    // The source argument is ignored: the description is always written for source 4, with an
    // empty first argument.
    void writeDeviceDescription(quint64) override { history_.writeaDeviceInfo({}, kAndroidMessages); }
    historyModeliTunesProtocol* backupModel() const override { return nullptr; }
    iTunesBackupInfoPtr selectedBackup() const override { return nullptr; }

    bool dontClick() const override { return host_.dontClick(); }
    // The same relative and absolute split as ReaderHost's: a bare "device/", or that suffix after
    // the slash-ended folder.
    QString getDeviceTypeDataDir(bool relative) const override {
        return relative ? QStringLiteral("device/") : host_.getDeviceTypeDataDir();
    }
    // Unlike ignoreMMSButtonState, which passes the raw state on, this counts only state 1 as
    // ticked.
    bool ignoreMMSChecked() const override { return panel_.ignoreMMSButtonState() == 1; }
    void deleteHistoryByFilePath(const QString&) override {}

private:
    ToolHost& host_;
    SaveOptionController& panel_;
    QString folder_;
    historyModelMorvax history_;
};

// The panel's text fields and buttons, by their names.
QList<QPair<const char*, QWidget*>> namedTexts(const saveOptionView& v) {
    // The order of this list is the order of the lines in each step's printout.
    return {{"TextIgnoreMMS", v.TextIgnoreMMS()},
            {"textPDFFontSize", v.textPDFFontSize()},
            {"textPDFFontSize1", v.textPDFFontSize1()},
            {"textPDFFontSize2", v.textPDFFontSize2()},
            {"textPDFFontSize3", v.textPDFFontSize3()},
            {"textPDFFontSize4", v.textPDFFontSize4()},
            {"TextMorvaxLogo", v.TextMorvaxLogo()},
            {"textSaveToFile", v.textSaveToFile()},
            {"Step2NoteNormal", v.Step2NoteNormal()},
            {"Step2NoteDeleted", v.Step2NoteDeleted()},
            {"Step2LoadTextNormal", v.Step2LoadTextNormal()},
            {"Step2LoadTextDeleted", v.Step2LoadTextDeleted()},
            {"Step2ActionDeleted", v.Step2ActionDeleted()},
            {"ButtonStep2ContactNormalSelectAll", v.ButtonStep2ContactNormalSelectAll()},
            {"ButtonStep2ContactDeleteSelectAll", v.ButtonStep2ContactDeleteSelectAll()},
            {"Step2Text", v.Step2Text()},
            {"Step3DaysSelectAll", v.Step3DaysSelectAll()},
            {"Step3MessagesSelectAll", v.Step3MessagesSelectAll()},
            {"Step3Text3", v.Step3Text3()},
            {"Step3Text1", v.Step3Text1()},
            {"Step3Text2", v.Step3Text2()},
            {"LoadText", v.LoadText()},
            {"NextButton", v.NextButton()}};
}

// Labels and buttons give their text; any other widget gives an empty string, which printStep
// skips.
QString textOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
}

// The message-source rows are printed only from step 2 on, and only while the box is visible. Each
// named widget is printed only when it is visible to the view and its text is not empty. The
// stream is flushed before the optional PNG is grabbed and saved.
void printStep(QTextStream& out, int step, saveOptionView& view, const QString& pngFolder) {
    out << "== step " << step << "\n";
    ButtonMatrix* sources = view.RadioBoxMessageSource();
    if (sources->isVisibleTo(&view) && step > 1)
        for (int row = 0; row < sources->numberOfRows(); ++row)
            out << "RadioBoxMessageSource: " << sources->cellAtRow(row)->text()
                << (sources->cellAtRow(row)->isChecked() ? " (on)" : "") << "\n";
    for (const auto& [name, widget] : namedTexts(view)) {
        if (!widget->isVisibleTo(&view)) continue;
        const QString text = textOf(widget);
        if (!text.isEmpty()) out << name << ": " << text << "\n";
    }
    out.flush();
    if (!pngFolder.isEmpty())
        view.grab().save(QDir(pngFolder).filePath(QStringLiteral("step-%1.png").arg(step)));
}

// Runs the event loop in slices of up to 20 ms until the panel is no longer busy or 120 s have
// passed; the do-while runs at least one slice even when the panel is not busy yet. A last full
// processEvents handles what the final slice left, and the result is false only if the panel is
// still busy.
bool settle(const SaveOptionController& panel) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (panel.isBusy() && timer.elapsed() < 120000);
    QCoreApplication::processEvents();
    return !panel.isBusy();
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: pavrondel_save <data folder> --type archive|text|pdf|attachments|print [--open KEY] [--png "
        "DIR] [--out PATH]\n"
        "                      [--ignore-mms] [--split none|year|month] [--logo] [--font-size 0-3]\n"
        "  reads amessage.db and acontact.db of the folder (only reads them), opens the save panel "
        "offscreen\n"
        "  as for an Android phone, presses Next step by step and prints what each step shows, up to the\n"
        "  writer Next would start; --open KEY: that conversation is on screen; --png DIR: step-N.png "
        "files\n"
        "  --out PATH: the writer runs into PATH (text and PDF files, attachment folders, the archive file,\n"
        "  a printout as PATH/print-N.pdf) and prints \"saved: <path>\" lines; exit 0 only if something was\n"
        "  saved and no alert showed\n"
        "  --ignore-mms: the panel's box that leaves attachments out is ticked\n"
        "  --split, --logo, --font-size: the PDF and print options of step 1 (font size 2 is normal)\n"
        "usage: pavrondel_save --unpack ARCHIVE --out FOLDER\n"
        "  opens the archive into FOLDER as the data folder; prints \"unpacked\" (exit 0) or \"failed\"\n",
        {{"--type", true},
         {"--open", true},
         {"--png", true},
         {"--out", true},
         {"--split", true},
         {"--logo", false},
         {"--font-size", true},
         {"--ignore-mms", false},
         {"--unpack", true}});
    // A negative result means the run goes on; any other result is the exit code.
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    // The platform is set to offscreen unless the caller chose one, so the panel needs no display;
    // this has to happen before the QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(AppFont::font(13));

    QString folder, type, openKey, pngFolder, outPath, unpackPath, split = QStringLiteral("none"),
                                                                   fontSize = QStringLiteral("2");
    bool logo = false;
    bool ignoreMMS = false;
    // An option takes its value as "--opt=value" or as the next argument, and a missing value
    // reads as empty. Any other argument is taken as the folder, and the last one wins.
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // When the value is the next argument, i moves past it, so "--type pdf" uses up both
        // arguments; "--type=pdf" yields "pdf" through mid(7).
        auto value = [&](const QString& option) -> QString {
            if (a.startsWith(option + QLatin1Char('='))) return a.mid(option.size() + 1);
            return i + 1 < args.size() ? args[++i] : QString();
        };
        if (a == QLatin1String("--type") || a.startsWith(QLatin1String("--type=")))
            type = value("--type");
        else if (a == QLatin1String("--open") || a.startsWith(QLatin1String("--open=")))
            openKey = value("--open");
        else if (a == QLatin1String("--png") || a.startsWith(QLatin1String("--png=")))
            pngFolder = value("--png");
        else if (a == QLatin1String("--out") || a.startsWith(QLatin1String("--out=")))
            outPath = value("--out");
        else if (a == QLatin1String("--split") || a.startsWith(QLatin1String("--split=")))
            split = value("--split");
        else if (a == QLatin1String("--font-size") || a.startsWith(QLatin1String("--font-size=")))
            fontSize = value("--font-size");
        else if (a == QLatin1String("--logo"))
            logo = true;
        else if (a == QLatin1String("--unpack") || a.startsWith(QLatin1String("--unpack=")))
            unpackPath = value("--unpack");
        else if (a == QLatin1String("--ignore-mms"))
            ignoreMMS = true;
        else
            folder = a;
    }
    // --unpack runs on its own: it needs --out and no data folder, and it never opens the panel.
    if (!unpackPath.isEmpty()) {
        if (outPath.isEmpty() || !folder.isEmpty()) {
            std::fputs(commandLine.usage().c_str(), stderr);
            return 2;
        }
        // The archive is opened into an absolute folder ending in a slash, which mkpath makes
        // first. The preset error is what gets printed when the archive is not a regular file or
        // the folder cannot be made, because decompressPKRV never runs in those cases.
        const QString dataFolder = QDir(outPath).absolutePath() + QLatin1Char('/');
        QString error = QStringLiteral("The archive does not exist or is not a regular file.");
        const bool unpacked = QFileInfo(unpackPath).isFile() && QDir().mkpath(dataFolder) &&
                              PkrvArchiveReader::decompressPKRV(unpackPath, dataFolder, 1, 100, &error);
        if (!unpacked) std::fprintf(stderr, "%s: %s\n", qPrintable(unpackPath), qPrintable(error));
        std::puts(unpacked ? "unpacked" : "failed");
        return unpacked ? 0 : 1;
    }
    // The position of --type in this list is the output type: archive 0, text 1, pdf 2,
    // attachments 3, print 4. An unknown type gives -1 and the usage.
    static const QStringList types = {"archive", "text", "pdf", "attachments", "print"};
    const qint64 outputType = types.indexOf(type);
    static const QStringList splits = {"none", "year", "month"};
    bool sizeOk = false;
    const int fontPosition = fontSize.toInt(&sizeOk);
    // The font size must read as a whole number from 0 to 3, e.g. "4" or "big" gives the usage and
    // exit 2.
    if (folder.isEmpty() || outputType < 0 || !splits.contains(split) || !sizeOk || fontPosition < 0 ||
        fontPosition > 3) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    // Made absolute and slash-ended, so the database and device paths below are built by appending
    // names.
    folder = QDir(folder).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    if (!pngFolder.isEmpty() && !QDir().mkpath(pngFolder)) {
        std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(pngFolder));
        return 1;
    }

    // Ownership is shared; readerHost only refers to the reader and is declared after it, so
    // readerHost is destroyed first.
    auto reader = std::make_shared<AndroidMessageManager>();
    ReaderHost readerHost(folder, *reader);
    ToolHost host(folder, reader);
    // The controller and the current provider are set before readSMSDB, so they are in place while
    // the reader reads.
    reader->setController(&readerHost);
    MessageRecordListProvider::setCurrent(&readerHost);
    reader->clear();
    reader->setFMessageDBPath(folder + QStringLiteral("amessage.db"));
    reader->setFAddressBookDBPath(folder + QStringLiteral("acontact.db"));
    reader->readSMSDB(2, 100, 1);
    reader->setDataLoadedNormalMessage(true);
    // The key must name a conversation in the sorted index list of type 0. Its position there
    // becomes the row the panel is told is selected, and if the key appears more than once the
    // last match wins.
    if (!openKey.isEmpty()) {
        const MessageManager::IndexSortList* sorted = reader->GetMessageIndexListSort(0);
        qint64 row = -1;
        for (size_t i = 0; sorted && i < sorted->size(); ++i)
            if ((*sorted)[i].MessageIndexRecordKey == openKey) row = qint64(i);
        if (row < 0) {
            std::fprintf(stderr, "no conversation %s in the folder\n", qPrintable(openKey));
            return 1;
        }
        host.open(openKey, row);
    }

    QTextStream out(stdout);
    saveOptionView view;
    view.move(0, 0);
    SaveOptionController panel(&view, &host);
    // Without --out, the panel dispatches to this recorder, which prints the writer call instead
    // of running it; with --out, the recorder is also the fallback for the writers.
    saveDispatchRecorder dispatch;
    bool started = false;
    dispatch.setListener([&](const QString& call) {
        out << "start: " << call << "\n";
        started = true;
    });
    // out_ is absolute when --out is given and empty otherwise.
    ToolDispatchHost dispatchHost(host, panel, reader,
                                  outPath.isEmpty() ? QString() : QDir(outPath).absolutePath(), out);
    saveDispatcher writers(dispatchHost);
    writers.setFallback(&dispatch);
    ToolLoaders loaders(reader);
    ToolArchiveHost archiveHost(host, panel, folder);
    // Only attachments and the archive get writers set here; the fallback covers the rest.
    writers.setWriter(saveDispatcher::kAttachments,
                      AttachmentCopier::dispatchWriter(writers, dispatchHost, loaders));
    writers.setWriter(saveDispatcher::kArchive, ArchiveFileWriter::dispatchWriter(writers, archiveHost));
    bool finished = false;
    QStringList saved;
    // saveFinished keeps the file list it carries. printFinished carries only a number, so its
    // handler instead collects the printouts that exist on disk and prints them itself.
    QObject::connect(&writers, &saveDispatcher::saveFinished, [&](const QStringList& files, bool) {
        finished = true;
        saved = files;
    });
    QObject::connect(&writers, &saveDispatcher::printFinished, [&](qint64) {
        finished = true;
        for (const QString& path : dispatchHost.printouts)
            if (QFileInfo::exists(path)) saved << path;
        for (const QString& path : saved) out << "saved: " << path << "\n";
    });
    panel.setDispatch(outPath.isEmpty() ? static_cast<saveDispatchProtocol*>(&dispatch) : &writers);
    view.show();

    // Print opens step 1 in its print form. Archive selects no file type; every other type selects
    // the row of its --type index in the file-type box (e.g. pdf selects row 2), and the click
    // handler then runs as it would for a user's click.
    const bool print = outputType == SaveOptionController::kPrint;
    panel.openAtStep1(print);
    if (!print && outputType != SaveOptionController::kArchive) {
        view.RadioBoxFiletype()->selectCellAtRow(int(outputType));
        panel.RadioBoxFileTypeClick();
    }
    // Step 1's options are set straight on the widgets: the split row from --split's position, the
    // logo box, and the font slider. The ignore-attachments box is only ever ticked here, never
    // cleared.
    view.RadioBoxSaveToFile()->selectCellAtRow(int(splits.indexOf(split)));
    view.ButtonMorvaxLogo()->setChecked(logo);
    view.sliderPDFFintSize()->setValue(fontPosition);
    if (ignoreMMS) view.ButtonIgnoreMMS()->setChecked(true);
    // At most three Next presses. The loop ends early once the recorder has printed a start line
    // or the dispatch has taken the lock. Each step must settle and show an enabled Next, or the
    // run ends with exit code 1.
    for (int step = 1; step <= 3 && !started && !dispatchHost.writerStarted; ++step) {
        if (!settle(panel)) {
            std::fprintf(stderr, "step %d did not end\n", step);
            return 1;
        }
        printStep(out, step, view, pngFolder);
        if (!view.NextButton()->isEnabled()) {
            out << "Next is disabled\n";
            return 1;
        }
        panel.NextButtonClick();
    }
    // Only a writer that took the lock is waited for, in 20 ms slices for up to 600 s, until
    // saveFinished or printFinished sets finished.
    if (dispatchHost.writerStarted) {
        QElapsedTimer timer;
        timer.start();
        while (!finished && timer.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    out.flush();
    // Cleared before readerHost is destroyed at return, so the current provider never points at a
    // destroyed host.
    MessageRecordListProvider::setCurrent(nullptr);
    // With --out and a finished writer, success needs at least one saved file and no alert; in
    // every other case, success means only that the recorder printed a start line.
    if (!outPath.isEmpty() && finished) return !saved.isEmpty() && !dispatchHost.alertShown ? 0 : 1;
    return started ? 0 : 1;
}
