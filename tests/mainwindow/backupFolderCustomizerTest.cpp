/*
 * Exercises the backup folder customizer against the device backup folder location, with every
 * outside effect replaced by a recording seam. Alerts are captured and answered with a preset
 * button index, the folder chooser returns a prepared path, and the integrity check returns a
 * value set per case. Each test arranges files under the folder's parent, calls one customizer
 * action, and then checks three things: the status the history model recomputes from disk, the
 * last alert text, and the files left behind. SetUp clears the four stored settings so that no
 * test inherits link state, target folder, fast folder or backup mode.
 */
#include "iphone/historyModeliTunes.h"
#include "mainwindow/backupFolderCustomizer.h"
#include "controls/radioSegmentedControl.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/regView.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>

namespace {

using Kind = backupFolderCustomizer::AlertKind;
using Integrity = backupFolderCustomizer::Integrity;

// One recorded alert; buttons are not stored here, only the last alert's buttons are kept, in
// lastButtons.
struct Alert {
    Kind kind;
    QString text;
};

// Creates any missing parent folders, then a one-byte file; a failed ASSERT here returns only from
// this helper, not from the calling test.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Converts through Qt's file-name encoding so std::filesystem addresses the same bytes as the Qt
// calls on that path.
std::filesystem::path nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

class BackupFolders : public ::testing::Test {
public:
    // p is the device backup folder and mobileSync is its parent; remove_all deletes a symbolic
    // link itself rather than its target, so a link left at p is removed as well.
    void SetUp() override {
        p = historyModeliTunes::deviceBackupFolder();
        mobileSync = QFileInfo(p).path();
        QDir(mobileSync).removeRecursively();
        std::filesystem::remove_all(nativePath(mobileSync));
        // Stored as empty QVariants so the customizer and the panel see these settings as unset.
        for (const char* key : {"CONST_iTunesBackupSymLinkStatus", "CONST_iTunesBackupSymLinkTargetDir",
                                "CONST_FastBackupDir", "CONST_BACKUPMODE"})
            commonController::sharedInstance().setVar(QString::fromLatin1(key), QVariant());
        backupFolderCustomizer::Seams seams;
        // The returned answer is the index of the pressed button; the turning-off test uses 0 for
        // Restore and 1 for Open.
        seams.alert = [this](Kind kind, const QString& text, const QStringList& buttons) {
            alerts.push_back({kind, text});
            lastButtons = buttons;
            return answer;
        };
        // An empty chosen path stands for Cancel in the chooser.
        seams.chooseFolder = [this] { return chosen; };
        seams.integrity = [this] { return integrity; };
        seams.reveal = [this](const QString& path) { revealed.append(path); };
        seams.openUrl = [this](const QString& address) { opened.append(address); };
        seams.reloadHistory = [this] { ++reloads; };
        // Follows the controller's flag, so the fast backup test can check that a reveal is
        // refused while setDontClick(true) is in force.
        seams.locked = [this] { return controller.dontClick(); };
        // Built only after every seam is filled in, on the same panel and history model that
        // status() and the panel checks read.
        customizer =
            std::make_unique<backupFolderCustomizer>(&panel, controller.myHistoryModeliTunes(), seams);
    }
    // Only the parent folder is removed here; elsewhere is deleted when the QTemporaryDir is
    // destroyed.
    void TearDown() override { std::filesystem::remove_all(nativePath(mobileSync)); }

    // Re-checks the link on disk before reading, so the status reflects the files and not a value
    // stored earlier.
    quint64 status() {
        controller.myHistoryModeliTunes()->checkiTunesBackupPathSymLinkStatus();
        return controller.myHistoryModeliTunes()->iTunesBackupSymLinkStatus();
    }
    // Yields an empty string when no alert came, which is what the Cancel cases expect.
    QString lastText() const { return alerts.empty() ? QString() : alerts.back().text; }

