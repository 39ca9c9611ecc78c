#pragma once

#include "output/PdfConversationWriter.h"

#include <QList>
#include <QSize>

class QPrinter;
class QWidget;
class SSMessagePrintDialog;
class SSMessageViewController;

// Prints chosen conversations, one print job each through the print panel: the pager lays the
// whole conversation out in the controller, the panel lets the person choose printer, copies and
// paper, and the bubble page loop prints the rows with their header and page numbers, margins 40
// top and bottom and 20 left and right. A panel cancelled, or a job that fails, ends the run.
//
// A printout to a file (the panel's print to file, a PDF printer) is written beside the file
// the person named and takes that name only once every page is drawn. Work cut short (the
// program's end, or a main-thread call let go without running, which leaves bubbles empty)
// ends the run: its printout to a file is dropped; a job already handed to a printer is ended
// at the page it reached, as the print system cannot take a begun job back.
//
// Sets "CURRENT_PRINT_NAME" (the stored display name) and "CURRENT_RESOLUTION" before each job
// and empties "CURRENT_RESOLUTION" at the end. The caller sets the printing flag of the
// controller's host and lays rows out at PdfConversationWriter::printableWidth of the default
// paper. Main thread (the panel is modal).
class ConversationPrinter {
public:
    struct Result {
        qint64 printed = 0;    // jobs printed
        bool stopped = false;  // a panel was cancelled or a job failed
        bool cut = false;      // the work was cut (stopped is set too)
    };

    // Asked between jobs and pages: true once the work has been cut. By default the printer
    // watches its own thread from the start of print() (Dispatch::WorkCut).
    using Cut = std::function<bool()>;

    // Called before each job with the printer, already set up (name, margins, resolution):
    // the tool and tests point it at a file here.
    using PrinterSetup = std::function<void(QPrinter& printer, qint64 jobIndex)>;

    ConversationPrinter(SSMessageViewController& controller, PdfConversationWriter::Pager pager,
                        SSMessagePrintDialog& dialog);

    void setPrinterSetup(PrinterSetup setup) { setup_ = std::move(setup); }
    void setCut(Cut cut) { cut_ = std::move(cut); }

    Result print(const QList<TMessageIndexRecordPtr>& conversations, bool logo, QWidget* parent = nullptr);

    // The last resolution the printer supports, else 300 x 300.
    static QSize resolutionOf(const QPrinter& printer);

private:
    SSMessageViewController& controller_;
    PdfConversationWriter::Pager pager_;
    SSMessagePrintDialog& dialog_;
    PrinterSetup setup_;
    Cut cut_;
};
