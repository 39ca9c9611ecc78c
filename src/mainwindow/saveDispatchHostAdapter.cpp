/*
 * Serves three host interfaces at once: dispatch, writer and page. Dispatch covers the lock, the
 * loader, dialogs, reveal and opening an archive. Writer covers the step-3 contacts and the
 * message readers. Page covers layout and printing. Each call reaches the main window controller
 * or the save panel through a QPointer and degrades to a no-op, 0, an empty value or null when
 * that object is gone. The folder chooser, save-file chooser, revealer, alert, print dialog and
 * printer setup each take a test replacement first when one is set, and otherwise fall back to the
 * desktop's real one.
 */
#include "mainwindow/saveDispatchHostAdapter.h"

#include "conversation/widgets/SSMessagePrintDialog.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "model/commonController.h"
#include "output/widgets/SaveOptionController.h"
#include "output/widgets/Step3ContactsModel.h"
#include "output/widgets/saveOptionView.h"
#include "output/widgets/ButtonMatrix.h"
#include "panels/historyModelMorvax.h"
#include "platform/FileReveal.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

saveDispatchHostAdapter::saveDispatchHostAdapter(mainwindowController* controller,
                                                 SaveOptionController* panel)
    : controller_(controller), panel_(panel) {}

// With no controller the click lock reads as off.
bool saveDispatchHostAdapter::dontClick() const { return controller_ && controller_->dontClick(); }

void saveDispatchHostAdapter::setDontClick(bool lock) {
    if (controller_) controller_->setDontClick(lock);
}

bool saveDispatchHostAdapter::isPrinting() const { return controller_ && controller_->isPrinting(); }

void saveDispatchHostAdapter::setIsPrinting(bool printing) {
    if (controller_) controller_->setIsPrinting(printing);
}

void saveDispatchHostAdapter::showLoaderView(bool showBar, const QString& loaderText) {
    // The same showBar value fills both of the view's first two flags. The remaining arguments are
    // fixed to empty strings and false.
    if (controller_ && controller_->myMainwindowView())
        controller_->myMainwindowView()->showLoaderView(showBar, showBar, loaderText, QString(), false,
                                                        QString());
}

void saveDispatchHostAdapter::hideLoaderView() {
    // Each link in the chain is tested, so the call does nothing while the view or its loader view
    // does not exist.
    if (controller_ && controller_->myMainwindowView() && controller_->myMainwindowView()->myLoaderView())
        controller_->myMainwindowView()->myLoaderView()->hideLoaderView();
}

void saveDispatchHostAdapter::showIndexView() {
    if (controller_ && controller_->myMainwindowView()) controller_->myMainwindowView()->showIndexView();
}

