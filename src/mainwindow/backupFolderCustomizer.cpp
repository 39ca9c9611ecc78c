/*
 * Carries out the options panel's backup-folder actions on the file system, with every dialog,
 * folder choice, integrity check and browser call going through the seams so a test can answer
 * them. Moving the full-backup location first clears the device-backup path according to the
 * status historyModeliTunes reports: a non-empty folder is renamed to "Backup.N", an empty one is
 * removed, or a link is removed. It then asks for a folder and links the device-backup path to
 * that folder's "Backup" folder. A Cancel or an unusable folder after the clearing puts back what
 * was cleared. Turning the option off removes the link and offers back the highest-numbered
 * "Backup.N" it finds, while the fast-backup choice is stored in the user defaults and mirrored
 * into the shared settings.
 */
#include "mainwindow/backupFolderCustomizer.h"

#include "iphone/historyModeliTunes.h"
#include "mainwindow/regView.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

const QString backupFolderCustomizer::kSupportAddressKey = QStringLiteral("CONST_SupportEmail");
const QString backupFolderCustomizer::kHelpSiteKey = QStringLiteral("CONST_HelpSiteURL");

namespace {

// A setting that is absent gives the fallback, but one that is present and empty comes back empty.
QString settingText(const QString& key, const QString& fallback) {
    const QVariant value = commonController::sharedInstance().getVar(key);
    return value.isValid() ? value.toString() : fallback;
}

QString support() {
    return settingText(backupFolderCustomizer::kSupportAddressKey, QStringLiteral("support@pavrondel.org"));
}

// std::filesystem needs the platform's byte form of the name, which QFile::encodeName gives, so
// names outside ASCII reach the same entry Qt would open.
std::filesystem::path native(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool isLink(const QString& path) {
    std::error_code error;
    // symlink_status does not follow the link, so a link whose target is gone still counts. Any
    // error leaves a status that is not a link, so the answer is false.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(native(path), error));
}

// Removes the entry only when it is a link, never a real folder. On failure the message is the
// file-system error, or "No link at ..." when the path was not a link at all.
bool removeLink(const QString& path, QString* message = nullptr) {
    std::error_code error;
    const bool removed = isLink(path) && std::filesystem::remove(native(path), error);
    if (!removed && message)
        *message =
            error ? QString::fromStdString(error.message()) : QStringLiteral("No link at %1").arg(path);
    return removed;
}

// Example: ".../Backup" with n 3 gives ".../Backup.3".
QString asidePath(const QString& p, int n) { return QStringLiteral("%1.%2").arg(p).arg(n); }

// QFileInfo::exists follows links, so a link pointing nowhere would look free; the link test keeps
// such a name from being taken.
bool existsOrLink(const QString& path) { return QFileInfo::exists(path) || isLink(path); }

// The chosen folder itself when it is named "Backup" in any letter case, else its "Backup".
QString backupFolderIn(QString chosen) {
    while (chosen.size() > 1 && chosen.endsWith(QLatin1Char('/'))) chosen.chop(1);
    // Trailing slashes are chopped first so that the last name is the one compared. For example,
    // "/data/backup/" stays "/data/backup", while "/data/" becomes "/data/Backup".
    if (QFileInfo(chosen).fileName().toLower() != QLatin1String("backup"))
        chosen += QStringLiteral("/Backup");
    return chosen;
}

}  // namespace

backupFolderCustomizer::backupFolderCustomizer(regView* view, historyModeliTunes* backups, Seams seams)
    : view_(view), backups_(backups), seams_(std::move(seams)) {}

// The model checks the link again before its status is read, so the answer reflects the file
// system now rather than a stored value.
quint64 backupFolderCustomizer::refreshStatus() {
    backups_->checkiTunesBackupPathSymLinkStatus();
    return backups_->iTunesBackupSymLinkStatus();
}

// With no alert seam every alert answers 0, the first button. With no buttons given, the alert
// shows a single "OK".
int backupFolderCustomizer::alert(AlertKind kind, const QString& text, const QStringList& buttons) {
    return seams_.alert
               ? seams_.alert(kind, text, buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons)
               : 0;
}

// Only one kind of clearing happens per attempt, so the first non-empty argument decides: the
// moved folder is renamed back, an emptied folder is made again, or the link is recreated to the
// target the settings recorded.
void backupFolderCustomizer::restoreCleared(const QString& movedTo, bool deletedEmpty,
                                            const QString& deletedLink) {
    const QString p = historyModeliTunes::deviceBackupFolder();
    if (!movedTo.isEmpty())
        QDir().rename(movedTo, p);
    else if (deletedEmpty)
        QDir().mkpath(p);
    else if (!deletedLink.isEmpty()) {
        std::error_code error;
        std::filesystem::create_directory_symlink(native(deletedLink), native(p), error);
    }
    refreshStatus();
}

void backupFolderCustomizer::buttonCustomizeBackupDirFullBackupClick() {
    const QString p = historyModeliTunes::deviceBackupFolder();
    const quint64 status = refreshStatus();
    const QString failed =
        QStringLiteral("Failed to customize iPhone backup location, please contact ") + support();
    QString movedTo;
    bool deletedEmpty = false;
    QString deletedLink;
    // For status 1, any entry inside, hidden and system ones included, means the folder is moved
    // aside under the first free name from "Backup.1" to "Backup.10". An empty folder is simply
    // removed.
    if (status == 1) {
        QDirIterator anything(p, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (anything.hasNext()) {
            for (int n = 1; n <= 10 && movedTo.isEmpty(); ++n) {
                const QString candidate = asidePath(p, n);
                if (existsOrLink(candidate)) continue;
                // A failed rename stops the search rather than trying the next number. With all
                // ten names taken or the rename failing, nothing has changed and the action ends
                // with the warning.
                if (!QDir().rename(p, candidate)) break;
                movedTo = candidate;
            }
            if (movedTo.isEmpty()) {
                alert(AlertKind::Warning, failed);
                return;
            }
        } else {
            if (!QDir().rmdir(p)) {
                alert(AlertKind::Warning, failed);
                return;
            }
            deletedEmpty = true;
        }
    } else if (status == 0) {
        // The link's target is read from the settings before the link goes, so that restoreCleared
        // can make the same link again.
        deletedLink = settingText(QStringLiteral("CONST_iTunesBackupSymLinkTargetDir"), QString());
        if (!removeLink(p)) {
            alert(AlertKind::Warning, failed);
            return;
        }
    } else if (status == 3) {
        alert(AlertKind::Warning, failed);
        return;
    }

    // When there is no integrity seam, the check counts as not applicable and the action goes on.
    const Integrity integrity = seams_.integrity ? seams_.integrity() : Integrity::NotApplicable;
    if (integrity == Integrity::ToolMissing) {
        alert(AlertKind::Warning, QStringLiteral("Failed to check SIP status, please contact ") + support());
        return;
    }
    if (integrity == Integrity::Enabled) {
        const int pressed =
            alert(AlertKind::Warning,
                  QStringLiteral(
                      "Failed to customize iPhone backup location, click 'How to disable SIP' for more info"),
                  {QStringLiteral("How to disable SIP"), QStringLiteral("Close")});
        // Button 0 is "How to disable SIP". The help page is built from the help-site setting, or
        // from the built-in base when that setting is absent.
        if (pressed == 0 && seams_.openUrl)
            seams_.openUrl(settingText(kHelpSiteKey, QStringLiteral("https://www.pavrondel.org/help/")) +
                           QStringLiteral("how-to-disable-enable-sip-on-mac.html"));
        return;
    }

    // Giving up here would leave the device-backup folder moved aside with nothing offering
    // it back, so a Cancel or an unusable folder puts back what was cleared.
    const QString chosen = seams_.chooseFolder ? seams_.chooseFolder() : QString();
    if (chosen.isEmpty()) {
        restoreCleared(movedTo, deletedEmpty, deletedLink);
        return;
    }
    const QString d = backupFolderIn(chosen);
    // An existing folder is used as it is; otherwise only its last level is made. If the chosen
    // parent is gone, mkdir fails and the cleared folder is put back.
    if (!QFileInfo(d).isDir() && !QDir().mkdir(d)) {
        restoreCleared(movedTo, deletedEmpty, deletedLink);
        alert(AlertKind::Warning,
              QStringLiteral(
                  "Can not access customized iPhone backup location, please choose another location"));
        return;
    }
    // The data folder's "MobileSync" may not exist yet on this platform.
    QDir().mkpath(QFileInfo(p).path());
    std::error_code error;
    // The error is not read. Success is judged by the status the model reports afterwards, which
    // must be 0.
    std::filesystem::create_directory_symlink(native(d), native(p), error);
    if (refreshStatus() != 0) {
        alert(AlertKind::Warning, QStringLiteral("Failed set customized iPhone backup location"));
    } else if (!movedTo.isEmpty()) {
        alert(AlertKind::Information,
              QStringLiteral(
                  "Successfully customized iPhone backup location, the original location renamed as '%1'")
                  .arg(QFileInfo(movedTo).fileName()));
    } else {
        alert(AlertKind::Information, QStringLiteral("Successfully customized iPhone backup location"));
    }
    // The panel is hidden and the history reloaded whether or not the link was made.
    view_->showCustomizeFullBackup(false);
    if (seams_.reloadHistory) seams_.reloadHistory();
}

void backupFolderCustomizer::checkboxCustomizeBackupDirClickFullBackup() {
    const QString p = historyModeliTunes::deviceBackupFolder();
    const quint64 status = refreshStatus();
    // Checking the box only shows the customize panel for statuses 1 and 2 and hides it otherwise;
    // nothing on disk changes.
    const bool on = view_->checkboxCustomizeBackupDirFullBackup()->isChecked();
    if (on) {
        view_->showCustomizeFullBackup(status == 1 || status == 2);
        return;
    }
    // When the box is unchecked with status 1 or 2 there is no link to undo, so the panel is just
    // hidden.
    if (status == 1 || status == 2) {
        view_->showCustomizeFullBackup(false);
        return;
    }
    QString message;
    // A failed removal is reported, but the search for a former folder still runs.
    if (!removeLink(p, &message)) alert(AlertKind::Warning, message);
    bool found = false;
    // Counting down offers the highest-numbered former folder first. The loop stops at the first
    // folder found, so at most one is offered.
    for (int n = 10; n >= 1 && !found; --n) {
        const QString former = asidePath(p, n);
        if (!QFileInfo(former).isDir()) continue;
        found = true;
        const int pressed =
            alert(AlertKind::Information,
                  QStringLiteral("Turned off customized iPhone backup location. Original backup "
                                 "'%1' found, please 'Restore' or 'Open' it")
                      .arg(QFileInfo(former).fileName()),
                  {QStringLiteral("Restore"), QStringLiteral("Open"), QStringLiteral("OK")});
        // "Restore" renames the former folder back into the device-backup path, which the removed
        // link left free. "Open" shows the folder, and "OK" leaves it where it is.
        if (pressed == 0)
            QDir().rename(former, p);
        else if (pressed == 1 && seams_.reveal)
            seams_.reveal(former);
    }
    if (!found)
        alert(AlertKind::Information,
              QStringLiteral("Successfully turned off customized iPhone backup location"));
    refreshStatus();
    if (seams_.reloadHistory) seams_.reloadHistory();
    view_->showCustomizeFullBackup(false);
}

void backupFolderCustomizer::buttonCustomizeBackupDirFastBackupClick() {
    const QString chosen = seams_.chooseFolder ? seams_.chooseFolder() : QString();
    // A Cancel ends the action here with nothing changed.
    if (chosen.isEmpty()) return;
    QString d = backupFolderIn(chosen);
    if (!QFileInfo(d).isDir() && !QDir().mkdir(d)) {
        alert(AlertKind::Warning,
              QStringLiteral(
                  "Can not access customized iPhone backup location, please choose another location"));
        return;
    }
    // The stored folder always ends in a slash, so "/data/Backup" is kept as "/data/Backup/".
    if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
    alert(AlertKind::Information, QStringLiteral("Successfully customized fast backup location"));
    // The folder is written to the user defaults and synced so it survives a restart, and it is
    // set in the shared settings so readers in this run see it at once.
    UserDefaults::standard().setValue(QStringLiteral("CONST_FastBackupDir"), d);
    UserDefaults::standard().sync();
    commonController::sharedInstance().setVar(QStringLiteral("CONST_FastBackupDir"), d);
    view_->showCustomizeFastBackup(false);
    if (seams_.reloadHistory) seams_.reloadHistory();
}

void backupFolderCustomizer::textCustomizeFastBackup1ValueClick() {
    // Clicks while the UI lock is held are ignored.
    if (seams_.locked && seams_.locked()) return;
    const QString folder = settingText(QStringLiteral("CONST_FastBackupDir"), QString());
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && seams_.reveal) seams_.reveal(folder);
}

void backupFolderCustomizer::textCustomizeFullBackup1ValueClick() {
    if (seams_.locked && seams_.locked()) return;
    const QVariant stored =
        commonController::sharedInstance().getVar(QStringLiteral("CONST_iTunesBackupSymLinkStatus"));
    // With no stored status, the device-backup folder itself is shown. Statuses 0 and 3 show the
    // link's recorded target instead.
    const qint64 status = stored.isValid() ? stored.toLongLong() : 1;
    const QString folder = (status == 0 || status == 3)
                               ? settingText(QStringLiteral("CONST_iTunesBackupSymLinkTargetDir"), QString())
                               : historyModeliTunes::deviceBackupFolder();
    // Nothing is shown when the folder is not there or no reveal seam is set.
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && seams_.reveal) seams_.reveal(folder);
}
