#pragma once

#include "output/saveDispatcher.h"

#include <QString>
#include <QStringList>

#include <functional>

class saveAttachmentLoaders;
class saveWriterHost;

// Copies the attachments of the messages chosen in the save panel into a chosen folder, one
// sub-folder per conversation named after it, each file under the name it had on the phone or
// in the download. The attachment is found by the loader of the save source.
//
// Nothing that is there already is overwritten: a different file under a name that is taken
// gets the next free number before its extension ("photo.1.jpg"), and a file whose bytes equal
// one already there under its name or a numbered one counts as copied, so saving twice copies
// nothing new. A copy is written under a temporary name in the folder and moved to its final
// name only when complete. A folder that cannot be created, or a copy that fails (a full
// disk), is counted as failed. Work cut short (the program's end, or a main-thread call let go
// without running) stops at once: the copy in progress goes with its temporary. Widget-free;
// run() is meant for a worker thread and reaches the host and the progress bar through the main
// thread.
class AttachmentCopier {
public:
    struct Result {
        QStringList folders;  // the conversation folders, in table order
        int failed = 0;       // folders that could not be made plus copies that failed
        bool cut = false;     // the work was cut: later copies were not made
    };

    AttachmentCopier(saveWriterHost& host, saveAttachmentLoaders& loaders);

    // Copies the attachments of every conversation of the table into `folder` (a leading "~"
    // is expanded).
    Result run(const QString& folder);

    // A test seam: every copy fails once this many bytes of it were written (negative: no
    // limit), as a full disk would.
    void setWriteLimitForTesting(qint64 bytes) { writeLimit_ = bytes; }

    // The conversation's folder name: its display name without any "/"; empty for a name that
    // gets no folder (empty, "." or "..").
    static QString folderName(const QString& displayName);
    // A copy's file name: the last path component of `name`; empty when it may not be used.
    static QString fileName(const QString& name);

    // The dispatch's writer of attachment copies: runs the copier on a worker and ends with the
    // dispatch's finish step (the folders revealed, failures alerted). Host and loaders must
    // outlive the dispatch.
    static saveDispatcher::Writer dispatchWriter(saveDispatcher& dispatcher, saveWriterHost& host,
                                                 saveAttachmentLoaders& loaders);

private:
    enum class Copy { Copied, AlreadyThere, Failed, Cut };
    struct Found {
        QString source;
        QString name;
    };

    // The file and name of a message's attachment by the save source; false when none.
    bool locate(quint64 source, const QString& key, Found& found);
    Copy copyInto(const QString& source, const QString& folder, const QString& name);
    bool copyBytes(const QString& source, const QString& folder, QString& temporaryPath);

    saveWriterHost& host_;
    saveAttachmentLoaders& loaders_;
    qint64 writeLimit_ = -1;
    // While run() runs: whether its work has been cut.
    std::function<bool()> cut_;
};
