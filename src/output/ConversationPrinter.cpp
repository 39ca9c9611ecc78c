#include "output/ConversationPrinter.h"

#include "conversation/SSMessagePageLoop.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "conversation/widgets/SSMessagePrintDialog.h"
#include "model/commonController.h"
#include "output/SavedFilePlacement.h"
#include "platform/Dispatch.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>

ConversationPrinter::ConversationPrinter(SSMessageViewController& controller,
                                         PdfConversationWriter::Pager pager, SSMessagePrintDialog& dialog)
    : controller_(controller), pager_(std::move(pager)), dialog_(dialog) {}

QSize ConversationPrinter::resolutionOf(const QPrinter& printer) {
    // Without a printer Qt answers the PDF engine's 72 dpi, which is no printer's resolution.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty()) return {300, 300};
    const QList<int> resolutions = printer.supportedResolutions();
    if (resolutions.isEmpty() || resolutions.last() <= 0) return {300, 300};
    return {resolutions.last(), resolutions.last()};
}

ConversationPrinter::Result ConversationPrinter::print(const QList<TMessageIndexRecordPtr>& conversations,
                                                       bool logo, QWidget* parent) {
    Result result;
    commonController& settings = commonController::sharedInstance();
    const Dispatch::WorkCut ownWatch;
    const Cut cut = cut_ ? cut_ : Cut([&ownWatch] { return ownWatch.cut(); });
    const auto endCut = [&result] {
        result.stopped = true;
        result.cut = true;
    };
    qint64 jobIndex = 0;
    for (const TMessageIndexRecordPtr& conversation : conversations) {
        if (!conversation) continue;
        if (cut()) {
            endCut();
            break;
        }
        // The header shows the stored name; the job is named like the saved files.
        settings.setVar(QStringLiteral("CURRENT_PRINT_NAME"), conversation->DisplayName());
        QPrinter printer(QPrinter::HighResolution);
        const QSize resolution = resolutionOf(printer);
        printer.setResolution(resolution.width());
        printer.setPageLayout(QPageLayout(PdfConversationWriter::defaultPaper(), QPageLayout::Portrait,
                                          SSMessagePageLoop::pageMargins(), QPageLayout::Point));
        printer.setDocName(conversation->GetDisplayName());
        settings.setVar(QStringLiteral("CURRENT_RESOLUTION"),
                        PdfConversationWriter::resolutionText(resolution));
        if (setup_) setup_(printer, jobIndex);
        ++jobIndex;

        conversationPagers::Walk walk;
        if (pager_) pager_(conversation, walk, 0);
        // Rows the pager could not make are missing: no job is begun.
        if (cut()) {
            endCut();
            break;
        }
        // Nothing selected in this conversation: no empty job is sent.
        if (controller_.numberOfRows() == 0) continue;

        if (!dialog_.exec(printer, parent)) {
            result.stopped = true;
            if (cut()) endCut();
            break;
        }
        // A printout to a file is written beside it, under a temporary name.
        const QString target =
            printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
        QString temporary;
        if (!target.isEmpty()) {
            QFile reserved;
            const std::optional<QString> path =
                SavedFilePlacement::createTemporary(QFileInfo(target).absolutePath(), reserved);
            if (!path) {
                result.stopped = true;
                break;
            }
            reserved.close();
            temporary = *path;
            printer.setOutputFileName(temporary);
        }
        SSMessageRowLayout layout;
        layout.rebuild(controller_);
        SSMessagePageLoop::Decoration decoration;
        decoration.printName = conversation->DisplayName();
        decoration.logo = logo;
        decoration.fontSizeOffset = controller_.printFontSizeOffset();
        // The rows were laid out for the default paper; a smaller paper chosen in the panel
        // scales them down in the loop.
        const double width = PdfConversationWriter::printableWidth(PdfConversationWriter::defaultPaper());
        decoration.stop = cut;
        bool printed = SSMessagePageLoop::print(printer, controller_, layout, width, decoration).ok;
        if (!temporary.isEmpty()) {
            // The printer's output is closed once the painting ends; asked once more after it.
            printed = printed && !cut() && SavedFilePlacement::replaceWith(temporary, target);
            if (!printed) QFile::remove(temporary);
        }
        if (!printed) {
            result.stopped = true;
            if (cut()) endCut();
            break;
        }
        ++result.printed;
    }
    settings.setVar(QStringLiteral("CURRENT_RESOLUTION"), QString());
    return result;
}
