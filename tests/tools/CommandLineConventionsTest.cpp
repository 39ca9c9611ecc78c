/*
 * Runs every program in kPrograms as a child process and checks its command-line manners. `--help`
 * and `-h` must print the same usage text and exit 0. An unknown option must exit 2, with nothing
 * on standard output and the usage text on standard error. No run may leave anything in its own
 * empty working folder. The last two tests drive pavrondel_ios_dump on sms.db folders built with
 * SmsDbFixture, reading them through runDump and comparing file hashes from folderState before and
 * after. `run` and `runDump` both fill a ProgramRun whose exitCode stays -1 when a process times
 * out or does not exit normally.
 */
#include "ProgramList.h"
#include "SmsDbFixture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace {

// One finished child process: its exit code and both output streams, read whole only after the
// process has ended.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits up to 60 seconds. On a timeout it kills the child and waits again, so the QProcess is not
// destroyed with a live child, and it returns the default result: exit code -1 and empty output.
ProgramRun run(const char* path, const QString& argument, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QString::fromLocal8Bit(path), {argument});
    ProgramRun result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash is not NormalExit, so it reads as -1 instead of whatever exitCode() happens to hold.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

TEST(CommandLineConventions, EveryProgramAnswersHelpAndRefusesAnUnknownOption) {
    // Keeps an empty or cut-down program list from letting the loop below pass without testing
    // anything.
    ASSERT_GT(std::size(kPrograms), 10u);
    for (const ProgramEntry& program : kPrograms) {
        SCOPED_TRACE(program.name);
        // Run in an empty folder of its own: an option taken for a file name would show there.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const ProgramRun help = run(program.path, QStringLiteral("--help"), folder.path());
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith("usage: ")) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(program.name)) << help.out.toStdString();

        const ProgramRun shortHelp = run(program.path, QStringLiteral("-h"), folder.path());
        EXPECT_EQ(shortHelp.exitCode, 0);
        // The short form must give byte-for-byte the same usage text, not just another valid one.
        EXPECT_EQ(shortHelp.out, help.out);

        const ProgramRun unknown = run(program.path, QStringLiteral("--no-such-option"), folder.path());
        EXPECT_EQ(unknown.exitCode, 2);
        EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();
        // Only containment is checked, so an error line may come before the usage text on standard
        // error.
        EXPECT_TRUE(unknown.err.contains(help.out)) << unknown.err.toStdString();

        // Hidden entries count too, so a dot-file made by taking the option for a name would still
        // fail the test.
        EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

// ---- The iOS Messages dump on folders of its own making ----

const char* programPath(const char* name) {
    // A linear search by exact name; it gives nullptr for an unknown program, which the tests
    // assert against before running anything.
    for (const ProgramEntry& program : kPrograms)
        if (std::string(program.name) == name) return program.path;
    return nullptr;
}

// Maps each regular file's name to its SHA-256. Two equal maps mean no file was added, removed or
// changed, including sms.db-wal and sms.db-shm.
QMap<QString, QByteArray> folderState(const QString& folder) {
    QMap<QString, QByteArray> state;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        state.insert(name, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return state;
}

// Runs the dump in the test's own working directory. It returns the default result, exit code -1,
// if the dump has not finished within 60 seconds.
ProgramRun runDump(const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromLocal8Bit(programPath("pavrondel_ios_dump")), arguments);
    ProgramRun result;
    if (!process.waitForFinished(60000)) return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

TEST(IosDump, AFolderInWriteAheadLogModeIsPrintedAndLeftAsItWas) {
    ASSERT_TRUE(programPath("pavrondel_ios_dump"));
    QTemporaryDir source, copy;
    {
        SmsDbFixture sms(source.path());
        // Write-ahead-log mode with automatic checkpoints off keeps the new rows in sms.db-wal
        // rather than in sms.db, so a reader that ignores the log cannot see them.
        ASSERT_TRUE(sms.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        ASSERT_TRUE(sms.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        const qint64 anna = sms.addHandle(QStringLiteral("+15550100001"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100001"), {anna});
        sms.addMessage(chat, {{"text", "only in the log"},
                              {"date", SmsDbFixture::appleNanoseconds(1700000000)},
                              {"handle_id", anna}});
        // Taken while the phone's connection is open: the rows are in the log.
        for (const char* suffix : {"", "-wal", "-shm"})
            ASSERT_TRUE(QFile::copy(source.filePath(QStringLiteral("sms.db") + QLatin1String(suffix)),
                                    copy.filePath(QStringLiteral("sms.db") + QLatin1String(suffix))));
    }
    // Taken once, before either mode runs, so both runs are compared with the untouched copy. A
    // dump that checkpointed the log or rewrote sms.db-shm would change the map.
    const auto before = folderState(copy.path());
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        const ProgramRun dump = runDump({copy.path(), QString::fromLatin1(mode)});
        EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        EXPECT_TRUE(dump.out.contains("only in the log")) << dump.out.toStdString();
        EXPECT_EQ(folderState(copy.path()), before);
    }
}

TEST(IosDump, ReadModeOneOnAnOlderDatabaseSaysSoAndFails) {
    ASSERT_TRUE(programPath("pavrondel_ios_dump"));
    QTemporaryDir folder;
    {
        // The older layout keeps address, date, text and flags directly in the message table.
        SmsDbFixture sms(folder.path(), SmsDbFixture::Layout::Older);
        sms.insert(QStringLiteral("message"),
                   {{"address", "+15550100001"}, {"date", 300000000}, {"text", "old times"}, {"flags", 2}});
    }
    const ProgramRun dump = runDump({folder.path(), QStringLiteral("1")});
    EXPECT_EQ(dump.exitCode, 1);
    EXPECT_TRUE(dump.err.contains("message_date")) << dump.err.toStdString();
    // Guards against mode 1 printing an empty listing as though it had read the database, besides
    // failing.
    EXPECT_FALSE(dump.out.contains("conversations: 0"));
    // Mode 0 reads it.
    const ProgramRun whole = runDump({folder.path(), QStringLiteral("0")});
    EXPECT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    EXPECT_TRUE(whole.out.contains("old times")) << whole.out.toStdString();
}

}  // namespace
