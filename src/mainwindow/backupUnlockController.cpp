/*
 * Runs the password panel's unlock of an encrypted iPhone backup. The click picks the backup for
 * the current source, takes the UI lock, resets the message and database choices, and hands a
 * UTF-8 copy of the password to unlockBackup_ThreadStart. The derivation runs on a global queue,
 * wipes its bytes, and posts its result back to the main thread. There, unlockBackup_ThreadFinish
 * either starts the backup's reading or shows the error and releases the lock. A shared token,
 * dropped by the destructor, lets a result that arrives after this object is gone be discarded
 * unread.
 */
#include "mainwindow/backupUnlockController.h"

#include "iphone/historyModeliTunes.h"
#include "iphone/iDeviceBackupFlow.h"
#include "iphone/method1Controller.h"
#include "iphone/widgets/needBackupPasswordView.h"
#include "controls/NSCustomSegmentedControl.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/readingTasksProtocol.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>

#include <openssl/crypto.h>

backupUnlockController::backupUnlockController(mainwindowController& controller,
                                               needBackupPasswordView* panel)
    : QObject(panel), controller_(controller), panel_(panel) {
    connect(panel->backupUnlockButton(), &QPushButton::clicked, this, [this] { backupUnlockButtonClick(); });
    connect(panel->backupPasswordClearButton(), &QPushButton::clicked, this,
            [this] { backupPasswordClearButtonClick(); });
}

// Dropping the token makes every pending result's weak lock fail, so no worker calls back into a
// destroyed object.
backupUnlockController::~backupUnlockController() { alive_.reset(); }

iTunesBackupInfoPtr backupUnlockController::selectedBackup() {
    historyModeliTunes* model = controller_.myHistoryModeliTunes();
    if (!model) return nullptr;
    // Only sources 6 and 7 yield a backup. Any other source gives none, and the click then does
    // nothing.
    switch (controller_.getCurrentSource()) {
        case 6: {
            // The connected iPhone: its backup in the folder of the backup mode.
            const QString mode = commonController::sharedInstance()
                                     .getVar(QStringLiteral("CONST_BACKUPMODE"), QStringLiteral("1"))
                                     .toString();
            // Backup mode "1", the default, uses the fast-backup folder, and any other mode uses
            // the device-backup folder. Trailing slashes are dropped before the UDID is added, so
            // "/b/" with UDID "abc" gives "/b/abc/".
            QString parent = mode == QLatin1String("1")
                                 ? commonController::sharedInstance()
                                       .getVar(QStringLiteral("CONST_FastBackupDir"), QString())
                                       .toString()
                                 : historyModeliTunes::deviceBackupFolder();
            while (parent.endsWith(QLatin1Char('/'))) parent.chop(1);
            method1Controller* watcher = controller_.myMothod1Controller();
            const QString udid = watcher ? watcher->getDeviceInfo(QStringLiteral("UDID")) : QString();
            const QString path = QStringLiteral("%1/%2/").arg(parent, udid);
            // The backup is read into the model first, because the lookup below is keyed by that
            // same path.
            model->readiTunesBackup(path, mode);
            const iTunesBackupInfoPtr info = model->backups().value(path);
            if (iDeviceBackupFlow* flow = controller_.myiDeviceBackupFlow())
                flow->iDeviceContentGot(
                    watcher ? watcher->getDeviceInfo(QStringLiteral("DeviceName")) : QString(), path);
            return info;
        }
        case 7: {
            const historyIndexCellPtr cell = controller_.myHistoryIndexController()->getCellSelected();
            // Only a selected row of cell type 7 stands for a backup folder, and its index path is
            // the model's key.
            if (!cell || cell->indexCellType() != 7) return nullptr;
            return model->backups().value(cell->indexPath());
        }
        default:
            return nullptr;
    }
}

