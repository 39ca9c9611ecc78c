/*
 * Writes chosen conversations to PDF by driving the pager period by period: each pager call fills
 * the controller with one period's rows, and a period with rows is painted through the bubble page
 * loop onto a QPdfWriter that writes into a temporary file in the target folder. write() runs the
 * loop over conversations and periods, the cut checks and the shared
 * "CURRENT_PRINT_NAME"/"CURRENT_RESOLUTION" settings. writeOne() takes one file from temporary to
 * placed name, rebuilding its row layout from the controller, so it must follow the pager call
 * that filled it. Progress reaches painted_ as nine tenths spread over the pages and the last
 * tenth after placement.
 */
#include "output/PdfConversationWriter.h"

#include "conversation/SSMessagePageLoop.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "model/commonController.h"
#include "output/SavedFilePlacement.h"
#include "platform/Dispatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimeZone>

namespace {

// Shared by printableWidth() and the writer's page layout, so rows laid out at that width fit the
// pages written.
const QMarginsF kMargins = SSMessagePageLoop::pageMargins();

// Only "~" alone or a "~/" prefix is expanded; "~name/x" and an inner "~" stay as they are.
QString expandHome(const QString& path) {
    if (path == QStringLiteral("~")) return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

}  // namespace

PdfConversationWriter::PdfConversationWriter(SSMessageViewController& controller, Pager pager)
    : controller_(controller), pager_(std::move(pager)) {}

// Column 1 gives 1 and 2 gives 2; 0, 3 or -1 give 0, one file per conversation.
qint64 PdfConversationWriter::splitModeOf(qint64 selectedColumn) {
    return selectedColumn == 1 || selectedColumn == 2 ? selectedColumn : 0;
}

QPageSize PdfConversationWriter::defaultPaper() {
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull() && printer.defaultPageSize().isValid()) return printer.defaultPageSize();
    return QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                : QPageSize::A4);
}

QSize PdfConversationWriter::defaultResolution() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return {300, 300};
    // A printer object is built only to ask its resolutions; the last one listed is taken.
    QPrinter printer(info, QPrinter::HighResolution);
    const QList<int> resolutions = printer.supportedResolutions();
    if (resolutions.isEmpty() || resolutions.last() <= 0) return {300, 300};
    return {resolutions.last(), resolutions.last()};
}

// With the 20-point side margins, A4's 595.3-point width leaves about 555.3 points for the rows.
double PdfConversationWriter::printableWidth(const QPageSize& paper) {
    return QPageLayout(paper, QPageLayout::Portrait, kMargins, QPageLayout::Point)
        .paintRect(QPageLayout::Point)
        .width();
}

QString PdfConversationWriter::resolutionText(QSize resolution) {
    return QStringLiteral("{%1, %2}").arg(resolution.width()).arg(resolution.height());
}

QString PdfConversationWriter::fileNameOf(const QString& displayName, qint64 splitMode, quint64 periodStart) {
    // Any mode but 1 or 2 gives the bare display name.
    if (splitMode != 1 && splitMode != 2) return displayName;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(periodStart), QTimeZone::systemTimeZone());
    // A period starting in the third month in mode 2 gives the display name plus ".yyyy.03"; the
    // start is read in the system time zone.
    return displayName + QLatin1Char('.') +
           QLocale().toString(start, splitMode == 1 ? QStringLiteral("yyyy") : QStringLiteral("yyyy.MM"));
}

