#pragma once

#include <QString>
#include <QStringList>

class saveWriterHost;
class QFileDevice;

// Writes the conversations of the save panel's step 3 as UTF-8 text files, one per
// conversation, into a chosen folder: a byte order mark, a header with the participants, and
// one block per chosen message ("From <names> at <date>" for an incoming message, "Send To
// <names> at <date>" otherwise, then the subject if any and the text, then an empty line).
//
// Each file is written under a temporary name in the folder and moved to its final name only
// when complete, never replacing an existing file, so a failed write (no permission, a full
// disk) leaves nothing under a final name and is counted as failed, not listed. Work cut short
// (the program's end, or a main-thread call let go without running) stops at once: the file in
// progress goes with its temporary and no further file is begun. Widget-free;
// run() is meant for a worker thread and reaches the host and the progress bar through the
// main thread.
class TextFileWriter {
public:
    struct Result {
        QStringList files;  // the files written, in table order
        int failed = 0;     // conversations whose file could not be written
        bool cut = false;   // the work was cut: what is not in files was not written
    };

    explicit TextFileWriter(saveWriterHost& host);

    // Writes every conversation of the table into `folder` (a leading "~" is expanded).
    Result run(const QString& folder);

    // A test seam: every write fails once this many bytes of a file were written (negative:
    // no limit), as a full disk would.
    void setWriteLimitForTesting(qint64 bytes) { writeLimit_ = bytes; }

    // The bytes of the header and of a block, exactly as written.
    static QByteArray header(const QString& names);
    static QByteArray block(bool incoming, const QString& names, const QString& date, const QString& subject,
                            const QString& text);

private:
    bool write(QFileDevice& file, const QByteArray& bytes);

    saveWriterHost& host_;
    qint64 writeLimit_ = -1;
    qint64 written_ = 0;
};
