// The choices of page 2, Go, and the copy and unpack tasks with their progress.
#include "controls/NSTextField2.h"
#include "messenger/MessengerDownloadCopy.h"
#include "messenger/MessengerMessageManager.h"
#include "messenger/widgets/facebookView.h"
#include "messenger/widgets/facebookViewHost.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"
#include "platform/NoFollow.h"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr quint64 kNotifyType = 6;          // the import view's own bar
constexpr quint64 kMessengerCellType = 10;  // the Messenger row of the history list
constexpr int kQuestionIconSize = 26;

// A download chosen again replaces the working copy of the one before instead of joining it:
// copying skips names already there and unpacking writes over them, so without this the
// checks would pass on the old files and the reader would read them again, or both merged.
// A link in the copy's place goes as a link: the folder it leads to is not the copy.
void removeEarlierCopy(const QString& target) { NoFollow::removeAll(target); }

QImage svgImage(const QString& name) {
    return commonController::sharedInstance().getResourceByName(name, kQuestionIconSize, kQuestionIconSize,
                                                                QStringLiteral("svg"));
}

}  // namespace

QString facebookView::zipCutShortText() {
    return QStringLiteral(
        "The zip file could not be read to its end: it may not have been downloaded completely. Please "
        "download it again.");
}

int facebookView::ask(const QImage& icon, const QString& message, const QString& text,
                      const QStringList& buttons) {
    if (!dialogs_.runAlert) return -1;
    return dialogs_.runAlert({icon, message, text, buttons});
}

// ---- the four choices ------------------------------------------------------------------------

void facebookView::step2Line2Click() { choose(Choice::PlainZip); }
void facebookView::step2Line2DirectoryClick() { choose(Choice::PlainFolder); }
void facebookView::step2Line3Click() { choose(Choice::EncryptedZip); }
void facebookView::step2Line3DirectoryClick() { choose(Choice::EncryptedFolder); }

void facebookView::choose(Choice choice) {
    // The choice labels still send their action while shown disabled: a second task must not
    // start while one runs.
    if (!reader_ || !host_ || host_->dontClick() || taskRunning_ || !dialogs_.choosePath) return;
    const bool plain = choice == Choice::PlainZip || choice == Choice::PlainFolder;
    const bool folder = choice == Choice::PlainFolder || choice == Choice::EncryptedFolder;
    QString title;
    switch (choice) {
        case Choice::PlainFolder:
            title = QStringLiteral("Select Facebook Messenger Folder");
            break;
        case Choice::PlainZip:
            title = QStringLiteral("Select Facebook Messenger Zip File");
            break;
        case Choice::EncryptedFolder:
            title = QStringLiteral("Select Facebook Encrypted Messenger Folder");
            break;
        case Choice::EncryptedZip:
            title = QStringLiteral("Select Facebook Encrypted Messenger Zip File");
            break;
    }
    const QString path = dialogs_.choosePath(title, folder);
    if (path.isEmpty()) return;

    // The first choice of an import removes the working copies of the import before.
    if (reader_->FMessageBackupFolder().isEmpty() && reader_->FEncryptedMessageBackupFolder().isEmpty())
        host_->CleanupBeforeReadMessengerDB(kMessengerCellType);
    // A folder leaves no path behind, so that the Messenger row shows this view again.
    if (plain)
        reader_->setFMessageBackupPath(folder ? QString() : path);
    else
        reader_->setFEncryptedMessageBackupPath(path);
    const QString working = host_->getDeviceTypeDataDir(false);
    if (plain)
        reader_->setFMessageBackupFolder(working + QStringLiteral("facebook/"));
    else
        reader_->setFEncryptedMessageBackupFolder(working + QStringLiteral("encrypted/"));
    host_->updateHistoryIndexFacebook(QStringLiteral("Reading Messenger Messages"), true);

    startReadFacebookMessages(plain);
    switch (choice) {
        case Choice::PlainFolder:
            CopyFacebookMessage_ThreadStart(path);
            break;
        case Choice::PlainZip:
            UnzipFacebookMessage_ThreadStart(path);
            break;
        case Choice::EncryptedFolder:
            CopyFacebookEncryptedMessage_ThreadStart(path);
            break;
        case Choice::EncryptedZip:
            UnzipFacebookEncryptedMessage_ThreadStart(path);
            break;
    }
}

