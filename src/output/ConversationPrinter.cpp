#include "output/ConversationPrinter.h"

#include "conversation/SSMessagePageLoop.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "conversation/widgets/SSMessagePrintDialog.h"
#include "model/commonController.h"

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
    qint64 jobIndex = 0;
    for (const TMessageIndexRecordPtr& conversation : conversations) {
        if (!conversation) continue;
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
        // Nothing selected in this conversation: no empty job is sent.
        if (controller_.numberOfRows() == 0) continue;

        if (!dialog_.exec(printer, parent)) {
            result.stopped = true;
            break;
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
        if (!SSMessagePageLoop::print(printer, controller_, layout, width, decoration).ok) {
            result.stopped = true;
            break;
        }
        ++result.printed;
    }
    settings.setVar(QStringLiteral("CURRENT_RESOLUTION"), QString());
    return result;
}
