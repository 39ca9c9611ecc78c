// The program's side of the full backup against a stand-in helper that checks the request it
// gets and plays a scripted reply sequence; the backup progress timer on a manual clock.
#include "iDeviceBackupPartsDoubles.h"
#include "iDeviceTestDoubles.h"

#include "iphone/iDeviceFullBackup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

class FullBackup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        host.info.insert(QStringLiteral("UDID"), kUdid);
        host.folder = folder.path() + QStringLiteral("/Backup");
        host.fullBackup = &backup;
        backup.setHelperProgram(QStringLiteral(FAKE_BACKUP_HELPER));
        qputenv("PAVRONDEL_FAKE_HELPER_UDID", kUdid.toUtf8());
        qputenv("PAVRONDEL_FAKE_HELPER_REPORT", QFile::encodeName(folder.filePath(QStringLiteral("report"))));
    }
    // Runs one backup with the script; true when the reading and the helper ended.
    bool run(const char* script) {
        qputenv("PAVRONDEL_FAKE_HELPER_SCRIPT", script);
        backup.startIDeviceFullBackup();
        pid = backup.helperProcessId();
        return pumpUntil([this] { return backup.readingEnded(); });
    }
    QStringList progressAndEnd() const {
        QStringList kept;
        for (const QString& line : host.lines())
            if (line.startsWith(QLatin1String("pos")) || line.startsWith(QLatin1String("finish")) ||
                line.startsWith(QLatin1String("error")))
                kept << line;
        return kept;
    }
    QString report() const {
        QFile file(folder.filePath(QStringLiteral("report")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The helper of the run is gone (stopped and reaped, not a zombie).
    bool helperGone() const { return pid > 0 && ::kill(pid, 0) != 0; }

    QTemporaryDir folder;
    RecordingPartsHost host;
    iDeviceFullBackup backup{&host};
    qint64 pid = 0;
};

TEST_F(FullBackup, TheHelperGetsItsPipesAndTheRequestAndEndsWithTheRun) {
    ASSERT_TRUE(run("p:10;done;fail:208"));
    EXPECT_EQ(report(), QStringLiteral("folder %1\nlength 561\nudid %2\n").arg(host.folder, kUdid));
    // The first reply switches to the loader with its two sections; "b5000000" ends the
    // reading, and the failure after it is never read.
    const QStringList log = host.lines();
    EXPECT_EQ(log.mid(0, 5), (QStringList{"sleep 1", "loader 0", "share 1 1", "section 2 39", "pos 2 10"}));
    EXPECT_EQ(progressAndEnd(), (QStringList{"pos 2 10", "finish " + kUdid + " 1"}));
    EXPECT_TRUE(log.contains(QStringLiteral("sleep 0")));
    EXPECT_TRUE(pumpUntil([this] { return helperGone(); }));
}

TEST_F(FullBackup, RepliesAsTheHelperWritesThem) {
    struct Case {
        const char* script;
        QStringList seen;
        bool locked;  // the UI lock after the end
    };
    const QString done = "finish " + kUdid + " 1";
    const QString failed = "finish " + kUdid + " 0";
    const Case cases[] = {
        // A code read alone, then a 250-byte body; a 3-byte read dropped; 12.7 shown as 12.
        {"code:f5000000;pad:5:250;raw:414243;p:12.7;done", {"pos 2 5", "pos 2 12", done}, true},
        {"fail:208",
         {failed, "error Error: iDevice is Locked | Please unplug iDevice and reconnect it again."},
         false},
        {"fail:0", {failed}, false},
        {"fail:105",
         {failed,
          "error Target Disk Full Error | Please change 'Fast Backup Location' in 'Options' to "
          "a disk with sufficient free space."},
         false},
        {"fail:4321", {failed, "error iDevice Error: 4321 | iDevice Error: 4321"}, false},
        // The percentage of "64223e0a" is shown once and ends the reading, and the backup.
        {"dq:33;p:50;done", {"pos 2 33", failed}, false},
        // A helper that dies mid-backup ends the backup as failed, with the window unlocked.
        {"p:20;die", {"pos 2 20", failed}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        host.log.clear();
        host.dontClick = true;
        host.rightView = 5;
        host.progress.setMainProgressDictionary({});
        ASSERT_TRUE(run(c.script));
        EXPECT_EQ(progressAndEnd(), c.seen);
        EXPECT_EQ(host.locked(), c.locked);
        EXPECT_TRUE(pumpUntil([this] { return helperGone(); }));
    }
}

// The user is on another row: the backup runs to its end, and its progress never brings the
// backup page over what the user looks at.
TEST_F(FullBackup, UnderAnotherRowTheProgressShowsNoPage) {
    host.rowSelected = false;
    ASSERT_TRUE(run("p:10;p:60;done"));
    const QStringList log = host.lines();
    EXPECT_FALSE(log.contains(QStringLiteral("loader 0"))) << log.join(u',').toStdString();
    EXPECT_EQ(progressAndEnd(), QStringList{"finish " + kUdid + " 1"});
    EXPECT_EQ(host.rightView, 5);
    EXPECT_TRUE(pumpUntil([this] { return helperGone(); }));
}

TEST_F(FullBackup, TheLoaderAlreadyShowingGetsTheBackupSection) {
    host.showStartBackup(true);
    host.progress.setProgressPosVariable(1, 3);
    host.log.clear();
    ASSERT_TRUE(run("p:50;done"));
    const QStringList log = host.lines();
    EXPECT_TRUE(log.contains(QStringLiteral("section 2 37")));
    EXPECT_FALSE(log.contains(QStringLiteral("loader 0")));
    EXPECT_EQ(host.progress.mainProgressDictionary().value(2).percent, 37u);
}

TEST_F(FullBackup, ANewStartEndsTheHelperOfTheLastOne) {
    qputenv("PAVRONDEL_FAKE_HELPER_SCRIPT", "p:1");
    backup.startIDeviceFullBackup();
    const qint64 first = backup.helperProcessId();
    ASSERT_GT(first, 0);
    pid = first;
    ASSERT_TRUE(run("done"));
    EXPECT_TRUE(pumpUntil([this, first] { return ::kill(pid_t(first), 0) != 0; }));
    // The first run ends without a finish of its own: only the second one finished.
    EXPECT_EQ(host.lines().filter(QStringLiteral("finish")).size(), 1);
}

// The object's end in the middle of a run (the program's last step): the helper is stopped and
// reaped, and the reading thread waited for rather than left running into the process's end;
// nothing of the run reaches the host any more.
TEST_F(FullBackup, TheEndOfTheObjectStopsTheHelperAndWaitsForItsThread) {
    auto owned = std::make_unique<iDeviceFullBackup>(&host);
    owned->setHelperProgram(QStringLiteral(FAKE_BACKUP_HELPER));
    qputenv("PAVRONDEL_FAKE_HELPER_SCRIPT", "p:10");
    owned->startIDeviceFullBackup();
    pid = owned->helperProcessId();
    ASSERT_TRUE(pumpUntil([this] { return host.lines().contains(QStringLiteral("pos 2 10")); }));
    owned.reset();
    EXPECT_TRUE(helperGone());
    const QStringList before = host.lines();
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(host.lines(), before);
    EXPECT_TRUE(host.lines().filter(QStringLiteral("finish")).isEmpty());
}

TEST_F(FullBackup, AHelperThatCannotStartEndsTheBackupAsFailed) {
    backup.setHelperProgram(folder.filePath(QStringLiteral("missing-helper")));
    ASSERT_TRUE(run("done"));
    EXPECT_EQ(progressAndEnd(), QStringList{"finish " + kUdid + " 0"});
    EXPECT_FALSE(host.locked());
}

TEST_F(FullBackup, TheRealHelperWithNoDeviceAnswersAFailure) {
    // The helper reads the request and runs the fast backup engine, which finds no device of
    // that UDID here and ends with its code 995.
    backup.setHelperProgram(QStringLiteral(PAVRONDEL_BACKUP_HELPER));
    ASSERT_TRUE(run(""));
    const QStringList lines = progressAndEnd();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.at(0), "finish " + kUdid + " 0");
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("error iDevice Error: 995"))) << lines.at(1).toStdString();
    EXPECT_FALSE(host.locked());
    EXPECT_TRUE(pumpUntil([this] { return helperGone(); }));
    // The helper made the full-backup folder it was given.
    EXPECT_TRUE(QFileInfo(host.folder).isDir());
}