// ---- Go -----------------------------------------------------------------------------------------

void facebookView::step2GoClick() {
    if (!host_ || host_->dontClick() || taskRunning_) return;
    if (!reader_ || reader_->FMessageBackupFolder().isEmpty()) {
        const int answer =
            ask(svgImage(QStringLiteral("facebookselect")), QStringLiteral("Facebook Messages"),
                QStringLiteral("Click Yes to select the folder or file containing Facebook messages."),
                {QStringLiteral("Yes"), QStringLiteral("Ignore")});
        if (answer == 0) {
            step2Line2Click();
            return;
        }
        if (answer != 1) return;  // closed without an answer
    }
    if (!reader_ || reader_->FEncryptedMessageBackupFolder().isEmpty()) {
        const int answer = ask(
            svgImage(QStringLiteral("messengerselect")), QStringLiteral("Facebook Encrypted Messages"),
            QStringLiteral("Click Yes to select the folder or file containing Facebook Encrypted messages."),
            {QStringLiteral("Yes"), QStringLiteral("Cancel"), QStringLiteral("Ignore")});
        if (answer == 0) {
            step2Line3Click();
            return;
        }
        if (answer != 2) return;  // "Cancel", or closed without an answer
    }
    host_->DisplayIndex_StartCommon(0, true);
    host_->setDontClick(true);
    host_->DisplayIndex_MessengerFromFacebookBackup_ThreadStart(false);
}

// ---- copy and unpack tasks ----------------------------------------------------------------------

void facebookView::CopyFacebookMessage_ThreadStart(const QString& folder) {
    const QString target = reader_->FMessageBackupFolder();
    QPointer<facebookView> self(this);
    Dispatch::global([self, folder, target] {
        removeEarlierCopy(target);
        // A folder refused by its budget says why; otherwise the check decides.
        const QString error = MessengerDownloadCopy::copyFolder(folder, target, kNotifyType).error;
        Dispatch::mainAsync([self, error] {
            if (self) self->CopyUnzipFacebookMessage_ThreadFinish(error.isEmpty(), error);
        });
    });
}

void facebookView::CopyFacebookEncryptedMessage_ThreadStart(const QString& folder) {
    const QString target = reader_->FEncryptedMessageBackupFolder() + QStringLiteral("messages/");
    QPointer<facebookView> self(this);
    Dispatch::global([self, folder, target] {
        removeEarlierCopy(target);
        // A folder refused by its budget says why; otherwise the check decides.
        const QString error = MessengerDownloadCopy::copyFolder(folder, target, kNotifyType).error;
        Dispatch::mainAsync([self, error] {
            if (self) self->CopyUnzipFacebookEncryptedMessage_ThreadFinish(error.isEmpty(), error);
        });
    });
}

void facebookView::UnzipFacebookMessage_ThreadStart(const QString& zipFile) {
    const QString target = reader_->FMessageBackupFolder();
    QPointer<facebookView> self(this);
    Dispatch::global([self, zipFile, target] {
        removeEarlierCopy(target);
        QString error;
        const bool whole = MessengerDownloadCopy::unzip(zipFile, target, kNotifyType, &error);
        // A zip cut short gets the view's own advice; another failure (a bomb) its reason.
        if (!MessengerDownloadCopy::hasEndRecord(zipFile)) error.clear();
        Dispatch::mainAsync([self, whole, error] {
            if (self) self->CopyUnzipFacebookMessage_ThreadFinish(whole, error);
        });
    });
}

void facebookView::UnzipFacebookEncryptedMessage_ThreadStart(const QString& zipFile) {
    const QString target = reader_->FEncryptedMessageBackupFolder() + QStringLiteral("messages/");
    QPointer<facebookView> self(this);
    Dispatch::global([self, zipFile, target] {
        removeEarlierCopy(target);
        QString error;
        const bool whole = MessengerDownloadCopy::unzip(zipFile, target, kNotifyType, &error);
        // A zip cut short gets the view's own advice; another failure (a bomb) its reason.
        if (!MessengerDownloadCopy::hasEndRecord(zipFile)) error.clear();
        Dispatch::mainAsync([self, whole, error] {
            if (self) self->CopyUnzipFacebookEncryptedMessage_ThreadFinish(whole, error);
        });
    });
}

