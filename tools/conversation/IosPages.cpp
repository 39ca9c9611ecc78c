// Renders the iOS Messages conversations of a folder into PNG pages offscreen, through the
// same reader, pager, builder, cells and paint path as the window, and prints one line per
// row for a person or a script to check:
//
//   pavrondel_ios_pages <folder> --out DIR [--theme 1|2] [--ios-version N] [--sender 0|1|2]
//                       [--date 0|1|2] [--width W] [--page-height H] [--print] [--resolution DPI]
//                       [--product-version V] [--default-theme T]
//   pavrondel_ios_pages --product-version V --default-theme T
//
// Before reading, the source's settings are applied as for an own archive whose description
// has "ProductVersion" V (none when empty) with the stored iOS theme choice T, and a line
// "settings", theme, version, grouping is printed; without a folder that is all. --theme and
// --ios-version then override the look and version the settings chose.
//
// The folder holds "sms.db" (and "AddressBook.sqlitedb", "AddressBookImages.sqlitedb" when
// present) and is the working folder of an own archive: attachments are looked for below it
// and previews are written next to them. Conversations are laid out newest first; the pages
// of conversation c are DIR/ios-<c>-<p>.png.
#include "cells/SSMessageCellInfo.h"
#include "cells/SSMessageCellSMS.h"
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "iosmessages/SMSMessageManager.h"
#include "conversation/conversationPagers.h"
#include "conversation/messagePanelBuilderProtocol.h"
#include "model/MessageCodes.h"
#include "model/MessageRecordListProvider.h"
#include "model/commonController.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>

namespace {

// Printed on stdout for --help and on stderr when the options are refused; the defaults it names
// are those of Options.
const char* const kUsage =
    "usage: pavrondel_ios_pages <folder> --out DIR [--theme 1|2] [--ios-version N] [--sender 0|1|2]\n"
    "                           [--date 0|1|2] [--width W] [--page-height H] [--print] [--resolution DPI]\n"
    "  Lays out every iOS Messages conversation of the folder's sms.db, newest first, writes\n"
    "  DIR/ios-<conversation>-<page>.png and prints one tab-separated line per row:\n"
    "  row, conversation, row number, page, top in page, height, kind (date, notice, bubble),\n"
    "  bubble x, y, width, height, tail, message type, text.\n"
    "  Defaults: theme 2, iOS version 16, sender 2, date 2, width 800, page height 4000, 72 dpi.\n"
    "       pavrondel_ios_pages [<folder> --out DIR ...] --product-version V --default-theme T\n"
    "  Applies the iOS Messages settings first, as for an archive whose description has\n"
    "  ProductVersion V (none when empty) and a stored theme choice T (0, 1, 2), and prints\n"
    "  settings, theme, version, grouping (tab-separated).\n";

// Gives the builder only the page width: the rectangle is at the origin and has zero height.
class PageView : public SSMessageControlView {
public:
    explicit PageView(double width) : width_(width) {}
    QRectF bounds() const override { return {0, 0, width_, 0}; }

private:
    double width_;
};

// What the reader asks of its controller: the working folder and the search table.
class ToolController : public ReaderControllerInterface, public MessageRecordListProvider {
public:
    // Keeps a reference to the reader; in main the reader lives to the end of main and this object
    // is declared after it, so it is destroyed first.
    ToolController(QString folder, SMSMessageManager& reader) : folder_(std::move(folder)), reader_(reader) {}
    QString getDeviceTypeDataDir(bool relativeOnly) override {
        // With relativeOnly it answers the folder's last name and a slash, so "/home/x/phone/"
        // gives "phone/"; otherwise the full folder as given, which main passes absolute and
        // ending in "/".
        return relativeOnly ? QDir(folder_).dirName() + QLatin1Char('/') : folder_;
    }
    // The search table belongs to this object and is never filled here; its address stays valid
    // while the object lives.
    TSearchResultDictionary* SearchResultDictionary() override { return &results_; }
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        // Only iOS Messages gets a record list, read from the reader for the type asked; every
        // other source gets nullptr.
        return source == MessageSourceCode::iOSMessages ? &reader_.GetMessageRecordList(dbTypeMain) : nullptr;
    }

private:
    QString folder_;
    SMSMessageManager& reader_;
    TSearchResultDictionary results_;
};

