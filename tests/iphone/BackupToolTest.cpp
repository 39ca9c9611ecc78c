/*
 * Runs the built backup tool and the iOS dump tool as separate processes on backups made by
 * BackupGenerator, checking their exit codes, exact error lines and the files they extract.
 * runTool feeds standard input, closes it and waits for the tool to finish. Each test builds its
 * backups in a temporary folder. The last test rewrites single description files with deeply
 * nested or self-repeating property lists, and expects the tool to refuse each one with a reason
 * naming the file.
 */
#include "BackupGenerator.h"
#include "SmsDbFixture.h"
#include "model/PropertyList.h"
#include "support/DeepPropertyList.h"
#include "support/UnfoldingPropertyList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Exit code, standard output and standard error of one run. exitCode stays -1 until filled.
struct ToolRun {
    int exitCode = -1;
    QByteArray out, err;
};

// The whole input is written and the channel closed at once, so a tool reading its password from
// standard input meets end-of-file right after it. Each run is given up to 60 seconds.
ToolRun runTool(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(PAVRONDEL_BACKUP_TOOL), args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The same encrypted ManifestDB backup is tried with a wrong password and then the right one.
TEST(BackupTool, ExtractsAnEncryptedBackupWithThePasswordOnStandardInput) {
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup"));
    const QString out = dir.filePath(QStringLiteral("out"));
    // A non-ASCII password, passed as UTF-8, so the tool must derive from the same bytes the
    // generator used.
    const QByteArray password = QStringLiteral("pässword").toUtf8();
    BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::SHA256,
                              password);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "the messages");
    generator.addFile(QStringLiteral("HomeDomain"),
                      QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"), "book");
    generator.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS/Attachments/a/b/c.jpg"),
                      "jpg");
    ASSERT_TRUE(generator.write(backup));

    // A wrong password must fail before anything is extracted: exit 1, the exact message, and an
    // output folder that is absent or empty.
    ToolRun wrong =
        runTool({backup, QStringLiteral("--password-stdin"), QStringLiteral("--extract"), out}, "nope\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err, QByteArray("Password Error, Please Retry!\n"));
    EXPECT_TRUE(!QDir(out).exists() || QDir(out).isEmpty());

    ToolRun right = runTool({backup, QStringLiteral("--password-stdin"), QStringLiteral("--extract"), out},
                            password + "\n");
    EXPECT_EQ(right.exitCode, 0) << right.err.toStdString();
    EXPECT_TRUE(right.out.contains("IsEncrypted: 2"));
    EXPECT_TRUE(right.out.contains("Name: Test iPhone"));
    // The tool's report must not echo the password.
    EXPECT_FALSE(right.out.contains(password));
    // Messages and the address book land directly in the output folder; attachments go under their
    // device path below var/mobile.
    QFile sms(out + QStringLiteral("/sms.db"));
    ASSERT_TRUE(sms.open(QIODevice::ReadOnly));
    EXPECT_EQ(sms.readAll(), QByteArray("the messages"));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/AddressBook.sqlitedb")));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/var/mobile/Library/SMS/Attachments/a/b/c.jpg")));
    // No extracted file name may contain "Decrypted".
    for (const QString& name : QDir(out).entryList(QDir::Files))
        EXPECT_FALSE(name.contains(QLatin1String("Decrypted"))) << name.toStdString();
}

