#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class historyModeliTunes;
class regView;

// The actions behind the options panel's backup-folder controls: moving the device-backup
// folder to a folder the user picks (the folder is replaced by a link, the former one moved
// aside as "Backup.N"), turning that off again with an offer to restore the former folder,
// and choosing the fast-backup folder. Alerts, folder choosers, the integrity check and the
// file browser are seams a test answers. Main thread only.
class backupFolderCustomizer {
public:
    enum class AlertKind { Warning, Information };
    // The system-integrity answer: this platform has no such tool, so "not applicable".
    enum class Integrity { NotApplicable, Enabled, ToolMissing };

    struct Seams {
        // Shows a modal alert; the index of the button pressed (the only one "OK" when none given).
        std::function<int(AlertKind, const QString& text, const QStringList& buttons)> alert;
        // A folder chooser: the chosen folder, empty on Cancel.
        std::function<QString()> chooseFolder;
        std::function<Integrity()> integrity;
        // Shows a folder (or a file selected in its parent) in the file browser.
        std::function<void(const QString& path)> reveal;
        // Opens an address in the browser.
        std::function<void(const QString& address)> openUrl;
        // After a change: the backups read again and the history list shown again.
        std::function<void()> reloadHistory;
        // The UI lock.
        std::function<bool()> locked;
    };

    // Settings naming the support address and the help site's base address, with ours.
    static const QString kSupportAddressKey;
    static const QString kHelpSiteKey;

    backupFolderCustomizer(regView* view, historyModeliTunes* backups, Seams seams);

    void buttonCustomizeBackupDirFullBackupClick();
    void checkboxCustomizeBackupDirClickFullBackup();
    void buttonCustomizeBackupDirFastBackupClick();
    void textCustomizeFastBackup1ValueClick();
    void textCustomizeFullBackup1ValueClick();

private:
    quint64 refreshStatus();
    int alert(AlertKind kind, const QString& text, const QStringList& buttons = {});
    // Puts back what clearing the way moved aside or deleted, after the user gave up.
    void restoreCleared(const QString& movedTo, bool deletedEmpty, const QString& deletedLink);

    regView* view_;
    historyModeliTunes* backups_;
    Seams seams_;
};
