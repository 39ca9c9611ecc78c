#include "output/saveDispatcher.h"

#include "output/TextFileWriter.h"
#include "output/saveDispatchHost.h"
#include "platform/Dispatch.h"

#include <QDate>
#include <QLocale>

saveDispatcher::saveDispatcher(saveDispatchHost& host, QObject* parent) : QObject(parent), host_(host) {
    writers_[kText] = [this](const QString& path) { copyMessageToFileTXT_ThreadStart(path); };
}

bool saveDispatcher::hasWriter(qint64 type) const {
    const auto it = writers_.find(type);
    return it != writers_.end() && it->second;
}

QString saveDispatcher::proposedArchiveName() {
    return QLocale().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pkra");
}

void saveDispatcher::copyMessageToFile(qint64 type) {
    if (host_.dontClick()) return;
    if (type >= kArchive && type <= kAttachments && !hasWriter(type)) {
        // Not built yet: the hand-over stays where it was.
        if (fallback_) fallback_->copyMessageToFile(type);
        return;
    }
    static const QString texts[] = {
        QStringLiteral("Saving %1 file...").arg(QStringLiteral("PKRA")), QStringLiteral("Saving TXT file..."),
        QStringLiteral("Saving PDF file..."), QStringLiteral("Saving Attachment file...")};
    const bool known = type >= kArchive && type <= kAttachments;
    host_.showLoaderView(known, known ? texts[type] : QString());

    QString path;
    if (type == kArchive) {
        path = host_.chooseSaveFile(QStringLiteral("Save Messages To %1 File").arg(QStringLiteral("PKRA")),
                                    proposedArchiveName(), {QStringLiteral("pkra"), QStringLiteral("PKRA")});
    } else if (known) {
        static const QString messages[] = {QString(), QStringLiteral("Save Messages To Text File"),
                                           QStringLiteral("Save Messages To PDF File"),
                                           QStringLiteral("Save Attachment To Folder")};
        path = host_.chooseFolder(messages[type]);
    }
    if (path.isEmpty()) {
        host_.hideLoaderView();
        host_.showIndexView();
        return;
    }
    host_.setDontClick(true);
    writers_.at(type)(path);
}

void saveDispatcher::copyMessageToPrinter_ThreadStart() {
    if (fallback_) fallback_->copyMessageToPrinter_ThreadStart();
}

void saveDispatcher::copyMessageToFileTXT_ThreadStart(const QString& path) {
    QPointer<saveDispatcher> self(this);
    saveWriterHost* writerHost = &host_.writerHost();
    const qint64 limit = textWriteLimit_;
    Dispatch::global([self, writerHost, path, limit] {
        TextFileWriter writer(*writerHost);
        writer.setWriteLimitForTesting(limit);
        const TextFileWriter::Result result = writer.run(path);
        Dispatch::mainAsync([self, result, path] {
            if (self) self->copyMessageToFile_ThreadFinish(result.files, true, path, result.failed);
        });
    });
}

void saveDispatcher::copyMessageToFile_ThreadFinish(const QStringList& files, bool needOpenInFinderOrApp,
                                                    const QString& savePath, int failed) {
    host_.setDontClick(false);
    if (host_.isPrinting()) host_.setIsPrinting(false);
    if (!files.isEmpty()) {
        if (needOpenInFinderOrApp)
            host_.revealFiles(files);
        else
            host_.openSavedArchive(savePath);
    }
    // A file that could not be written is not a success, even when others were.
    const bool alert = files.isEmpty() || failed > 0;
    if (alert) host_.alertAccessDenied();
    host_.hideLoaderView();
    host_.showIndexView();
    emit saveFinished(files, alert);
}