void facebookView::CopyUnzipFacebookMessage_ThreadFinish(bool unpackedWhole, const QString& unpackError) {
    const QString error = !unpackedWhole
                              ? (unpackError.isEmpty() ? zipCutShortText() : unpackError)
                              : MessengerMessageManager::CheckMessageBackup(reader_->FMessageBackupFolder());
    if (error.isEmpty()) {
        if (host_) host_->messengerDownloadChanged();
        showFacebookViewStep2();
    }
    finishReadFacebookMessages(true, error);
}

void facebookView::CopyUnzipFacebookEncryptedMessage_ThreadFinish(bool unpackedWhole,
                                                                 const QString& unpackError) {
    QString error;
    if (!unpackedWhole)
        error = unpackError.isEmpty() ? zipCutShortText() : unpackError;
    else if (!reader_->CheckEncryptedMessageBackup(reader_->FEncryptedMessageBackupFolder() +
                                                   QStringLiteral("messages/")))
        error = QStringLiteral("The name of the folder or zip file is like messages(.zip).");
    if (error.isEmpty()) {
        if (host_) host_->messengerDownloadChanged();
        showFacebookViewStep2();
    }
    finishReadFacebookMessages(false, error);
}

void facebookView::finishReadFacebookMessages(bool plain, const QString& errorMessage) {
    if (host_) host_->setDontClick(false);
    taskRunning_ = false;
    for (NSTextField2* choice : {step2Line2_, step2Line3_, step2Line2Directory_, step2Line3Directory_}) {
        choice->setEnabled(true);
        choice->show();
    }
    step2Line2Or_->show();
    step2Line3Or_->show();
    step2Go_->setEnabled(true);
    step2Progress_->hide();
    if (errorMessage.isEmpty()) {
        showFinishedRow();
        return;
    }

    if (plain) {
        MessengerDownloadCopy::removeCopy(reader_->FMessageBackupFolder());
        reader_->setFMessageBackupPath(QString());
        reader_->setFMessageBackupFolder(QString());
    } else if (!reader_->FEncryptedMessageBackupFolder().isEmpty()) {
        MessengerDownloadCopy::removeCopy(reader_->FEncryptedMessageBackupFolder() +
                                          QStringLiteral("messages/"));
        reader_->setFEncryptedMessageBackupPath(QString());
        reader_->setFEncryptedMessageBackupFolder(QString());
    }
    // The row no longer holds a download: its icon says so again.
    setRowIcons();
    showFinishedRow();
    ask(commonController::sharedInstance().getResourceByName(QStringLiteral("warning2x"),
                                                             QStringLiteral("png")),
        plain ? QStringLiteral("No Facebook Message Found")
              : QStringLiteral("No Facebook Encrypted Message Found"),
        errorMessage, {QStringLiteral("Close")});
}

// The import is over: the row says whether it holds a download, no longer that one is read.
void facebookView::showFinishedRow() {
    if (!host_) return;
    const bool holds =
        !reader_->FMessageBackupFolder().isEmpty() || !reader_->FEncryptedMessageBackupFolder().isEmpty();
    host_->updateHistoryIndexFacebook(
        holds ? QStringLiteral("Messenger Messages") : QStringLiteral("Read Messenger Messages"), true);
}

// ---- progress -----------------------------------------------------------------------------------

void facebookView::setupProgressSection(quint64 section, quint64 percent, double max) {
    if (section == 0) return;
    if (section == 1) {
        if (step2Progress_->isHidden()) step2Progress_->show();
        step2Progress_->setTextVisible(false);
    }
    // Section 1 empties the table and resets the bar to 0 of 100 before its entry is stored.
    progress_.setupProgressSection(section, percent, max, 0, kNotifyType);
}

void facebookView::setProgressPos(quint64 section, double pos) {
    progress_.setProgressPos(section, pos, kNotifyType);
}

void facebookView::setupProgressSection(quint64 section, quint64 percent, double max, quint64, quint64) {
    setupProgressSection(section, percent, max);
}

void facebookView::setProgressPos(quint64 section, double pos, quint64) { setProgressPos(section, pos); }
