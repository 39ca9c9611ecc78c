/*
 * Supplies the desktop print panel as a modal QPrintDialog on the caller's printer; it answers
 * true only when the person accepts.
 */
#include "conversation/widgets/SSMessagePrintDialog.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {

class DesktopPrintDialog : public SSMessagePrintDialog {
public:
    bool exec(QPrinter& printer, QWidget* parent) override {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
};

}  // namespace

SSMessagePrintDialog& SSMessagePrintDialog::desktop() {
    // A function-local static, built on first call and shared by every caller after that.
    static DesktopPrintDialog dialog;
    return dialog;
}