    mainwindowController controller;
    regView panel;
    std::unique_ptr<backupFolderCustomizer> customizer;
    QTemporaryDir elsewhere;
    QString p, mobileSync, chosen;
    Integrity integrity = Integrity::NotApplicable;
    int answer = 0;
    int reloads = 0;
    std::vector<Alert> alerts;
    QStringList lastButtons, revealed, opened;
};

TEST_F(BackupFolders, ModeSegmentsChooseTheBox) {
    // The mode control's action lives with the other option actions; here only the boxes.
    panel.showCustomizeFullBackup(false);
    EXPECT_FALSE(panel.boxBackupModeFull()->isHidden());
    panel.showCustomizeFastBackup(false);
    EXPECT_FALSE(panel.boxBackupModeFast()->isHidden());
    EXPECT_TRUE(panel.boxBackupModeFull()->isHidden());
}

TEST_F(BackupFolders, CustomizingTheDeviceBackupFolder) {
    struct Case {
        const char* name;
        std::function<void(BackupFolders&)> arrange;
        QString chosenName;  // under the temporary folder; empty: Cancel
        Integrity integrity;
        quint64 statusAfter;
        QString alertText;
        std::function<void(BackupFolders&)> check;
    };
    const QString success = QStringLiteral("Successfully customized iPhone backup location");
    const std::vector<Case> cases = {
        {"non-empty folder moved to the first free name",
         [](BackupFolders& t) {
             // Backup.1 is already taken, so the non-empty folder must move to Backup.2, and the
             // link then points to a new Backup folder inside the chosen Disk.
             touch(t.p + "/device1/Manifest.db");
             QDir().mkpath(t.p + ".1");
         },
         "Disk", Integrity::NotApplicable, 0, success + ", the original location renamed as 'Backup.2'",
         [](BackupFolders& t) {
             EXPECT_TRUE(QFileInfo::exists(t.p + ".2/device1/Manifest.db"));
             EXPECT_EQ(QFileInfo(t.p).symLinkTarget(), t.elsewhere.filePath("Disk/Backup"));
         }},
        {"empty folder deleted", [](BackupFolders& t) { QDir().mkpath(t.p); }, "Disk",
         Integrity::NotApplicable, 0, success,
         [](BackupFolders& t) { EXPECT_FALSE(QFileInfo::exists(t.p + ".1")); }},
        {"a folder named Backup in any case is used itself", [](BackupFolders&) {}, "Stuff/bAcKuP",
         Integrity::NotApplicable, 0, success,
         [](BackupFolders& t) {
             // The chosen folder is linked directly with no Backup subfolder added, even though
             // its name differs from Backup in case.
             EXPECT_EQ(QFileInfo(t.p).symLinkTarget(), t.elsewhere.filePath("Stuff/bAcKuP"));
         }},
        {"all ten names taken",
         [](BackupFolders& t) {
             touch(t.p + "/keep");
             // With Backup.1 through Backup.10 all present no free name is left; the case expects
             // status 1 and the original folder untouched.
             for (int n = 1; n <= 10; ++n) QDir().mkpath(t.p + "." + QString::number(n));
         },
         "Disk", Integrity::NotApplicable, 1,
         "Failed to customize iPhone backup location, please contact support@pavrondel.org",
         [](BackupFolders& t) { EXPECT_TRUE(QFileInfo::exists(t.p + "/keep")); }},
        {"integrity enabled leaves the folder moved aside", [](BackupFolders& t) { touch(t.p + "/keep"); },
         "Disk", Integrity::Enabled, 2,
         "Failed to customize iPhone backup location, click 'How to disable SIP' for more info",
         [](BackupFolders& t) {
             // The folder has already moved aside to Backup.1 when the integrity check fails, and
             // it stays there; exactly one help page is opened.
             EXPECT_TRUE(QFileInfo::exists(t.p + ".1/keep"));
             ASSERT_EQ(t.opened.size(), 1);
             EXPECT_TRUE(t.opened[0].endsWith("how-to-disable-enable-sip-on-mac.html"));
         }},
        {"integrity tool missing",
         [](BackupFolders& t) { touch(t.p + "/keep"); },
         "Disk",
         Integrity::ToolMissing,
         2,
         "Failed to check SIP status, please contact support@pavrondel.org",
         {}},
        {"Cancel puts the folder back", [](BackupFolders& t) { touch(t.p + "/keep"); }, "",
         Integrity::NotApplicable, 1, "",
         [](BackupFolders& t) {
             // After Cancel the contents are back at the original path and no Backup.1 is left
             // behind.
             EXPECT_TRUE(QFileInfo::exists(t.p + "/keep"));
             EXPECT_FALSE(QFileInfo::exists(t.p + ".1"));
         }},
        {"Cancel puts an empty folder back",
         [](BackupFolders& t) { QDir().mkpath(t.p); },
         "",
         Integrity::NotApplicable,
         1,
         "",
         {}},
        {"a dead link fails at once",
         [](BackupFolders& t) {
             QDir().mkpath(t.mobileSync);
             // The link target does not exist, so the case expects status 3 and a failure alert
             // without the chooser being used.
             std::filesystem::create_directory_symlink("/nonexistent/pavrondel", nativePath(t.p));
         },
         "Disk",
         Integrity::NotApplicable,
         3,
         "Failed to customize iPhone backup location, please contact support@pavrondel.org",
         {}},
    };
    // Cases share one fixture, so disk state, alerts and opened pages are reset on each pass;
    // revealed and reloads are not reset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(nativePath(mobileSync));
        QDir(elsewhere.path()).removeRecursively();
        QDir().mkpath(elsewhere.path());
        alerts.clear();
        opened.clear();
        c.arrange(*this);
        chosen = c.chosenName.isEmpty() ? QString() : elsewhere.filePath(c.chosenName);
        // The chosen folder is created so the chooser hands back an existing folder.
        if (!chosen.isEmpty()) QDir().mkpath(chosen);
        integrity = c.integrity;
        answer = 0;
        customizer->buttonCustomizeBackupDirFullBackupClick();
        EXPECT_EQ(status(), c.statusAfter);
        EXPECT_EQ(lastText(), c.alertText);
        if (c.check) c.check(*this);
    }
}

