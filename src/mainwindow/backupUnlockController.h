#pragma once

#include "iphone/iTunesBackupInfo.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

class mainwindowController;
class needBackupPasswordView;

// The main window controller's unlock of an encrypted iPhone backup behind the password
// panel: the unlock button's click finds the backup of the selected history row (the
// connected iPhone's backup in the folder of the backup mode, or a backup folder's), takes
// the UI lock and hands the password to a worker, which derives the keys and decrypts the
// file index (historyModeliTunes::unlockBackup); the finish starts the backup's reading task,
// or asks again with the lock released and the entry kept. The clear button empties the
// entry.
//
// The password is never logged or shown, and no copy of ours outlives the unlock: the
// worker's bytes are wiped after the derivation, and the entry is emptied once the backup
// opens. Main thread; the worker touches no widget.
class backupUnlockController : public QObject {
    Q_OBJECT
public:
    backupUnlockController(mainwindowController& controller, needBackupPasswordView* panel);
    ~backupUnlockController() override;

    void backupUnlockButtonClick();
    void unlockBackup_ThreadStart(QByteArray password, const iTunesBackupInfoPtr& backupInfo);
    // `tooManyRounds`: the keybag was refused for its derivation rounds, not the password.
    void unlockBackup_ThreadFinish(bool success, const iTunesBackupInfoPtr& backupInfo,
                                   bool tooManyRounds = false);
    void backupPasswordClearButtonClick();

    // True once the last worker has ended (tests).
    bool workerEnded() const { return !running_; }

private:
    iTunesBackupInfoPtr selectedBackup();
    void restoreButton();

    mainwindowController& controller_;
    QPointer<needBackupPasswordView> panel_;
    bool running_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
