/*
 * Drives mainwindowController with a recording reading-tasks object to check what a click on an
 * iTunes backup row does. Both backups are read into the controller's own model first. A click on
 * the encrypted one must switch the right view to the password request without starting a task. A
 * click on the plain one must start the iOS Messages task with the very description object the
 * model holds.
 */
#include "BackupGenerator.h"

#include "iphone/historyModeliTunes.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/readingTasksProtocol.h"
#include "panels/historyIndexCell.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Records the description the iOS reading task is started with.
class RecordingTasks : public readingTasksProtocol {
public:
    // Set only by the iOS Messages-from-backup start; every other start does nothing.
    iTunesBackupInfoPtr started;
    quint64 panelType = 0;
    void DisplayIndex_StartCommon(quint64, bool) override {}
    void DisplayIndex_Auto_FromPKRV_ThreadStart(const QString&, bool, bool) override {}
    void DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(quint64, bool) override {}
    void DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(quint64, quint64, bool) override {}
    void DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool) override {}
    // Keeps the description pointer and panel type so the test can compare them with the model's
    // entry.
    void DisplayIndex_iOS_SMSFromBackup_ThreadStart(const iTunesBackupInfoPtr& backupInfo, quint64 type, bool,
                                                    quint64, quint64) override {
        started = backupInfo;
        panelType = type;
    }
    void DisplayIndex_iOS_SMSFromFileReplay() override {}
    void DisplayIndex_Android_SMSFromPKRV_ThreadStart(const QString&, bool, bool) override {}
    void DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(quint64, const QString&, bool,
                                                                     bool) override {}
    void DisplayIndex_MessengerFromPKRV_ThreadStart(const QString&, bool, bool) override {}
    void DisplayIndex_iOS_SMSFromPKRV_ThreadStart(const QString&, bool, bool) override {}
    void DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(quint64, const QString&, bool,
                                                                 bool) override {}
    // Returns true without starting anything.
    bool DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(quint64, const iTunesBackupInfoPtr&,
                                                                   quint64, bool) override {
        return true;
    }
};

TEST(ControllerBackup, PlainRowStartsTheReadingWithTheModelsDescriptionAndEncryptedAsksThePassword) {
    QTemporaryDir dir;
    mainwindowController controller;
    // The controller takes ownership; the raw pointer stays valid while the controller lives and
    // is used to read what was recorded.
    auto owned = std::make_unique<RecordingTasks>();
    RecordingTasks* tasks = owned.get();
    controller.setReadingTasks(std::move(owned));
    historyModeliTunes* model = controller.myHistoryModeliTunes();
    ASSERT_TRUE(model);

    const QString plain = dir.path() + QStringLiteral("/plain/");
    const QString locked = dir.path() + QStringLiteral("/locked/");
    for (const auto& [folder, derivation] : {std::pair{plain, BackupGenerator::Derivation::None},
                                             std::pair{locked, BackupGenerator::Derivation::SHA256}}) {
        // Both are written with "pw", but only the SHA256 one is encrypted. Each is read into the
        // model before any click.
        BackupGenerator generator(BackupGenerator::Layout::ManifestDB, derivation, "pw");
        generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
        ASSERT_TRUE(generator.write(folder));
        model->readiTunesBackup(folder, QStringLiteral("1"));
    }

    auto cell = std::make_shared<historyIndexCell>(nullptr);
    cell->setIndexCellType(HistoryCellType::iTunesBackup);
    cell->setIndexPath(locked);
    // The cell carries only its type and path; the controller finds the description by that path.
    controller.historyIndexClickByCell(cell);
    EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), mainwindowView::kNeedBackupPassword);
    EXPECT_FALSE(tasks->started);
    // The locked row starts nothing and leaves dontClick false.
    EXPECT_FALSE(controller.dontClick());

    cell->setIndexPath(plain);
    controller.historyIndexClickByCell(cell);
    ASSERT_TRUE(tasks->started);
    // Compares raw pointers, so the task must receive the model's own description, not a copy.
    EXPECT_EQ(tasks->started.get(), model->backups().value(plain).get());
    // Leaves dontClick false at the end, as it was after the locked row.
    controller.setDontClick(false);
}

}  // namespace
