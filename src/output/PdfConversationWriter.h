#pragma once

#include "conversation/conversationPagers.h"
#include "model/TMessageIndexRecord.h"

#include <QList>
#include <QPageSize>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class SSMessageViewController;

// Writes chosen conversations as PDF files into a folder: one file per conversation, or one
// per calendar year (split mode 1) or month (2) that has rows. Each file's rows are laid out by
// the source's pager into the message view controller and printed through the bubble page loop
// onto a PDF writer: the paper of the default printer (else the locale's), margins 40 top and
// bottom and 20 left and right, fonts embedded, the page header and page numbers.
//
// Names: display name, + "." + "yyyy" or "yyyy.MM" of the period's start, + ".pdf", made free
// by the name rule. Each file is written under a temporary name and moved into place without
// replacing anything; a file that fails is listed in failed, never in saved.
//
// Work cut short (the program's end, or a main-thread call of the pager or the drawing let go
// without running, which leaves rows or bubbles out) is never taken for done: the file in
// progress is dropped with its temporary, no further file is begun, and the result says so.
//
// Sets "CURRENT_PRINT_NAME" and "CURRENT_RESOLUTION" for the drawing code while it writes and
// empties "CURRENT_RESOLUTION" at the end. The caller sets the printing flag of the controller's
// host (font offset, logo) and lays the rows out at printableWidth(). Runs on the thread the page
// loop may paint on (the main thread in the window); the pager is called on the same thread.
class PdfConversationWriter {
public:
    // Lays one period (one file) of the conversation out in the controller, from the walk's
    // position, as the pagers of conversationPagers do with paint target 2; answers as they do.
    using Pager = std::function<bool(const TMessageIndexRecordPtr& conversation,
                                     conversationPagers::Walk& walk, qint64 splitMode)>;

    struct Options {
        qint64 splitMode = 0;  // 0 none, 1 calendar year, 2 calendar month
        bool logo = false;     // the save panel's logo box
        QPageSize paper;       // invalid: defaultPaper()
        QSize resolution;      // empty: defaultResolution()
    };

    struct Result {
        QStringList saved;   // the files written, in order
        QStringList failed;  // display names of files that could not be written or placed
        bool cut = false;    // the work was cut: what was not in saved was not written
    };

    // Asked between files and pages: true once the work has been cut. By default the writer
    // watches its own thread (Dispatch::WorkCut from the start of write()); a caller that did
    // main-thread work of its own for the same files before (reading the messages) passes its watch.
    using Cut = std::function<bool()>;

    // Called before each file with its display name, and with "" before the first file of a
    // conversation: the loader note ("Saving: %@" of the previous file).
    using Note = std::function<void(const QString& previousFileName)>;

    // Called while a file is painted, page by page, with the share of its messages done since
    // the last call: a file of n messages (those the pager passed for it) reports n in all,
    // the last part once the file is in place. So a bar that counts each message once for the
    // layout and once for the writing is full only when the last file is written.
    using Painted = std::function<void(double messages)>;

    PdfConversationWriter(SSMessageViewController& controller, Pager pager);

    void setNote(Note note) { note_ = std::move(note); }
    void setPainted(Painted painted) { painted_ = std::move(painted); }
    void setCut(Cut cut) { cut_ = std::move(cut); }

    Result write(const QList<TMessageIndexRecordPtr>& conversations, const QString& folder,
                 const Options& options);

    // The save panel's radio column to the split mode: 1 year, 2 month, anything else none.
    static qint64 splitModeOf(qint64 selectedColumn);
    // The default printer's paper, else A4, or Letter where the locale measures in US units.
    static QPageSize defaultPaper();
    // The default printer's last supported resolution, else 300 x 300.
    static QSize defaultResolution();
    // The width in points the rows are laid out at for this paper and the margins.
    static double printableWidth(const QPageSize& paper);
    // "{h, v}", the size text of "CURRENT_RESOLUTION".
    static QString resolutionText(QSize resolution);
    // The file name before ".pdf" for a period starting at periodStart (local time).
    static QString fileNameOf(const QString& displayName, qint64 splitMode, quint64 periodStart);

private:
    bool writeOne(const QString& folder, const QString& name, const QString& title, const QPageSize& paper,
                  QSize resolution, bool logo, double messages, const Cut& cut, QString& savedPath);

    SSMessageViewController& controller_;
    Pager pager_;
    Note note_;
    Painted painted_;
    Cut cut_;
};