// The pager's builder: the iOS builder of the controller, on the page's view.
class ToolBuilder : public messagePanelBuilderProtocol {
public:
    // Holds the controller and view by reference and pointer; both are locals of main declared
    // before the builder, so they outlive it.
    ToolBuilder(SSMessageViewController& controller, const SSMessageControlView* view)
        : controller_(controller), view_(view) {}
    // Clearing the pager's builder empties the controller's rows, the rows the layout is rebuilt
    // from after each walk.
    void clear() override { controller_.clear(); }
    // There is nothing to reload offscreen; main reads the rows from the controller once the walk
    // returns.
    void reloadData() override {}
    bool GenerateMessagePaneliOSSMS(const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
                                    const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 target,
                                    quint64 min, quint64 max) override {
        // The protocol's call carries no view, so the page view kept at construction is passed in;
        // min and max go through unchanged.
        return controller_.GenerateMessagePaneliOSSMS(index, pre, cur, next, target, view_, min, max);
    }
    bool GenerateMessagePanelAndroidSMS(const TMessageIndexRecord&, const TMessageRecordPtr&,
                                        const TMessageRecordPtr&, TMessageRecordPtr& next, quint64, quint64,
                                        quint64) override {
        // main only walks iOS Messages conversations; this and the other sources' builders answer
        // an empty next record and false.
        next.reset();
        return false;
    }
    bool GenerateMessagePanelMessenger(const TMessageIndexRecord&, const TMessageRecordPtr&,
                                       const TMessageRecordPtr&, TMessageRecordPtr& next, quint64, quint64,
                                       quint64) override {
        next.reset();
        return false;
    }
    bool GenerateMessagePaneliOSWhatsAppWABusiness(quint64, const TMessageIndexRecord&,
                                                   const TMessageRecordPtr&, const TMessageRecordPtr&,
                                                   TMessageRecordPtr& next, quint64, QString&, quint64,
                                                   quint64) override {
        next.reset();
        return false;
    }
    bool GenerateMessagePanelAndroidWhatsAppWABusiness(quint64, const TMessageIndexRecord&,
                                                       const TMessageRecordPtr&, const TMessageRecordPtr&,
                                                       TMessageRecordPtr& next, quint64, QString&, quint64,
                                                       quint64) override {
        next.reset();
        return false;
    }

private:
    SSMessageViewController& controller_;
    const SSMessageControlView* view_;
};

// Tabs, carriage returns and line feeds become spaces, so a text like "hi\nthere" stays one field,
// "hi there", of one tab-separated row line; other control characters are kept.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The text of an information row: its notice, or its day and time.
QString infoText(const SSMessageCellInfo& info, bool& isDate) {
    // isDate is reset first, so the notice path below answers false.
    isDate = false;
    // An attributed string, when present, is the notice and wins over any cells.
    if (info.AttributedStringInfo()) return info.AttributedStringInfo()->text;
    QStringList parts;
    // Cells are looked up by text keys, row "1" and columns "1", "2" and so on; a missing row
    // gives an empty one and so no parts.
    const auto row = info.cells().value(QStringLiteral("1"));
    // The columns run from 1 to the row's size; a column number without a cell is skipped.
    for (int column = 1; column <= row.size(); ++column)
        if (const auto cell = row.value(QString::number(column)))
            parts.append(cell->AttributedString().text.trimmed());
    // Only a row with at least one cell counts as a date: cells "Mon" and " 10:00 " give "Mon
    // 10:00".
    isDate = !parts.isEmpty();
    return parts.join(QLatin1Char(' '));
}

// The defaults here are the ones the usage text names.
struct Options {
    QString folder;
    QString out;
    QString theme = QStringLiteral("2");
    qint64 iosVersion = 16;
    int sender = 2;
    int date = 2;
    double width = 800;
    double pageHeight = 4000;
    bool print = false;
    double dpi = 72;
    // themeSet and versionSet record whether --theme and --ios-version were given, so that in
    // settings mode only given values replace the settings' choice.
    bool themeSet = false;
    bool versionSet = false;
    bool settingsOnly = false;  // --product-version or --default-theme given
    QString productVersion;
    // "0" is the stored theme choice used when --default-theme is not given.
    QString defaultTheme = QStringLiteral("0");
};

