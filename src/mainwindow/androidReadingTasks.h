#pragma once

#include <QPointer>
#include <QString>

#include <QtGlobal>
#include <functional>
#include <memory>

class AndroidMessageManager;
class MessageManager;
class mainwindowController;

// The reading tasks of the Android sources: Android messages (source 4) and Android WhatsApp
// or WhatsApp Business (5, 6), each from the phone link's working copies or from an unpacked
// archive. A start step on the main thread (loader text, the source's look), the reading on a
// worker, and a finish step queued back onto the main thread that shows the source buttons and
// the conversation list, or the loader's "No Message", and releases the UI lock the caller
// took.
//
// Android messages from the phone are read on a worker too, like every other task: the link's
// server thread that ended the transfer answers the phone at once, and the window stays
// responsive during the read.
//
// Main thread only.
class androidReadingTasks {
public:
    // Unpacks an archive into the data folder, reporting in a section of the main loader; on
    // failure error (when given) says why.
    using ArchiveUnpacker =
        std::function<bool(const QString& path, quint64 section, quint64 percent, QString* error)>;

    explicit androidReadingTasks(mainwindowController* controller);
    ~androidReadingTasks();

    void setArchiveUnpacker(ArchiveUnpacker unpacker) { unpacker_ = std::move(unpacker); }
    const ArchiveUnpacker& archiveUnpacker() const { return unpacker_; }

    void DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(quint64 panelType, bool forceReadDB);
    void DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(quint64 source, quint64 panelType,
                                                                       bool forceReadDB);
    void DisplayIndex_Android_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip, bool forceReadDB);
    void DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source, const QString& indexPath,
                                                                     bool forceUnzip, bool forceReadDB);
    // Finish steps; true when a non-empty conversation list is shown.
    bool DisplayIndex_Android_SMS_ThreadFinish();
    // The note, when given, says under the end message why nothing is shown.
    bool DisplayIndex_Android_WhatsappWABusiness_ThreadFinish(quint64 source, const QString& note = QString());

    // Steps shared with the other sources' tasks (main thread).
    void showLoaderText(const QString& text, bool showBar = false);
    // The end message "No Message" (or the text given) with the warning icon.
    void showEndMessage(const QString& text = QStringLiteral("No Message"), const QString& note = QString());
    // The common end of a reading task: the list filled when the reader loaded, the lock
    // released, then the list shown or the end message. True when the list holds rows.
    bool finishWithList(bool loaded, const std::function<qint64()>& fillList,
                        const QString& endText = QStringLiteral("No Message"),
                        const QString& note = QString());
    void showSourceButtons(qint64 sizeSource);

    // Worker: the contact pass of the Android reader, then the WhatsApp reader (source 5 or
    // 6) on the database of its folder, in the sections given. useNamed: the database the
    // phone named is taken when it is there (not for a freshly opened archive). Answers the
    // note for the end message: empty when the store was read, else why nothing is shown.
    static QString readWhatsApp(MessageManager& whatsApp, AndroidMessageManager* contacts,
                                const QString& dataStore, quint64 cellType, const QString& folder,
                                quint64 contactSection, quint64 contactPercent, quint64 messageSection,
                                quint64 messagePercent, bool useNamed = true);
    static QString whatsAppFolderName(quint64 source);
    // The database of a WhatsApp folder: the one the phone named when it is there, otherwise
    // the last file of its "Databases/" folder in name order; an encrypted backup never.
    static QString whatsAppDatabase(const QString& folder, const QString& named);

    // The end message's notes when no WhatsApp store was found, or the one found ("%1")
    // could not be read.
    static const QString kNoStoreNote;
    static const QString kUnreadableStoreNote;

private:
    std::shared_ptr<AndroidMessageManager> androidReader() const;
    void startWhatsApp(quint64 source, bool forceReadDB, bool fromArchive);

    QPointer<mainwindowController> controller_;
    ArchiveUnpacker unpacker_;
};
