#pragma once

#include <QString>
#include <QStringList>

class savePageHost;
class saveWriterHost;

// What the save dispatch needs from the main window: the user-interface lock, the printing
// flag, the loader, the target dialogs, the file browser, the archive history and the alert.
// The application's controller answers it; tests and the save tool answer with doubles.
// Main thread only.
class saveDispatchHost {
public:
    virtual ~saveDispatchHost() = default;

    virtual bool dontClick() const = 0;
    virtual void setDontClick(bool lock) = 0;
    virtual bool isPrinting() const = 0;
    virtual void setIsPrinting(bool printing) = 0;

    // The right-hand loader, with or without its progress bar, text and an empty note.
    virtual void showLoaderView(bool showBar, const QString& loaderText) = 0;
    virtual void hideLoaderView() = 0;
    virtual void showIndexView() = 0;

    // A folder chooser (folders only, one, button "Save", title "Title") carrying `message`;
    // empty when cancelled or when it gave no path.
    virtual QString chooseFolder(const QString& message) = 0;
    // A file chooser for an archive: `message`, the proposed name, only the given suffixes.
    virtual QString chooseSaveFile(const QString& message, const QString& proposedName,
                                   const QStringList& suffixes) = 0;

    // Shows the files selected in the desktop's file browser (one call for the whole list).
    virtual void revealFiles(const QStringList& paths) = 0;
    // A written archive: added to the history (alias: its file name, date: now), the archive
    // group rebuilt and the list shown, then its row clicked (scrolled to unless it was new).
    virtual void openSavedArchive(const QString& path) = 0;
    // The warning alert: icon "warning2x", "Access Denied", "Please choose another directory,
    // and try again", button "Ok". Modal.
    virtual void alertAccessDenied() = 0;

    // What the writers read.
    virtual saveWriterHost& writerHost() = 0;
    // What the PDF writer and the printer lay their pages out with; none: those two output
    // types go to the dispatch's fallback.
    virtual savePageHost* pageHost() { return nullptr; }
};
