#pragma once

#include "output/saveDispatchProtocol.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>

class saveDispatchHost;

// The save panel's hand-over to the writers: asks where to save, takes the user-interface
// lock, starts the writer of the output type on a worker, and runs the shared finish step
// when the writer is done (lock released, files revealed or the archive opened, "Access
// Denied" when a file failed or nothing was written, the conversation list shown).
//
// The text writer is built in, and so are the PDF writer and printing when the host lays pages
// out (a page host). Other writers plug in with setWriter; an output type with no writer (and
// printing without a page host) is passed on to the fallback hand-over untouched. Main thread.
class saveDispatcher : public QObject, public saveDispatchProtocol {
    Q_OBJECT
public:
    enum : qint64 { kArchive = 0, kText = 1, kPDF = 2, kAttachments = 3 };

    // A writer's start: runs with the chosen path and the lock on, hands its work to a worker
    // and must end with copyMessageToFile_ThreadFinish, queued to the main thread.
    using Writer = std::function<void(const QString& path)>;

    explicit saveDispatcher(saveDispatchHost& host, QObject* parent = nullptr);

    void setWriter(qint64 type, Writer writer) { writers_[type] = std::move(writer); }
    // Where types without a writer and printing go; not owned (none: they do nothing).
    void setFallback(saveDispatchProtocol* fallback) { fallback_ = fallback; }
    // A test seam: the text writer's files fail once this many bytes were written.
    void setTextWriteLimitForTesting(qint64 bytes) { textWriteLimit_ = bytes; }

    void copyMessageToFile(qint64 type) override;
    void copyMessageToPrinter_ThreadStart() override;

    void copyMessageToFileTXT_ThreadStart(const QString& path);
    // One PDF file per conversation, year or month (the step-1 choice) into the folder; the
    // rows are laid out at the default paper's printable width with the printing flag on.
    void copyMessageToFilePDF_ThreadStart(const QString& path);
    // Clears the printing flag and the lock, hides the loader and shows the conversation list.
    void copyMessageToPrinter_ThreadFinish(qint64 printed);
    // `failed`: files the writer could not write; they are not in the list.
    void copyMessageToFile_ThreadFinish(const QStringList& files, bool needOpenInFinderOrApp,
                                        const QString& savePath, int failed = 0);

    // The archive's proposed name: today's date "yyyy-MM-dd" and ".pkra".
    static QString proposedArchiveName();

signals:
    // The finish step has run (for the tool and the tests).
    void saveFinished(const QStringList& files, bool alertShown);
    // A print run has ended: the jobs printed.
    void printFinished(qint64 printed);

private:
    bool hasWriter(qint64 type) const;

    saveDispatchHost& host_;
    std::map<qint64, Writer> writers_;
    saveDispatchProtocol* fallback_ = nullptr;
    qint64 textWriteLimit_ = -1;
};