void backupUnlockController::backupUnlockButtonClick() {
    // The click is ignored with no panel, while the UI lock is held, or with an empty entry.
    if (!panel_ || controller_.dontClick() || panel_->backupPassword()->text().isEmpty()) return;
    const iTunesBackupInfoPtr info = selectedBackup();
    if (!info) return;

    controller_.setDontClick(true);
    panel_->backupUnlockButton()->setText(QStringLiteral("Checking Password..."));
    panel_->backupUnlockButton()->setEnabled(false);
    panel_->backupPassword()->setEnabled(false);
    panel_->repaint();

    // The source and database-type choices go back to 0 and the first segment is selected before
    // the worker starts.
    controller_.setCurrentMessageSourceCopy(0);
    controller_.setCurrentMessageSourceDisplay(0);
    controller_.setCurrentDBTypeMainCopy(0);
    controller_.setCurrentDBTypeMainDisplay(0);
    controller_.myMainwindowView()->myRightView()->segmentControlDBTypeMain()->setSelectedSegment(0);

    unlockBackup_ThreadStart(panel_->backupPassword()->text().toUtf8(), info);
}

void backupUnlockController::restoreButton() {
    if (!panel_) return;
    panel_->backupUnlockButton()->setText(QStringLiteral("OK"));
    panel_->backupUnlockButton()->setEnabled(true);
    panel_->backupPassword()->setEnabled(true);
}

void backupUnlockController::unlockBackup_ThreadStart(QByteArray password,
                                                      const iTunesBackupInfoPtr& backupInfo) {
    // This method is also called directly, so the backup is checked here: only one whose
    // encryption state is 2 goes to the worker.
    if (!backupInfo || backupInfo->isEncrypted() != 2) {
        // Only a locked backup has a password to check; anything else would leave the panel
        // checking and the window locked for good.
        OPENSSL_cleanse(password.data(), size_t(password.size()));
        restoreButton();
        controller_.setDontClick(false);
        return;
    }
    historyModeliTunes* model = controller_.myHistoryModeliTunes();
    running_ = true;
    // One buffer, shared by every copy of the task, so that the wipe reaches the only copy.
    auto secret = std::make_shared<QByteArray>(std::move(password));
    // The worker captures this but touches it only in the main-thread step, after the token check.
    Dispatch::global([this, model, secret, backupInfo, alive = std::weak_ptr<int>(alive_)] {
        bool tooManyRounds = false;
        const bool unlocked = model && model->unlockBackup(backupInfo, *secret, &tooManyRounds);
        // The bytes are wiped whether or not the password was right, before the result leaves the
        // worker.
        OPENSSL_cleanse(secret->data(), size_t(secret->size()));
        secret->clear();
        Dispatch::mainAsync([this, alive, unlocked, tooManyRounds, backupInfo] {
            if (!alive.lock()) return;
            running_ = false;
            unlockBackup_ThreadFinish(unlocked, backupInfo, tooManyRounds);
        });
    });
}

void backupUnlockController::unlockBackup_ThreadFinish(bool success, const iTunesBackupInfoPtr& backupInfo,
                                                       bool tooManyRounds) {
    restoreButton();
    if (success && backupInfo) {
        // State 3 means a later unlock start finds the backup not in state 2 and does not send it
        // to the worker again.
        backupInfo->setIsEncrypted(3);
        // The backup is open: the typed password has done its work.
        if (panel_) panel_->backupPassword()->clear();
        // The UI lock stays held on success. The loaded data is reset and the index started before
        // the backup's reading task begins with a forced read.
        controller_.ResetDataLoaded();
        controller_.DisplayIndex_StartCommon(0, true);
        controller_.readingTasks()->DisplayIndex_iOS_SMSFromBackup_ThreadStart(
            backupInfo, controller_.getCurrentSource(), true, 0, 0);
        return;
    }
    // On failure the entry keeps the typed password for a retry. The notice says whether the
    // derivation rounds or the password were refused.
    if (panel_)
        panel_->setNotification(tooManyRounds ? QString::fromLatin1(historyModeliTunes::kTooManyRoundsText)
                                              : QStringLiteral("Password Error, Please Retry!"));
    controller_.setDontClick(false);
}

void backupUnlockController::backupPasswordClearButtonClick() {
    if (panel_) panel_->backupPassword()->clear();
}
