// The end of the programs that run a full backup, each in a process of its own as it ends:
// pavrondel_idevice's full backup run to its end, and the real window quit in the middle of
// one. Their threads end before the process does, so every end is clean and prompt.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <array>

namespace {

const QByteArray kUdid = "00008110-000A1B2C3D4E5F60";

// pavrondel_idevice's full backup, run whole many times over (four at a time, which makes a
// thread left running into the process's end show sooner): the reading thread ends before the
// tool does, so every run ends with exit status 0 after "status: ok".
TEST(FullBackupTool, EveryRunToTheEndExitsWithZero) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qputenv("PAVRONDEL_FAKE_HELPER_UDID", kUdid);
    qputenv("PAVRONDEL_FAKE_HELPER_REPORT", QFile::encodeName(folder.filePath(QStringLiteral("report"))));
    qputenv("PAVRONDEL_FAKE_HELPER_SCRIPT", "p:40;done");
    for (int batch = 0; batch < 15; ++batch) {
        std::array<QProcess, 4> tools;
        for (QProcess& tool : tools)
            tool.start(QStringLiteral(SCRIPTED_FULL_BACKUP),
                       {folder.filePath(QStringLiteral("Backup")), QStringLiteral(FAKE_BACKUP_HELPER)});
        for (QProcess& tool : tools) {
            SCOPED_TRACE(batch);
            ASSERT_TRUE(tool.waitForFinished(30000));
            const QByteArray out = tool.readAllStandardOutput();
            const QByteArray err = tool.readAllStandardError();
            EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << err.toStdString();
            EXPECT_EQ(tool.exitCode(), 0) << out.toStdString() << err.toStdString();
            EXPECT_TRUE(out.endsWith("progress: 40\nstatus: ok\n")) << out.toStdString();
        }
    }
}

// Processes whose command line names `text` (the helper names its backup folder there).
QStringList processesNaming(const QByteArray& text) {
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(text)) found << pid;
    }
    return found;
}

// The program's window with its own end road (pavrondel_window_devices) and a scripted iPhone
// whose backup takes `seconds`, in a home of its own with these options.
void startWindow(QProcess& window, const QTemporaryDir& home, const QByteArray& options, int seconds) {
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/Pavrondel"))));
    QFile file(home.filePath(QStringLiteral("config/Pavrondel/Pavrondel.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nCONST_PrivacyNoteVersion=1\n" + options);
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(WINDOW_DEVICES),
                 {QStringLiteral("--backup-seconds"), QString::number(seconds)});
    ASSERT_TRUE(window.waitForStarted());
}

// The bound of the program's end is five seconds, within which it says that its device threads
// ended; its tear-down and a loaded machine add some. A backup the end waited out instead would
// take longer than this, and leave the end's bound without "device threads: ended".
constexpr qint64 kEndLimitMs = 9000;

// Reads the window's output into `out` until it holds `text` (or the window ends, or a minute
// passes); whether it came.
bool readUntil(QProcess& window, QByteArray& out, const QByteArray& text) {
    QElapsedTimer waited;
    waited.start();
    while (!out.contains(text) && waited.elapsed() < 60000 && window.state() == QProcess::Running) {
        window.waitForReadyRead(100);
        out += window.readAllStandardOutput();
    }
    return out.contains(text);
}

// Quits the window as its Quit command does and waits for the process's end, which must come by
// itself, well, after the iPhone threads ended and the idle-sleep lock was given back. The
// milliseconds from the quit to the end; the rest of the output is added to `out`.
qint64 quitAndExpectAWholeEnd(QProcess& window, QByteArray& out) {
    QElapsedTimer quitting;
    quitting.start();
    window.write("quit\n");
    if (!window.waitForFinished(20000)) {
        ADD_FAILURE() << "the window did not end";
        return quitting.elapsed();
    }
    const qint64 elapsed = quitting.elapsed();
    out += window.readAllStandardOutput();
    const QByteArray err = window.readAllStandardError();
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(window.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains("Sanitizer")) << err.toStdString();
    EXPECT_TRUE(out.contains("device threads: ended\n")) << out.toStdString();
    EXPECT_GT(out.lastIndexOf("idle lock: off"), out.lastIndexOf("idle lock: on")) << out.toStdString();
    return elapsed;
}

// The program's window with its own end road (pavrondel_window_devices) and a scripted iPhone
// whose full backup goes through the program's full backup and helper exchange, the options
// choosing the full backup. A quit as the helper starts and one half way through: the process
// ends by itself within a few seconds with exit status 0, having waited for its iPhone threads,
// stopped the helper and given back the backup's idle-sleep lock.
TEST(FullBackupWindow, AQuitInTheMiddleEndsTheProgramPromptly) {
    for (const QByteArray& quitAfter : {QByteArray("idle lock: on\n"), QByteArray("full backup: 50%\n")}) {
        SCOPED_TRACE(quitAfter.toStdString());
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess window;
        ASSERT_NO_FATAL_FAILURE(startWindow(window, home, "CONST_BACKUPMODE=0\n", 24));
        window.write("plug\n");
        QByteArray out;
        ASSERT_TRUE(readUntil(window, out, quitAfter)) << out.toStdString();
        // The helper, once it has been started (the fork comes before the lock, the helper's
        // own command line after it).
        const QByteArray helperFolder = home.path().toUtf8() + "/data/";
        QElapsedTimer waited;
        waited.start();
        while (processesNaming(helperFolder).isEmpty() && waited.elapsed() < 60000)
            window.waitForReadyRead(10);
        ASSERT_EQ(processesNaming(helperFolder).size(), 1);

        EXPECT_LT(quitAndExpectAWholeEnd(window, out), kEndLimitMs);
        EXPECT_FALSE(out.contains("full backup: 100%")) << out.toStdString();
        EXPECT_TRUE(processesNaming(helperFolder).isEmpty());
    }
}

// The same window with the fast backup (the options' default), quit a second into a backup of
// twenty: the backup takes the quit as an abort, so the end waits for its thread and not for
// the rest of the backup, and the process ends well within the end's bound.
TEST(FastBackupWindow, AQuitInTheMiddleEndsTheProgramPromptly) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess window;
    ASSERT_NO_FATAL_FAILURE(startWindow(window, home, QByteArray(), 20));
    window.write("plug\n");
    QByteArray out;
    ASSERT_TRUE(readUntil(window, out, "idle lock: on\n")) << out.toStdString();
    window.waitForReadyRead(1000);

    EXPECT_LT(quitAndExpectAWholeEnd(window, out), kEndLimitMs);
}

}  // namespace