// Former folders Backup.1 and Backup.3 plus a live link make the starting status 0.
TEST_F(BackupFolders, TurningOffOffersTheHighestFormerFolderAndRestores) {
    touch(p + ".1/old1");
    touch(p + ".3/old3");
    QDir().mkpath(elsewhere.filePath("Backup"));
    QDir().mkpath(mobileSync);
    std::filesystem::create_directory_symlink(nativePath(elsewhere.filePath("Backup")), nativePath(p));
    ASSERT_EQ(status(), 0u);
    // On with the link in place: the box shows the link's folder.
    panel.checkboxCustomizeBackupDirFullBackup()->setChecked(true);
    customizer->checkboxCustomizeBackupDirClickFullBackup();
    EXPECT_EQ(panel.textCustomizeFullBackup1Value()->text(), elsewhere.filePath("Backup"));

    panel.checkboxCustomizeBackupDirFullBackup()->setChecked(false);
    answer = 0;  // Restore
    // Backup.3, the highest former folder, is offered; answering Restore moves its contents back
    // into p, giving status 1 and at least one history reload.
    customizer->checkboxCustomizeBackupDirClickFullBackup();
    EXPECT_EQ(lastText(),
              QStringLiteral("Turned off customized iPhone backup location. Original backup 'Backup.3' "
                             "found, please 'Restore' or 'Open' it"));
    EXPECT_EQ(lastButtons, (QStringList{"Restore", "Open", "OK"}));
    EXPECT_EQ(status(), 1u);
    EXPECT_TRUE(QFileInfo::exists(p + "/old3"));
    EXPECT_GE(reloads, 1);

    // A dead link is removed by turning off; nothing former left but Backup.1, opened.
    std::filesystem::remove_all(nativePath(p));
    std::filesystem::create_directory_symlink("/nonexistent/pavrondel", nativePath(p));
    ASSERT_EQ(status(), 3u);
    answer = 1;  // Open
    customizer->checkboxCustomizeBackupDirClickFullBackup();
    EXPECT_EQ(status(), 2u);
    EXPECT_EQ(revealed, QStringList{p + ".1"});
}

TEST_F(BackupFolders, FastBackupFolder) {
    // A chosen folder named backup in lower case is used itself, and the stored path gets a
    // trailing slash in both the setting and the user defaults.
    chosen = elsewhere.filePath("backup");
    QDir().mkpath(chosen);
    customizer->buttonCustomizeBackupDirFastBackupClick();
    EXPECT_EQ(lastText(), QStringLiteral("Successfully customized fast backup location"));
    EXPECT_EQ(commonController::sharedInstance().getVar("CONST_FastBackupDir").toString(), chosen + "/");
    EXPECT_EQ(UserDefaults::standard().value("CONST_FastBackupDir").toString(), chosen + "/");

    // A folder with another name gets a Backup subfolder created and stored.
    chosen = elsewhere.filePath("Other");
    QDir().mkpath(chosen);
    customizer->buttonCustomizeBackupDirFastBackupClick();
    EXPECT_EQ(commonController::sharedInstance().getVar("CONST_FastBackupDir").toString(),
              chosen + "/Backup/");
    EXPECT_TRUE(QFileInfo(chosen + "/Backup").isDir());

    // This parent is never created, so the customizer reports that it cannot access the location.
    chosen = elsewhere.filePath("missing/parent");
    customizer->buttonCustomizeBackupDirFastBackupClick();
    EXPECT_EQ(
        lastText(),
        QStringLiteral("Can not access customized iPhone backup location, please choose another location"));

    // Reveals the stored fast path, which is still the Other/Backup/ one; the second click is
    // refused while the controller is locked, so the count stays at one.
    customizer->textCustomizeFastBackup1ValueClick();
    EXPECT_EQ(revealed, QStringList{elsewhere.filePath("Other/Backup/")});
    controller.setDontClick(true);
    customizer->textCustomizeFastBackup1ValueClick();
    controller.setDontClick(false);
    EXPECT_EQ(revealed.size(), 1);
}

}  // namespace