// Qt's dialogs have no message line: the title carries the message.
QString saveDispatchHostAdapter::chooseFolder(const QString& message) {
    // A test chooser, when set, replaces the dialog entirely and receives only the message.
    if (chooser_) return chooser_(message);
    QFileDialog dialog(controller_ ? controller_->window() : nullptr, message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    // Cancelling or an empty selection returns an empty string. Otherwise the first selected
    // directory is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString saveDispatchHostAdapter::chooseSaveFile(const QString& message, const QString& proposedName,
                                                const QStringList& suffixes) {
    // The test replacement receives only proposedName, and message and suffixes are ignored.
    if (saveFileChooser_) return saveFileChooser_(proposedName);
    QFileDialog dialog(controller_ ? controller_->window() : nullptr, message);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList patterns;
    // Each suffix becomes a glob joined by spaces. For example, {"txt", "pdf"} gives the filter
    // "*.txt *.pdf".
    for (const QString& suffix : suffixes) patterns << QStringLiteral("*.") + suffix;
    dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    // value(0) yields an empty string when suffixes is empty, so then no default suffix is
    // appended.
    dialog.setDefaultSuffix(suffixes.value(0));
    dialog.selectFile(proposedName);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void saveDispatchHostAdapter::revealFiles(const QStringList& paths) {
    if (revealer_) {
        revealer_(paths);
        return;
    }
    FileReveal::revealInFileManager(paths);
}

void saveDispatchHostAdapter::openSavedArchive(const QString& path) {
    if (!controller_ || !controller_->myHistoryModelMorvax()) return;
    // addToHistory reports whether the path was newly added. The result is inverted for the click
    // below, so an archive already in history is clicked with true.
    const bool isNew = controller_->myHistoryModelMorvax()->addToHistory(path, QFileInfo(path).fileName(),
                                                                         QDateTime::currentDateTime());
    // The history index is shown before the row is clicked, so the click lands on a visible index.
    controller_->showHistoryIndexMorvax(false);
    controller_->showHistoryIndex();
    controller_->historyIndexClickByPath(path, !isNew);
}

void saveDispatchHostAdapter::alertAccessDenied() {
    // Returning alert_() compiles because both it and this method return void.
    if (alert_) return alert_();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("Access Denied"),
                    QMessageBox::NoButton, controller_ ? controller_->window() : nullptr);
    box.setInformativeText(QStringLiteral("Please choose another directory, and try again"));
    // The custom icon is optional. If the resource fails to load, the box keeps the standard
    // Warning icon.
    const QImage icon = commonController::sharedInstance().getResourceByName(QStringLiteral("warning2x"),
                                                                             QStringLiteral("png"));
    if (!icon.isNull())
        box.setIconPixmap(
            QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    box.addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
    box.exec();
}

int saveDispatchHostAdapter::step3ContactCount() const {
    // With no panel the step-3 table reads as empty. With a panel, its contacts model is used
    // directly.
    return panel_ ? panel_->myStep3ContactsModel()->rowCount() : 0;
}

TMessageIndexRecordPtr saveDispatchHostAdapter::step3ContactAtRow(int row) const {
    // With no panel every row yields a null record.
    return panel_ ? panel_->myStep3ContactsModel()->recordAtRow(row) : TMessageIndexRecordPtr();
}

quint64 saveDispatchHostAdapter::CurrentMessageSourceCopy() const {
    // Returns 0 when the controller is gone, and the same applies to the main DB type below.
    return controller_ ? controller_->CurrentMessageSourceCopy() : 0;
}

quint64 saveDispatchHostAdapter::CurrentDBTypeMainCopy() const {
    return controller_ ? controller_->CurrentDBTypeMainCopy() : 0;
}

const TMessageRecordDictionary* saveDispatchHostAdapter::GetMessageRecordList(quint64 source,
                                                                              quint64 dbTypeMain) const {
    return controller_ ? controller_->GetMessageRecordList(source, dbTypeMain) : nullptr;
}

QString saveDispatchHostAdapter::GetContactNames(quint64 source, const TMessageRecord& record,
                                                 quint64 formats, quint64 lengthLimit) const {
    return controller_ ? controller_->GetContactNames(source, record, formats, lengthLimit) : QString();
}

quint64 saveDispatchHostAdapter::senderInfoSetting() const {
    // Reads the stored sender-info setting as an unsigned number, using 2 when nothing is stored.
    return commonController::sharedInstance()
        .getVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 2)
        .toULongLong();
}

void saveDispatchHostAdapter::readConversationMessages(const TMessageIndexRecordPtr& conversation,
                                                       quint64 section, quint64 sectionPercent) {
    // The final argument to the reader is always 1. With no controller or no iOS message manager,
    // nothing is read.
    if (controller_ && controller_->mySMSiOSMessageManager())
        controller_->mySMSiOSMessageManager()->readSMSDB_mrmv2_Message(conversation, section, sectionPercent,
                                                                       1);
}

void saveDispatchHostAdapter::showLoaderNote(const QString& note) {
    // The note is shown in a fixed 260 by 60 box, and only if the loader view exists.
    if (controller_ && controller_->myMainwindowView() && controller_->myMainwindowView()->myLoaderView())
        controller_->myMainwindowView()->myLoaderView()->showLoaderViewNote(note, QSize(260, 60));
}

savePageHost* saveDispatchHostAdapter::pageHost() {
    conversationAreaProtocol* area = controller_ ? controller_->conversationArea() : nullptr;
    // Returns this adapter only when the conversation area, its message view controller and its
    // builder all exist. Otherwise it returns null, meaning no page host is available.
    return area && area->messageViewController() && area->builder() ? this : nullptr;
}

SSMessageViewController& saveDispatchHostAdapter::pageController() {
    // Only asked once pageHost() answered this adapter, so the area is there.
    return *controller_->conversationArea()->messageViewController();
}

void saveDispatchHostAdapter::setPageLayoutWidth(double width) {
    // Does nothing when the controller or its conversation area is missing.
    if (controller_ && controller_->conversationArea()) controller_->conversationArea()->setPageLayoutWidth(width);
}

bool saveDispatchHostAdapter::layOutConversation(quint64 source, quint64 dbTypeMain,
                                                 const TMessageIndexRecordPtr& conversation,
                                                 conversationPagers::Walk& walk, qint64 splitMode,
                                                 quint64 paintTarget, quint64 sectionIndex) {
    // The controller and its area outlive a save: the lock keeps the window from closing onto it.
    mainwindowController* controller = controller_.data();
    // A missing controller or a null conversation fails the layout with false before any pager is
    // built.
    if (!controller || !conversation) return false;
    // The pagers reach the controller's index and record dictionaries only through these two
    // lambdas, which capture the raw pointer by value. Each lookup therefore runs when the pagers
    // ask for it, not here.
    conversationPagers pagers(
        [controller](quint64 s, quint64 t) { return controller->GetMessageIndexList(s, t); },
        [controller](quint64 s, quint64 t) { return controller->GetMessageRecordList(s, t); },
        controller->conversationArea()->builder());
    // The conversation is passed by its Key(). Source, type, paint target, section and split mode
    // go through unchanged, and walk is passed by reference to the pagers.
    return pagers.displayOrSaveMessage(source, conversation->Key(), dbTypeMain, paintTarget, sectionIndex, walk,
                                       splitMode);
}

bool saveDispatchHostAdapter::saveOptionLogoChecked() const {
    // Only a button state of exactly 1 counts as checked. Any other value, or no panel, gives
    // false.
    return panel_ && panel_->morvaxLogoButtonState() == 1;
}

qint64 saveDispatchHostAdapter::saveToFileColumn() const {
    // The column is the selected row of the save-to-file radio box, or 0 when the panel or its
    // view is missing.
    return panel_ && panel_->mySaveOptionView() ? panel_->mySaveOptionView()->RadioBoxSaveToFile()->selectedRow() : 0;
}

SSMessagePrintDialog& saveDispatchHostAdapter::printDialog() {
    // Uses the test dialog when one was set, otherwise the shared desktop print dialog.
    return printDialog_ ? *printDialog_ : SSMessagePrintDialog::desktop();
}

QWidget* saveDispatchHostAdapter::dialogParent() { return controller_ ? controller_->window() : nullptr; }

void saveDispatchHostAdapter::setUpPrinter(QPrinter& printer, qint64 jobIndex) {
    // Without a setup callback the printer is left as the caller configured it.
    if (printerSetup_) printerSetup_(printer, jobIndex);
}
