#pragma once

#include "iphone/iTunesBackupInfo.h"

#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class androidReadingTasks;
class historyModeliTunesProtocol;
class mainwindowController;

// The reading tasks of the iPhone sources: iOS Messages (source 0) from the file-relay copy,
// a backup or an archive, and iOS WhatsApp and WhatsApp Business (1, 2) from a backup or an
// archive. A start step on the main thread, the reading on a worker (the file relay on the
// calling thread), and a finish step queued back that lists the conversations or shows the
// end message and releases the UI lock. Main thread only.
class iOSReadingTasks {
public:
    iOSReadingTasks(mainwindowController* controller, androidReadingTasks* views);

    // The iPhone backup model; none: every extraction fails (not owned; outlives the tasks).
    void setBackupModel(historyModeliTunesProtocol* model) { backupModel_ = model; }
    // Replaces the options panel's box for leaving out all attachments (the controller's
    // ignoreMMSChecked, which the wiring points at the box).
    void setIgnoreAllMMSBox(std::function<bool()> box) { ignoreAllMMS_ = std::move(box); }

    void DisplayIndex_iOS_SMSFromFileReplay();
    void DisplayIndex_iOS_SMSFromBackup_ThreadStart(const iTunesBackupInfoPtr& backupInfo, quint64 panelType,
                                                    bool forceReadDB, quint64 sectionIndexFinished,
                                                    quint64 sectionPercentFinished);
    void DisplayIndex_iOS_SMSFromPKRV_ThreadStart(const QString& path, bool forceUnzip, bool forceReadDB);
    bool DisplayIndex_iOS_SMS_ThreadFinish();
    // False, with nothing started and the lock untouched, for a backup that needs its password.
    bool DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(quint64 source,
                                                                   const iTunesBackupInfoPtr& backupInfo,
                                                                   quint64 panelType, bool forceReadDB);
    void DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(quint64 source, const QString& path,
                                                                 bool forceUnzip, bool forceReadDB);
    bool DisplayIndex_iOS_WhatsappWABusiness_ThreadFinish(quint64 source, bool isFromBackup);

    // Worker: the iOS Messages read of an opened archive ("sh.bws", "ah.bws", "ih.bws"):
    // address book in section 2 (6 %), images 3 (2 %), messages 4 (42 %).
    void readiOSMessagesArchive(bool forceReadDB);

    // The shares of a backup read after an earlier step used percentFinished: extraction,
    // address book, images, messages; rounded half away from zero, the rest to the messages.
    static std::array<quint64, 4> backupShares(quint64 sectionPercentFinished);
    // 0 every message at once, 1 the conversations first (the deleted-message setting off and
    // iOS 11 or later).
    static quint64 readMode(bool readDeletedMessages, bool versionKnown, qint64 iOSVersionMajor);
    // The note of an iPhone whose chat backup is end to end encrypted.
    static QString endToEndNote();

private:
    void readWhatsApp(quint64 source, const QString& folder, quint64 contactSection, quint64 contactPercent,
                      quint64 messageSection, quint64 messagePercent, bool fromBackup,
                      bool fillEmptyContacts);

    QPointer<mainwindowController> controller_;
    androidReadingTasks* views_;
    historyModeliTunesProtocol* backupModel_ = nullptr;
    std::function<bool()> ignoreAllMMS_;
};