// 0 parsed, 1 help shown, 2 refused.
int parseOptions(const QStringList& args, Options& options) {
    // Reads the next argument as a number only when there is one; i is moved past it even when it
    // is not a number, and the caller then refuses the option.
    auto number = [&](qsizetype& i, double& value) {
        if (i + 1 >= args.size()) return false;
        bool ok = false;
        value = args.at(++i).toDouble(&ok);
        return ok;
    };
    // Starts at 1 to skip the program's own name.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        double value = 0;
        // Help ends the parsing at once, but only if no argument before it was refused.
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) return 1;
        if (arg == QStringLiteral("--print")) {
            options.print = true;
        } else if (arg == QStringLiteral("--out") && i + 1 < args.size()) {
            options.out = args.at(++i);
        } else if (arg == QStringLiteral("--theme") && i + 1 < args.size()) {
            options.theme = args.at(++i);
            options.themeSet = true;
            // Only "1" and "2" are accepted as themes.
            if (options.theme != QStringLiteral("1") && options.theme != QStringLiteral("2")) return 2;
        } else if (arg == QStringLiteral("--ios-version") && number(i, value)) {
            // The cast drops the fraction, so "16.7" becomes 16.
            options.iosVersion = qint64(value);
            options.versionSet = true;
        } else if (arg == QStringLiteral("--product-version") && i + 1 < args.size()) {
            options.productVersion = args.at(++i);
            // Either settings option switches to settings mode; an empty --product-version leaves
            // the archive without a ProductVersion.
            options.settingsOnly = true;
        } else if (arg == QStringLiteral("--default-theme") && i + 1 < args.size()) {
            options.defaultTheme = args.at(++i);
            options.settingsOnly = true;
        } else if (arg == QStringLiteral("--sender") && number(i, value) && value >= 0 && value <= 2) {
            options.sender = int(value);
        } else if (arg == QStringLiteral("--date") && number(i, value) && value >= 0 && value <= 2) {
            options.date = int(value);
        } else if (arg == QStringLiteral("--width") && number(i, value) && value >= 100) {
            options.width = value;
        } else if (arg == QStringLiteral("--page-height") && number(i, value) && value >= 100) {
            options.pageHeight = value;
        } else if (arg == QStringLiteral("--resolution") && number(i, value) && value >= 72 && value <= 600) {
            options.dpi = value;
        } else if (arg.startsWith(QLatin1Char('-')) || !options.folder.isEmpty()) {
            return 2;
        } else {
            options.folder = arg;
        }
    }
    // A settings-only run may have neither folder nor --out.
    if (options.folder.isEmpty() && options.out.isEmpty() && options.settingsOnly) return 0;
    // Otherwise both are needed: a folder without --out is refused, and so is --out without a
    // folder even in settings mode.
    return options.folder.isEmpty() || options.out.isEmpty() ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is only chosen when the caller set none, and before QGuiApplication
    // reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Options options;
    // app.arguments() has the program name at index 0, which parseOptions skips.
    const int parsed = parseOptions(app.arguments(), options);
    if (parsed == 1) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A refusal exits with 2, distinct from the 1 of a read or write failure.
    if (parsed == 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The source's settings, as the reading task applies them before it reads.
    commonController& settings = commonController::sharedInstance();
    ReaderViewHost host;
    host.setCurrentSource(8);
    host.setCurrentMessageSourceDisplay(MessageSourceCode::iOSMessages);
    host.setPrinting(options.print);
    // Without the settings options the archive stands for a phone of the --ios-version given.
    const QString productVersion =
        options.settingsOnly ? options.productVersion : QString::number(options.iosVersion);
    // An empty version sets no device information at all.
    if (!productVersion.isEmpty())
        host.setArchiveDeviceInfo({{QStringLiteral("ProductVersion"), productVersion}});
    // The stored theme choice is set before the controller is made and before the settings are
    // applied.
    settings.setVar(QStringLiteral("CONST_DEFAULTTHEME_IOSSMS"), options.defaultTheme);
    SSMessageViewController controller(&host);
    // The theme, version and grouping printed next are read back from the shared settings after
    // this call.
    controller.ApplySettings_iOSSMS();
    if (options.settingsOnly)
        std::printf(
            "settings\t%s\t%lld\t%s\n",
            qPrintable(settings.getVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS")).toString()),
            static_cast<long long>(settings.getVar(QStringLiteral("CONST_CURRENTIOSVERSION")).toLongLong()),
            qPrintable(settings.getVar(QStringLiteral("CONST_CURRENTTHREADUNDER")).toString()));
    // A run without a folder ends here with 0, after the settings line.
    if (options.folder.isEmpty()) return 0;
    // The look and version given on the command line win over the settings' choice.
    if (options.themeSet || !options.settingsOnly)
        settings.setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), options.theme);
    if (options.versionSet || !options.settingsOnly)
        settings.setVar(QStringLiteral("CONST_CURRENTIOSVERSION"), options.iosVersion);
    // The theme is refreshed after the settings may have changed.
    controller.updateiOSSMSTheme();

    QString folder = QDir(options.folder).absolutePath();
    // The folder ends in "/" so file names can be appended directly and the reader's controller
    // answers it in that form.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // Without sms.db the run stops with 1 before any output folder is made.
    if (!QFileInfo(folder + QStringLiteral("sms.db")).isFile()) {
        std::fprintf(stderr, "no sms.db in %s\n", qPrintable(folder));
        return 1;
    }
    QDir().mkpath(options.out);

    commonController& common = commonController::sharedInstance();
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), options.sender);
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), options.date);
    common.setVar(QStringLiteral("CURRENT_RESOLUTION"),
                  options.dpi == 72 ? QString() : QStringLiteral("{%1, %1}").arg(options.dpi));

    auto reader = std::make_shared<SMSMessageManager>();
    // The same object serves as the reader's controller and as the current record list provider;
    // it is a local of main, so it stays valid until main returns.
    ToolController readerController(folder, *reader);
    reader->setController(&readerController);
    MessageRecordListProvider::setCurrent(&readerController);
    // The reader is cleared before its settings and database paths are set.
    reader->clear();
    reader->readSettingsiDevice();
    reader->setFMessageDBPath(folder + QStringLiteral("sms.db"));
    reader->setFAddressBookDBPath(folder + QStringLiteral("AddressBook.sqlitedb"));
    reader->setFAddressBookImagesDBPath(folder + QStringLiteral("AddressBookImages.sqlitedb"));
    // Each address book is read only when its file exists; a folder with sms.db alone is enough.
    if (QFileInfo::exists(reader->FAddressBookDBPath())) reader->readAddressBook(1, 10, 1);
    if (QFileInfo::exists(reader->FAddressBookImagesDBPath())) reader->readAddressBookImages(1, 10, 1);
    reader->setMessageReadModeVersion(0);
    // A failed read stops the run with 1 and no pages.
    if (!reader->readSMSDB_mrmv1(2, 90, 1)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(reader->FMessageDBPath()));
        return 1;
    }
    reader->setDataLoadedNormalMessage(true);

    // The host gets the reader and the folder where attachments are looked up and previews are
    // written.
    host.setReader(MessageSourceCode::iOSMessages, reader);
    host.setWorkingFolder(folder);
    PageView view(options.width);
    ToolBuilder builder(controller, &view);
    // The pagers reach conversations and records through these two lookups, which answer null for
    // any source but iOS Messages, and build rows through the tool's builder.
    conversationPagers pagers(
        [&](quint64 source, quint64 dbType) -> TMessageIndexRecordDictionary* {
            return source == MessageSourceCode::iOSMessages ? &reader->GetMessageIndexList(dbType) : nullptr;
        },
        [&](quint64 source, quint64 dbType) -> TMessageRecordDictionary* {
            return source == MessageSourceCode::iOSMessages ? &reader->GetMessageRecordList(dbType) : nullptr;
        },
        &builder);

    const quint64 paintTarget = options.print ? 1 : 0;
    // 72 dpi gives a scale of 1; 144 gives 2.
    const double scale = options.dpi / 72;
    // When no sorted list exists an empty one is walked, so nothing is written and the exit code
    // is 0.
    const auto* sorted = reader->GetMessageIndexListSort(0);
    int conversationNumber = 0;
    int failed = 0;
    for (const MessageManager::IndexSortEntry& entry : sorted ? *sorted : MessageManager::IndexSortList{}) {
        // Conversations are numbered from 1 in sorted order, giving ios-1-1.png for the first page
        // of the first.
        ++conversationNumber;
        conversationPagers::Walk walk;
        // A fresh walk state is used for every conversation.
        pagers.displayOrSaveMessage_iOS_SMS(entry.MessageIndexRecordKey, 0, paintTarget, 0, walk, 0);
        SSMessageRowLayout layout;
        // The layout is rebuilt from the rows the walk just left in the controller.
        layout.rebuild(controller);
        int pageNumber = 0;
        for (const auto& [first, last] : layout.pages(options.pageHeight)) {
            ++pageNumber;
            QImage image(QSize(int(options.width * scale), int(options.pageHeight * scale)),
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(scale, scale);
            layout.paintRows(painter, controller, first, last, options.width, -layout.rowTop(first));
            painter.end();
            const QString path =
                QDir(options.out)
                    .filePath(QStringLiteral("ios-%1-%2.png").arg(conversationNumber).arg(pageNumber));
            // A page that cannot be saved still gets its row lines, and the run goes on; the exit
            // code becomes 1.
            if (!image.save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                failed = 1;
            }
            // last is inclusive, so every row of the page is listed.
            for (qint64 row = first; row <= last; ++row) {
                const SSMessageCellPtr cell = controller.cellAtRow(row);
                // Tops are relative to the page, so the page's first row has top 0.
                const double top = layout.rowTop(row) - layout.rowTop(first);
                const double height = layout.rowHeight(row);
                // These defaults are printed for a cell that is neither kind, and a bubble whose
                // record is missing keeps zeros and empty text.
                QString kind = QStringLiteral("notice");
                QRectF bubble;
                int tail = 0;
                quint64 type = 0;
                QString text;
                // A null cell fails both casts and is listed as a notice.
                if (const auto* sms = dynamic_cast<const SSMessageCellSMS*>(cell.get())) {
                    kind = QStringLiteral("bubble");
                    const TMessageRecordPtr record =
                        reader->GetMessageRecordList(0).value(sms->MessageRecordKey());
                    if (record) {
                        // The frame starts at the row's page-relative top, so the bubble's y is in
                        // page coordinates.
                        bubble = sms->bubbleRectInFrame(*record, QRectF(0, top, options.width, height));
                        type = record->MessageType();
                        text = record->MSG();
                    }
                    // The tail is read from the cell even when its record is missing.
                    tail = sms->withTail() ? 1 : 0;
                } else if (const auto* info = dynamic_cast<const SSMessageCellInfo*>(cell.get())) {
                    bool isDate = false;
                    text = infoText(*info, isDate);
                    // An information row with an attributed string stays a notice; one with cells
                    // is a date.
                    if (isDate) kind = QStringLiteral("date");
                }
                // Fourteen tab-separated fields: "row", conversation, row, page, top, height,
                // kind, bubble x, y, width, height, tail, message type and the text in UTF-8, kept
                // on one line by oneLine.
                std::printf("row\t%d\t%lld\t%d\t%g\t%g\t%s\t%g\t%g\t%g\t%g\t%d\t%llu\t%s\n",
                            conversationNumber, static_cast<long long>(row), pageNumber, top, height,
                            qPrintable(kind), bubble.x(), bubble.y(), bubble.width(), bubble.height(), tail,
                            static_cast<unsigned long long>(type), oneLine(text).toUtf8().constData());
            }
        }
    }
    // 1 when any page could not be saved, otherwise 0.
    return failed;
}