PdfConversationWriter::Result PdfConversationWriter::write(const QList<TMessageIndexRecordPtr>& conversations,
                                                           const QString& chosenFolder,
                                                           const Options& options) {
    Result result;
    const QString folder = expandHome(chosenFolder);
    const qint64 splitMode = splitModeOf(options.splitMode);
    const QPageSize paper = options.paper.isValid() ? options.paper : defaultPaper();
    // An empty or invalid resolution falls back to the default printer's.
    const QSize resolution = options.resolution.isEmpty() ? defaultResolution() : options.resolution;
    commonController& settings = commonController::sharedInstance();
    const Dispatch::WorkCut ownWatch;
    // A caller's cut wins; otherwise the watch lives only as long as this call.
    const Cut cut = cut_ ? cut_ : Cut([&ownWatch] { return ownWatch.cut(); });

    for (const TMessageIndexRecordPtr& conversation : conversations) {
        if (!conversation) continue;
        if (cut()) {
            result.cut = true;
            break;
        }
        const QString displayName = conversation->GetDisplayName();
        conversationPagers::Walk walk;
        QString note;
        // A pager that makes no progress would loop for ever: a walk position seen twice ends it.
        TMessageRecordPtr lastStart;
        bool firstCall = true;
        for (;;) {
            settings.setVar(QStringLiteral("CURRENT_PRINT_NAME"), displayName);
            settings.setVar(QStringLiteral("CURRENT_RESOLUTION"), resolutionText(resolution));
            if (note_) note_(note);
            // A repeated walk position ends the conversation without calling the pager again; the
            // first round is exempt because lastStart starts empty.
            if (!firstCall && walk.CurrentMessageRecord == lastStart) break;
            lastStart = walk.CurrentMessageRecord;
            firstCall = false;
            // The bubble counter's growth over one pager call is the number of messages that call
            // passed, the weight of this period's progress.
            const quint64 passedBefore = walk.bubbleCounter;
            const bool more = pager_ ? pager_(conversation, walk, splitMode) : false;
            // Rows the pager could not make (its main-thread calls let go) are missing from
            // the period: nothing of it is written.
            if (cut()) {
                result.cut = true;
                break;
            }
            const double passed = double(walk.bubbleCounter - passedBefore);
            // Rows left in the controller mean this period has something to write.
            if (controller_.numberOfRows() > 0) {
                const QString name = fileNameOf(displayName, splitMode, walk.minUnixTime);
                QString saved;
                if (!writeOne(folder, name, displayName, paper, resolution, options.logo, passed, cut,
                              saved)) {
                    if (cut())
                        result.cut = true;
                    else
                        result.failed << name;  // its further files are not written: its walk ends here
                    break;
                }
                result.saved << saved;
                note = QFileInfo(saved).fileName();
            } else if (painted_ && passed > 0) {
                painted_(passed);  // nothing chosen in this period: nothing to write for it
            }
            // The walk ends when the pager has no more and its record was generated, or when there
            // is no current record at all.
            if (!more && walk.CurrentMessageRecordGenerated) break;
            if (!walk.CurrentMessageRecord) break;
        }
        // A cut ends the outer loop too, so no later conversation is begun.
        if (result.cut) break;
    }
    settings.setVar(QStringLiteral("CURRENT_RESOLUTION"), QString());
    return result;
}

bool PdfConversationWriter::writeOne(const QString& folder, const QString& name, const QString& title,
                                     const QPageSize& paper, QSize resolution, bool logo, double messages,
                                     const Cut& cut, QString& savedPath) {
    QFile file;
    const std::optional<QString> temporary = SavedFilePlacement::createTemporary(folder, file);
    // A folder where no temporary can be made fails the file before anything is painted.
    if (!temporary) return false;
    bool ok = false;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(QPageLayout(paper, QPageLayout::Portrait, kMargins, QPageLayout::Point));
        // A non-positive width falls back to 300 dpi.
        writer.setResolution(resolution.width() > 0 ? resolution.width() : 300);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Pavrondel"));
        SSMessageRowLayout layout;
        layout.rebuild(controller_);
        SSMessagePageLoop::Decoration decoration;
        decoration.printName = title;
        decoration.logo = logo;
        decoration.fontSizeOffset = controller_.printFontSizeOffset();
        // The pages take the file's messages but a last share, reported once the file is placed.
        const double perPage = messages * 0.9;
        if (painted_ && messages > 0)
            decoration.pagePainted = [this, perPage](size_t, size_t pages) {
                painted_(perPage / double(std::max<size_t>(1, pages)));
            };
        // Bubbles drawn after a cut may be empty: the run stops at the next page.
        decoration.stop = cut;
        ok = SSMessagePageLoop::print(writer, controller_, layout, printableWidth(paper), decoration).ok;
    }
    // A full disk shows only here: the writer does not report short writes.
    ok = ok && file.flush() && file.error() == QFileDevice::NoError && file.size() > 0;
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
    // Asked once more after the last page was drawn: a file never takes its name unsure.
    if (!ok || cut()) {
        QFile::remove(*temporary);
        return false;
    }
    const std::optional<QString> placed =
        SavedFilePlacement::placeNoReplace(*temporary, folder, name, QStringLiteral(".pdf"));
    if (!placed) return false;
    // The placed path may differ from the name asked, and is what the caller records in saved.
    savedPath = *placed;
    if (painted_ && messages > 0) painted_(messages - messages * 0.9);
    return true;
}
