#pragma once

class QPrinter;
class QWidget;

// The print panel the bubbles print through: it lets the person choose the printer (or a file)
// and answers whether to print. Tests answer it themselves. Main thread.
class SSMessagePrintDialog {
public:
    virtual ~SSMessagePrintDialog() = default;
    // True when the job is to be printed onto the printer as set up.
    virtual bool exec(QPrinter& printer, QWidget* parent) = 0;

    // The desktop's print dialog; lives as long as the program.
    static SSMessagePrintDialog& desktop();
};