// A real Messages database is built with SmsDbFixture, stored in an encrypted MBDB backup that
// uses the older derivation, and extracted by the tool. The dump tool must then find the message
// text in what was extracted.
TEST(BackupTool, TheIosDumpReadsWhatWasExtracted) {
    QTemporaryDir dir;
    QByteArray database;
    QDir().mkpath(dir.filePath(QStringLiteral("made")));
    {
        // The fixture writes its database into "made", and its bytes are read before the fixture
        // goes out of scope.
        SmsDbFixture sms(dir.filePath(QStringLiteral("made")));
        const qint64 anna = sms.addHandle(QStringLiteral("+15550100001"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100001"), {anna});
        sms.addMessage(chat, {{"text", "hello from the backup"},
                              {"date", SmsDbFixture::appleNanoseconds(1700000000)},
                              {"handle_id", anna}});
        QFile file(sms.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        database = file.readAll();
    }
    const QString backup = dir.filePath(QStringLiteral("backup"));
    const QString out = dir.filePath(QStringLiteral("out"));
    // The MBDB layout together with SHA1, the combination the first test does not cover.
    BackupGenerator generator(BackupGenerator::Layout::MBDB, BackupGenerator::Derivation::SHA1, "pw");
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), database);
    ASSERT_TRUE(generator.write(backup));
    ToolRun extract =
        runTool({backup, QStringLiteral("--password-stdin"), QStringLiteral("--extract"), out}, "pw\n");
    ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();

    // The dump tool is given only the output folder, so it must find the database where extraction
    // put it.
    QProcess dump;
    dump.start(QStringLiteral(PAVRONDEL_IOS_DUMP_TOOL), {out});
    ASSERT_TRUE(dump.waitForFinished(60000));
    EXPECT_EQ(dump.exitCode(), 0);
    EXPECT_TRUE(dump.readAllStandardOutput().contains("hello from the backup"));
}

// Command-line errors exit 2 with usage on standard error. A folder that is not a backup, or that
// lacks the Messages database, exits 1 with one line naming the reason.
TEST(BackupTool, CommandLineAndNonBackupFolders) {
    QTemporaryDir dir;
    ToolRun help = runTool({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: pavrondel_backup"));
    // --password with a value is not accepted here; the first test passes the password only
    // through --password-stdin.
    ToolRun unknown = runTool({dir.path(), QStringLiteral("--password"), QStringLiteral("x")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.startsWith("usage:"));
    EXPECT_EQ(runTool({}).exitCode, 2);
    ToolRun empty = runTool({dir.path()});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, QByteArray("not a backup folder\n"));

    // A plain backup without the Messages database.
    BackupGenerator generator(BackupGenerator::Layout::MBDB, BackupGenerator::Derivation::None);
    // A lone stored file under this identifier gets the folder past "not a backup folder", yet
    // leaves no Messages database to extract.
    generator.addStoredOnly(QStringLiteral("681840b90e793135c38aafed9c9694011cfe95e0"), "marker");
    ASSERT_TRUE(generator.write(dir.filePath(QStringLiteral("b"))));
    ToolRun none = runTool(
        {dir.filePath(QStringLiteral("b")), QStringLiteral("--extract"), dir.filePath(QStringLiteral("o"))});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, QByteArray("no Messages database\n"));

    // Descriptions nesting 100,000 arrays, in both forms: a reason and exit 1, no crash.
    int n = 0;
    // n counts on across both loops so each folder is new. Here it runs 1 to 3, and n % 2 == 1
    // makes Info.plist and Status.plist binary and Manifest.plist XML.
    for (const char* name : {"Info.plist", "Manifest.plist", "Status.plist"}) {
        SCOPED_TRACE(name);
        const QString deep = dir.filePath(QStringLiteral("deep%1/").arg(++n));
        // The generator is reused: it writes its whole backup again into a new folder, and then
        // one file is replaced.
        ASSERT_TRUE(generator.write(deep));
        QFile file(deep + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(DeepPropertyList::of(n % 2 == 1, 100000));
        file.close();
        // The tool is given only the folder, and the refusal must name both the file and the
        // 512-level limit.
        const ToolRun refused = runTool({deep});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, QByteArray("the backup's description cannot be read: ") + name +
                                   ": its property list nests deeper than 512 levels\n");
    }
    // Descriptions naming one text, key or UTF-16 text 40,000 times (some 70 kilobytes that would
    // unfold into 1.3 GB), each otherwise the backup's own: a reason and exit 1, nothing built.
    using UnfoldingPropertyList::Kind;
    // n continues at 4 to 6, one text kind per description file.
    for (const auto& [name, kind] :
         {std::pair{"Info.plist", Kind::Text}, std::pair{"Manifest.plist", Kind::Key},
          std::pair{"Status.plist", Kind::Utf16Text}}) {
        SCOPED_TRACE(name);
        const QString unfolding = dir.filePath(QStringLiteral("unfolding%1/").arg(++n));
        ASSERT_TRUE(generator.write(unfolding));
        const QString path = unfolding + QString::fromLatin1(name);
        // Each file starts from the generator's own contents turned binary, so a readable
        // description differs from the refused one only in the repetition.
        const std::optional<QVariant> own = PropertyList::readFile(path);
        ASSERT_TRUE(own);
        // An empty result would mean nothing was grown, and the refusal would then prove nothing.
        const QByteArray bytes = UnfoldingPropertyList::grow(PropertyList::toBinary(*own), kind);
        ASSERT_FALSE(bytes.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const ToolRun refused = runTool({unfolding});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err,
                  QByteArray("the backup's description cannot be read: ") + name +
                      ": its property list repeats its own parts, unfolding far past its own size\n");
    }
}

}  // namespace
