#pragma once

#include "output/saveDispatcher.h"

#include <QString>
#include <QStringList>

#include <functional>

class archiveWriterHost;

// Writes the program's own archive file (".pkra"): a zip of the selected source's working
// databases under the names an opened archive reads them by, then every non-empty regular
// file of its working folder under "attachment/" + its relative path. Entries are regular
// files (mode 0644) deflated by libarchive's zip writer, names in UTF-8, no folder entries;
// files are streamed in 8192-byte reads.
//
// The archive is written under a temporary name beside the chosen path and renamed only when
// complete: an error of libarchive, a database or file that cannot be read, or a full disk
// leaves no file and answers false. So does work cut short (the program's end, or a main-thread
// call let go without running): the writer stops between blocks and drops its temporary file.
// Widget-free; the writers run on a worker and reach the host and the progress bar (main loader)
// through the main thread.
class ArchiveFileWriter {
public:
    explicit ArchiveFileWriter(archiveWriterHost& host);

    // The whole task for the selected history row: the device description, for an iPhone the
    // extraction of the backup's attachment and WhatsApp files, then the writer of the row's
    // kind. True when the archive was written at `path`.
    bool copyMessageToFilePKRV(const QString& path);

    // The three writers; each refuses a row type it does not handle. alwaysKeepMMS stores the
    // attachments even when the save panel's box leaves them out.
    bool compressiDevicePKRV(const QString& path, bool alwaysKeepMMS, quint64 sectionIndex,
                             quint64 sectionPercent);
    bool compressaDevicePKRV(const QString& path, bool alwaysKeepMMS, quint64 sectionIndex,
                             quint64 sectionPercent);
    bool compressFacebookPKRV(const QString& path, bool alwaysKeepMMS, quint64 sectionIndex,
                              quint64 sectionPercent);

    // A test seam: writing fails once this many bytes of the archive were written (negative:
    // no limit), as a full disk would.
    void setWriteLimitForTesting(qint64 bytes) { writeLimit_ = bytes; }

    // Relative paths of the working folder left out when attachments are left out.
    static const QStringList& ignoredPrefixes();

    // The dispatch's writer of archives: runs the task on a worker and ends with the dispatch's
    // finish step (the archive added to the history and opened, or "Access Denied"). The host
    // must outlive the dispatch.
    static saveDispatcher::Writer dispatchWriter(saveDispatcher& dispatcher, archiveWriterHost& host);

private:
    enum class Family { iPhone, Android, Messenger };
    bool compress(Family family, const QString& path, bool alwaysKeepMMS, quint64 sectionIndex,
                  quint64 sectionPercent);

    archiveWriterHost& host_;
    qint64 writeLimit_ = -1;
    // While copyMessageToFilePKRV runs: whether its work (from its start) has been cut.
    std::function<bool()> cut_;
};
