#pragma once

#include "mainwindow/readingTasksProtocol.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AndroidMessageManager;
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
// The tasks of the other sources go to the fallback (the stand-ins until their subsystems
// exist). Main thread only.
class androidReadingTasks : public readingTasksProtocol {
public:
    // Unpacks an archive into the data folder, reporting in a section of the main loader.
    using ArchiveUnpacker = std::function<bool(const QString& path, quint64 section, quint64 percent)>;

    androidReadingTasks(mainwindowController* controller, std::unique_ptr<readingTasksProtocol> fallback);
    ~androidReadingTasks() override;

    void setArchiveUnpacker(ArchiveUnpacker unpacker) { unpacker_ = std::move(unpacker); }

    void DisplayIndex_StartCommon(quint64 panelType, bool freshLoad) override;
    void DisplayIndex_Auto_FromPKRV_ThreadStart(const QString& path, bool forceUnzip, bool forceReadDB) override;
    void DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(quint64 panelType, bool forceReadDB) override;
    void DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(quint64 source, quint64 panelType,
                                                                       bool forceReadDB) override;
    void DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) override;
    void DisplayIndex_iOS_SMSFromBackup_ThreadStart(const iTunesBackupInfoPtr& backupInfo, quint64 panelType,
                                                    bool forceReadDB, quint64 sectionIndexFinished,
                                                    quint64 sectionPercentFinished) override;
    void DisplayIndex_iOS_SMSFromFileReplay() override;

    void DisplayIndex_Android_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip, bool forceReadDB);
    void DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source, const QString& indexPath,
                                                                     bool forceUnzip, bool forceReadDB);
    // Finish steps; true when a non-empty conversation list is shown.
    bool DisplayIndex_Android_SMS_ThreadFinish();
    bool DisplayIndex_Android_WhatsappWABusiness_ThreadFinish(quint64 source);

    readingTasksProtocol* fallback() const { return fallback_.get(); }

private:
    struct WhatsAppPlan;
    std::shared_ptr<AndroidMessageManager> androidReader() const;
    void showLoaderText(const QString& text, bool showBar = false);
    void showEndMessage();
    // The common end of a reading task: the list filled when the reader loaded, the lock
    // released, then the list shown or the end message. True when the list holds rows.
    bool finishWithList(bool loaded, const std::function<qint64()>& fillList);
    void showSourceButtons(qint64 sizeSource);
    void startWhatsApp(quint64 source, bool forceReadDB, bool fromArchive);

    QPointer<mainwindowController> controller_;
    std::unique_ptr<readingTasksProtocol> fallback_;
    ArchiveUnpacker unpacker_;
};
