#pragma once

#include "output/saveDispatchHost.h"
#include "output/savePageHost.h"
#include "output/saveWriterHost.h"

#include <QPointer>

#include <functional>

class SaveOptionController;
class mainwindowController;

// The main window as the save dispatch and the file writers see it: the controller's lock,
// loader, history and readers, the save panel's step-3 table, and the desktop's dialogs,
// file browser and alert. Both the controller and the panel outlive it. Main thread, except
// the calls the writers make on their worker (see saveWriterHost).
class saveDispatchHostAdapter : public saveDispatchHost, public saveWriterHost, public savePageHost {
public:
    saveDispatchHostAdapter(mainwindowController* controller, SaveOptionController* panel);

    // Replace the desktop's folder chooser and alert (tests); unset: the real ones.
    void setFolderChooser(std::function<QString(const QString& message)> chooser) {
        chooser_ = std::move(chooser);
    }
    void setAlert(std::function<void()> alert) { alert_ = std::move(alert); }
    // Replace the desktop's save-file dialog (tests); it gets the proposed name.
    void setSaveFileChooser(std::function<QString(const QString& proposedName)> chooser) {
        saveFileChooser_ = std::move(chooser);
    }
    // Replace the desktop's file browser, which shows the saved files (tests); unset: the real one.
    void setRevealer(std::function<void(const QStringList& paths)> revealer) {
        revealer_ = std::move(revealer);
    }
    // Replace the desktop's print panel (tests); unset: the real one. Not owned.
    void setPrintDialog(SSMessagePrintDialog* dialog) { printDialog_ = dialog; }
    // Called before each print job (tests point the printer at a file).
    void setPrinterSetup(std::function<void(QPrinter&, qint64)> setup) { printerSetup_ = std::move(setup); }

    // saveDispatchHost
    bool dontClick() const override;
    void setDontClick(bool lock) override;
    bool isPrinting() const override;
    void setIsPrinting(bool printing) override;
    void showLoaderView(bool showBar, const QString& loaderText) override;
    void hideLoaderView() override;
    void showIndexView() override;
    QString chooseFolder(const QString& message) override;
    QString chooseSaveFile(const QString& message, const QString& proposedName,
                           const QStringList& suffixes) override;
    void revealFiles(const QStringList& paths) override;
    void openSavedArchive(const QString& path) override;
    void alertAccessDenied() override;
    saveWriterHost& writerHost() override { return *this; }
    // The window's bubble table, once the conversation area is there.
    savePageHost* pageHost() override;

    // saveWriterHost
    int step3ContactCount() const override;
    TMessageIndexRecordPtr step3ContactAtRow(int row) const override;
    quint64 CurrentMessageSourceCopy() const override;
    quint64 CurrentDBTypeMainCopy() const override;
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) const override;
    QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                            quint64 lengthLimit) const override;
    quint64 senderInfoSetting() const override;
    void readConversationMessages(const TMessageIndexRecordPtr& conversation, quint64 section,
                                  quint64 sectionPercent) override;
    void showLoaderNote(const QString& note) override;

    // savePageHost
    SSMessageViewController& pageController() override;
    void setPageLayoutWidth(double width) override;
    bool layOutConversation(quint64 source, quint64 dbTypeMain, const TMessageIndexRecordPtr& conversation,
                            conversationPagers::Walk& walk, qint64 splitMode, quint64 paintTarget,
                            quint64 sectionIndex) override;
    bool saveOptionLogoChecked() const override;
    qint64 saveToFileColumn() const override;
    SSMessagePrintDialog& printDialog() override;
    QWidget* dialogParent() override;
    void setUpPrinter(QPrinter& printer, qint64 jobIndex) override;

private:
    QPointer<mainwindowController> controller_;
    QPointer<SaveOptionController> panel_;
    std::function<QString(const QString&)> chooser_;
    std::function<QString(const QString&)> saveFileChooser_;
    std::function<void()> alert_;
    std::function<void(const QStringList&)> revealer_;
    SSMessagePrintDialog* printDialog_ = nullptr;
    std::function<void(QPrinter&, qint64)> printerSetup_;
};