TEST_F(FullBackup, ProgressTimerStepsUpToEightPercent) {
    auto owned = std::make_unique<ManualBackupTimer>();
    ManualBackupTimer* timer = owned.get();
    backup.setTimer(std::move(owned));
    // No waiting section yet: the tick does nothing and the timer keeps running.
    backup.startiDeviceBackupProgressTimer(8);
    timer->fire();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->intervals, QList<double>{8});

    host.showStartBackup(true);
    for (int tick = 1; tick <= 8; ++tick) {
        timer->fire();
        EXPECT_EQ(host.progress.mainProgressDictionary().value(1).percent, quint64(tick));
    }
    EXPECT_TRUE(timer->isActive());
    timer->fire();  // finds 8 %
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(host.progress.mainProgressDictionary().value(1).percent, 8u);
    QList<double> expected{8};
    for (int i = 0; i < 8; ++i) expected << 60;
    EXPECT_EQ(timer->intervals, expected);
}

TEST(FullBackupErrors, TitlesWithoutAFullStop) {
    EXPECT_EQ(iDeviceFullBackup::fullBackupErrorText(0), (std::pair<QString, QString>{}));
    EXPECT_EQ(iDeviceFullBackup::fullBackupErrorText(-10).first,
              QStringLiteral("Error: iDevice Backup Failed"));
    EXPECT_EQ(iDeviceFullBackup::fullBackupErrorText(-36).first, QStringLiteral("Target Disk Full Error"));
    EXPECT_EQ(iDeviceFullBackup::fullBackupErrorText(256),
              (std::pair<QString, QString>{QStringLiteral("Error: Backup is Interrupted"),
                                           QStringLiteral("Please unplug iDevice and reconnect it again.")}));
    EXPECT_EQ(iDeviceFullBackup::fullBackupErrorText(1001).second,
              QStringLiteral("Please unplug iDevice and reconnect it again."));
}

}  // namespace
