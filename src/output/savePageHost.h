#pragma once

#include "conversation/conversationPagers.h"
#include "model/TMessageIndexRecord.h"

#include <QtGlobal>

class QPrinter;
class QWidget;
class SSMessagePrintDialog;
class SSMessageViewController;

// What the PDF writer and the printer take from the window beyond the file writers' needs:
// the view controller the pagers lay a conversation's rows into (the window's bubble table),
// the width those rows are laid out at, the pager of the save source, the step-1 page options
// and the print panel. The window's adapter answers it; the save tool answers with rows of its
// own. Main thread, except layOutConversation.
class savePageHost {
public:
    virtual ~savePageHost() = default;

    virtual SSMessageViewController& pageController() = 0;
    // Rows are laid out at this width in points while pages are made; 0 gives the table its
    // own width back.
    virtual void setPageLayoutWidth(double width) = 0;
    // The pager of the save source (and database type) over the walk: paint target 2 for files, 1 for a
    // printout, advancing the given section of the loader's bar. The writer's worker thread.
    virtual bool layOutConversation(quint64 source, quint64 dbTypeMain,
                                    const TMessageIndexRecordPtr& conversation,
                                    conversationPagers::Walk& walk, qint64 splitMode, quint64 paintTarget,
                                    quint64 sectionIndex) = 0;

    // The save panel's step 1: the logo box and the selected column of the save-to-file radio
    // group (1 a file per year, 2 per month, else one file).
    virtual bool saveOptionLogoChecked() const = 0;
    virtual qint64 saveToFileColumn() const = 0;

    // The print panel and the window it belongs to.
    virtual SSMessagePrintDialog& printDialog() = 0;
    virtual QWidget* dialogParent() { return nullptr; }
    // Called before each print job with the printer set up (the tool points it at a file).
    virtual void setUpPrinter(QPrinter& /*printer*/, qint64 /*jobIndex*/) {}
};
