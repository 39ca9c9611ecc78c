// The tools on input that is not what they read: each ends with a non-zero code and says why,
// never with an empty listing as if it had read something, and never waits on a named pipe.
#include "KeyedArchiveBuilder.h"
#include "ProgramList.h"
#include "SmsDbFixture.h"
#include "model/PropertyList.h"
#include "support/CrowdedPropertyList.h"
#include "support/DeepPropertyList.h"
#include "support/HostileView.h"
#include "support/UnfoldingPropertyList.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// One tool run, with both output streams captured whole after the process has ended.
struct ToolRun {
    int exitCode = -1;  // -1: killed after waiting too long, or crashed
    QByteArray out;
    QByteArray err;
};

// A linear search by exact name that gives nullptr for an unknown tool. runTool passes the result
// straight to fromLocal8Bit, so each test asserts it first.
const char* toolPath(const char* name) {
    for (const ProgramEntry& program : kPrograms)
        if (std::string(program.name) == name) return program.path;
    return nullptr;
}

// The bound only ends a tool that does not end: two minutes, room for a loaded machine (the
// crowded property lists below take the tools seconds on a busy one), and still far below the
// many minutes a parser slowed by them would take.
ToolRun runTool(const char* name, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromLocal8Bit(toolPath(name)), arguments);
    ToolRun result;
    // On timeout the child is killed and then awaited, so no process outlives the QProcess. The
    // result keeps exit code -1 and empty output, which no case expects.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    // Creates the parent folders first, so cases can write deep paths such as a download's inbox
    // files. A failed ASSERT here only returns from this helper.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void makePipe(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The mode is 0600. A tool that opened this pipe for reading would block with no writer, and
    // only runTool's bound would end it, with exit code -1.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// An SQLite database with one table of another program.
void writeOtherDatabase(const QString& path) {
    // Makes a well-formed SQLite file whose only table is notes. A refusal can then only come from
    // the tool checking its tables, not from the file header.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(database);
}

// A xorshift generator with a fixed nonzero seed, so each call of the same size gives the same
// bytes (a zero seed would stay zero). The 8192 bytes serve as a file that is not a database.
QByteArray noise(int size) {
    QByteArray bytes(size, '\0');
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

TEST(ToolInput, TheWhatsAppDumpRefusesWhatIsNoMessageStore) {
    ASSERT_TRUE(toolPath("pavrondel_whatsapp_dump"));
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* says;
    };
    const Case cases[] = {
        {"random bytes", [](const QString& p) { writeBytes(p, noise(8192)); }, "not an SQLite database"},
        {"an empty file", [](const QString& p) { writeBytes(p, {}); }, "empty"},
        {"a store without a message table", [](const QString& p) { writeOtherDatabase(p); },
         "no \"message\" table"},
        {"a named pipe", [](const QString& p) { makePipe(p); }, "not a regular file"},
        {"no file", [](const QString&) {}, "not a regular file"},
    };
    // The counter gives each case its own file, store1.db to store5.db. The "no file" case leaves
    // its path absent.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("store%1.db").arg(++n));
        c.make(path);
        const ToolRun run = runTool("pavrondel_whatsapp_dump", {path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        // Refusing must not also print a summary line, as an empty read would.
        EXPECT_FALSE(run.out.contains("conversations:")) << run.out.toStdString();
    }
}

// An "amessage.db" with an sms table of many pages.
QByteArray androidMessageDatabase(const QString& path) {
    // A recursive CTE inserts 2000 rows. For i = 8: thread_id 1, address +15550001, date
    // 1600000008000, type 1. Thread_id i % 7 makes 7 threads, and the 200 'x' from printf pad each
    // body so the file spans many pages. The file is read back and removed, so the same bytes can
    // be written into each case's folder.
    sqlite3* database = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &database), SQLITE_OK);
    sqlite3_exec(database,
                 "CREATE TABLE sms(_id INTEGER PRIMARY KEY, thread_id INTEGER, address TEXT, body TEXT, "
                 "date INTEGER, type INTEGER);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "INSERT INTO sms(thread_id, address, body, date, type) "
                 "SELECT i % 7, '+1555000' || (i % 7), printf('message %d %.*c', i, 200, 'x'), "
                 "1600000000000 + i * 1000, 1 + i % 2 FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(database);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(path);
    return bytes;
}

TEST(ToolInput, TheAndroidDumpRefusesWhatIsNoMessageDatabase) {
    ASSERT_TRUE(toolPath("pavrondel_android_dump"));
    QTemporaryDir dir;
    const QByteArray whole = androidMessageDatabase(dir.filePath(QStringLiteral("made.db")));
    // Over 100,000 bytes means many pages, so cutting the file in half leaves a database with
    // pages missing rather than an empty one.
    ASSERT_GT(whole.size(), 100000);
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* says;  // nothing: read and listed
    };
    // The first case is the control: the whole database must read and list.
    const Case cases[] = {
        {"a message database", [&](const QString& p) { writeBytes(p, whole); }, nullptr},
        {"random bytes", [](const QString& p) { writeBytes(p, noise(8192)); }, "not an SQLite database"},
        {"an empty file", [](const QString& p) { writeBytes(p, {}); }, "empty"},
        {"cut in the middle", [&](const QString& p) { writeBytes(p, whole.left(whole.size() / 2)); },
         "cut short or damaged"},
        {"no sms table", [](const QString& p) { writeOtherDatabase(p); }, "no \"sms\" table"},
        {"a named pipe", [](const QString& p) { makePipe(p); }, "not a regular file"},
        {"no file", [](const QString&) {}, "no such file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tool takes a folder and reads amessage.db inside it, so each case gets a folder of
        // its own, data1/ to data7/.
        const QString folder = dir.filePath(QStringLiteral("data%1/").arg(++n));
        QDir().mkpath(folder);
        c.make(folder + QStringLiteral("amessage.db"));
        const ToolRun run = runTool("pavrondel_android_dump", {folder});
        if (!c.says) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            // The figures follow from the CTE: 7 distinct thread_id values and 2000 rows.
            EXPECT_TRUE(run.out.startsWith("conversations: 7, messages: 2000")) << run.out.toStdString();
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("conversations:")) << run.out.toStdString();
    }
}

// An iPhone backup of one message database listed in its "Manifest.db".
void writeBackup(const QString& folder) {
    // The fixed file ID is stored under a folder of its first two characters, 3d/. Its content is
    // a few bytes, not a database. Manifest.db's Files row maps that ID to Library/SMS/sms.db in
    // HomeDomain.
    const QString smsID = QStringLiteral("3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    const QDateTime date(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
    ASSERT_TRUE(PropertyList::writeFileAtomically(
        folder + QStringLiteral("Info.plist"),
        QVariantMap{{QStringLiteral("Device Name"), QStringLiteral("Test iPhone")},
                    {QStringLiteral("Product Type"), QStringLiteral("iPhone14,2")},
                    {QStringLiteral("Unique Identifier"), QStringLiteral("00008110-000A1B2C3D4E5F60")}}));
    ASSERT_TRUE(
        PropertyList::writeFileAtomically(folder + QStringLiteral("Manifest.plist"),
                                          QVariantMap{{QStringLiteral("IsEncrypted"), false},
                                                      {QStringLiteral("Date"), date},
                                                      {QStringLiteral("Version"), QStringLiteral("10.0")}}));
    ASSERT_TRUE(PropertyList::writeFileAtomically(
        folder + QStringLiteral("Status.plist"),
        QVariantMap{{QStringLiteral("Version"), QStringLiteral("3.3")}, {QStringLiteral("Date"), date}}));
    writeBytes(folder + smsID.left(2) + QLatin1Char('/') + smsID, "messages");
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + QStringLiteral("Manifest.db")).constData(), &database),
              SQLITE_OK);
    const std::string sql =
        "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags "
        "INTEGER, file BLOB); INSERT INTO Files VALUES ('" +
        smsID.toStdString() + "', 'HomeDomain', 'Library/SMS/sms.db', 1, NULL)";
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
}

// A view (endless, or of 10^10 rows), or a table whose columns are computed at each read, in
// place of a table a tool reads ends the tool as that database damaged does: the same exit, and
// the same words or files where they do not name the reason. Each of these views held its tool
// for as long as it was left, and the computed columns for a second and more per hundred rows.
TEST(ToolInput, AViewOrComputedColumnsInPlaceOfATableEndEachToolAsItsDatabaseDamaged) {
    // For each tool, the run on its database overwritten with noise gives the damaged outcome.
    // Then each listed table is replaced by each HostileView kind, and every such run must produce
    // exactly that outcome string.
    QTemporaryDir dir;
    // Per tool: the database file inside the case folder, the tables to replace one at a time, how
    // to fill a fresh case folder, and the command line for that folder.
    struct Tool {
        const char* name;
        const char* database;  // in the case's folder
        std::vector<const char*> tables;
        std::function<void(const QString& folder)> write;
        std::function<QStringList(const QString& folder)> arguments;
    };
    // Built once and copied into every Android case folder, since each case changes its own copy.
    const QByteArray android = androidMessageDatabase(dir.filePath(QStringLiteral("made.db")));
    const Tool tools[] = {
        {"pavrondel_backup",
         "Manifest.db",
         {"Files"},
         [](const QString& f) { writeBackup(f); },
         [](const QString& f) {
             // The extract target is the case folder's out/ directory. `outcome` lists that
             // directory, so any files extracted become part of the comparison.
             return QStringList{f, QStringLiteral("--extract"), f + QStringLiteral("out")};
         }},
        {"pavrondel_messenger_import",
         "fbm.db",
         {"messages", "threads", "mms", "configs"},
         [](const QString&) {},
         [](const QString& f) {
             return QStringList{f + QStringLiteral("data"), QStringLiteral("--read-back"),
                                f + QStringLiteral("fbm.db")};
         }},
        {"pavrondel_android_dump",
         "amessage.db",
         {"sms", "pdu", "part", "threads"},
         [&](const QString& f) { writeBytes(f + QStringLiteral("amessage.db"), android); },
         [](const QString& f) { return QStringList{f}; }},
        // The table the dump looks for before it reads.
        {"pavrondel_ios_dump",
         "sms.db",
         {"message"},
         [](const QString& f) {
             SmsDbFixture sms(f);
             const qint64 alice = sms.addHandle(QStringLiteral("+15550100"));
             const qint64 chat = sms.addChat(QStringLiteral("+15550100"), {alice});
             // One transaction around the 400 inserts commits them once, not once per row.
             sms.exec(QStringLiteral("BEGIN"));
             for (int n = 1; n <= 400; ++n)
                 sms.addMessage(chat,
                                {{QStringLiteral("text"), QStringLiteral("message %1").arg(n)},
                                 {QStringLiteral("handle_id"), alice},
                                 {QStringLiteral("date"), SmsDbFixture::appleNanoseconds(1700000000 + n)}});
             sms.exec(QStringLiteral("COMMIT"));
         },
         [](const QString& f) {
             return QStringList{f, QStringLiteral("0")};
         }},
    };
    // What a run says apart from the case's folder, the size of its index and the reason it
    // gives for a database it refuses, and what it wrote.
    auto outcome = [](const ToolRun& run, const QString& folder) {
        // Makes runs in different folders comparable. The folder path, which ends in '/', becomes
        // "<folder>/". "Index size: N bytes" is removed, since group 1 is unmatched there. ".db:
        // reason" keeps only ".db", so "<folder>/amessage.db: some reason" becomes
        // "<folder>/amessage.db". Exit code, text and the names of files written to out/ are
        // joined with '|'.
        QString said = QString::fromUtf8(run.out + run.err).replace(folder, QStringLiteral("<folder>/"));
        said.replace(QRegularExpression(QStringLiteral("Index size: \\d+ bytes|(\\.db): .*")),
                     QStringLiteral("\\1"));
        return (QStringList{QString::number(run.exitCode), said} +
                QDir(folder + QStringLiteral("out")).entryList(QDir::Files))
            .join(u'|')
            .toStdString();
    };
    int n = 0;
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        ASSERT_TRUE(toolPath(tool.name));
        // Each call uses a fresh folder, case1/, case2/ and so on, filled by the tool's writer
        // before the change is applied to its database path. No run sees another run's leftovers.
        auto runWith = [&](const std::function<void(const QString& path)>& change) {
            const QString folder = dir.filePath(QStringLiteral("case%1/").arg(++n));
            QDir().mkpath(folder);
            tool.write(folder);
            change(folder + QString::fromLatin1(tool.database));
            return outcome(runTool(tool.name, tool.arguments(folder)), folder);
        };
        // The reference outcome for a damaged database, which every hostile table must reproduce.
        const std::string damaged = runWith([](const QString& path) { writeBytes(path, noise(8192)); });
        // If the damaged run had itself timed out, every comparison would just match one timeout
        // against another. So the reference must be a real exit, not -1.
        EXPECT_FALSE(damaged.starts_with("-1")) << damaged;
        for (const char* table : tool.tables)
            for (const HostileView::Kind kind : HostileView::kKinds) {
                SCOPED_TRACE(std::string(table) + ", " + HostileView::name(kind));
                EXPECT_EQ(runWith([&](const QString& path) {
                              ASSERT_TRUE(HostileView::replaceTable(
                                  path, table, kind,
                                  {QStringLiteral("_id"), QStringLiteral("id"), QStringLiteral("thread_id"),
                                   QStringLiteral("fileID"), QStringLiteral("domain"),
                                   QStringLiteral("relativePath"), QStringLiteral("flags")}));
                          }),
                          damaged);
            }
    }
}

// Dropping message from an otherwise complete fixture must be refused the same way in read modes 0
// and 1.
TEST(ToolInput, TheIosDumpRefusesADatabaseWithoutTheMessageTableInEitherMode) {
    ASSERT_TRUE(toolPath("pavrondel_ios_dump"));
    QTemporaryDir dir;
    {
        SmsDbFixture sms(dir.path());
        ASSERT_TRUE(sms.exec(QStringLiteral("DROP TABLE message")));
    }
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        const ToolRun run = runTool("pavrondel_ios_dump", {dir.path(), QString::fromLatin1(mode)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains("not an iPhone Messages database")) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("conversations:")) << run.out.toStdString();
    }
}

TEST(ToolInput, TheMessengerImportSkipsNamedPipes) {
    ASSERT_TRUE(toolPath("pavrondel_messenger_import"));
    QTemporaryDir dir;
    // A pipe chosen as the download: refused at once.
    const QString pipe = dir.filePath(QStringLiteral("facebook.zip"));
    makePipe(pipe);
    const ToolRun chosen = runTool("pavrondel_messenger_import",
                               {dir.filePath(QStringLiteral("data")), QStringLiteral("--plain"), pipe});
    // A pipe given directly as the download is refused without being opened, so the run ends long
    // before runTool's bound.
    EXPECT_EQ(chosen.exitCode, 1);
    EXPECT_TRUE(chosen.err.contains("neither a folder nor a regular file")) << chosen.err.toStdString();

    // Pipes named like a download's files: passed over, the rest read.
    const QString download = dir.filePath(QStringLiteral("download/"));
    // The only regular file in the download, holding the one message the second run must print.
    writeBytes(download + QStringLiteral("your_facebook_activity/messages/inbox/a_1/message_1.json"),
               R"({"participants":[{"name":"A"},{"name":"B"}],"title":"A","messages":[)"
               R"({"sender_name":"A","timestamp_ms":1700000000000,"content":"hello"}]})");
    // Pipes sit beside the real file, in a second inbox folder and under personal_information.
    // Opening any of them would block the import until runTool's bound.
    makePipe(download + QStringLiteral("your_facebook_activity/messages/inbox/a_1/message_2.json"));
    makePipe(download + QStringLiteral("your_facebook_activity/messages/inbox/b_2/message_1.json"));
    makePipe(download + QStringLiteral("personal_information/profile_information/profile_information.json"));
    const ToolRun folder = runTool("pavrondel_messenger_import",
                               {dir.filePath(QStringLiteral("data2")), QStringLiteral("--plain"), download});
    EXPECT_EQ(folder.exitCode, 0) << folder.err.toStdString();
    EXPECT_TRUE(folder.out.contains("hello")) << folder.out.toStdString();
}

// Two archives that cannot be unpacked must each print exactly "failed", give the reason on
// standard error and leave the output folder empty.
TEST(ToolInput, TheSaveToolFailsOnAnArchiveWithNothingToOpenOrCutShort) {
    ASSERT_TRUE(toolPath("pavrondel_save"));
    QTemporaryDir dir;
    // A keyed archive (in its text form) whose only key climbs out of "attachment/".
    const QByteArray keyed = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>$archiver</key><string>NSKeyedArchiver</string>
<key>$version</key><integer>100000</integer>
<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
<key>$objects</key><array>
<string>$null</string>
<dict>
<key>NS.keys</key><array><dict><key>CF$UID</key><integer>2</integer></dict></array>
<key>NS.objects</key><array><dict><key>CF$UID</key><integer>3</integer></dict></array>
<key>$class</key><dict><key>CF$UID</key><integer>4</integer></dict>
</dict>
<string>attachment/../amessage.db</string>
<data>cmVwbGFjZWQ=</data>
<dict><key>$classname</key><string>NSMutableDictionary</string></dict>
</array>
</dict></plist>
)";
    // The start of a zip archive whose end never came.
    const QByteArray cut = QByteArray("PK\x03\x04", 4) + noise(600);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    const Case cases[] = {{"keyed archive with nothing to open", keyed, "nothing this program opens"},
                          {"zip cut short", cut, "cut short"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QStringLiteral("in.pkra"));
        // The archive and output paths are reused by each case, so both are cleared first and one
        // case's leftovers cannot satisfy the next.
        QFile::remove(archive);
        writeBytes(archive, c.bytes);
        const QString out = dir.filePath(QStringLiteral("opened/"));
        QDir(out).removeRecursively();
        const ToolRun run = runTool("pavrondel_save", {"--unpack", archive, "--out", out});
        EXPECT_EQ(run.exitCode, 1);
        // Standard output must be exactly this one line, with no partial listing of entries.
        EXPECT_EQ(run.out, QByteArray("failed\n"));
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_TRUE(QDir(out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

}  // namespace

// Property lists nesting tens of thousands of arrays, where the tools read property lists: a
// balloon's payload in an iPhone Messages database (both read modes) and an archive (its
// description, or the older form whole). No tool crashes: each reads around it or refuses it.
TEST(ToolInput, PropertyListsNestingTooDeeplyCrashNoTool) {
    ASSERT_TRUE(toolPath("pavrondel_ios_dump"));
    ASSERT_TRUE(toolPath("pavrondel_save"));
    QTemporaryDir dir;
    {
        SmsDbFixture sms(dir.path());
        const qint64 alice = sms.addHandle(QStringLiteral("+15550100"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100"), {alice});
        // Four balloon payloads, as binary then XML, each 50,000 and then 100,000 levels deep.
        // They are texts balloon 1 to balloon 4, so balloon 4 is the XML list 100,000 levels deep.
        qint64 n = 0;
        for (const bool binary : {true, false})
            for (const int levels : {50000, 100000})
                sms.addMessage(chat,
                               {{QStringLiteral("text"), QStringLiteral("balloon %1").arg(++n)},
                                {QStringLiteral("handle_id"), alice},
                                {QStringLiteral("date"), SmsDbFixture::appleNanoseconds(1700000000 + n)},
                                {QStringLiteral("balloon_bundle_id"),
                                 QStringLiteral("com.apple.messages.URLBalloonProvider")},
                                {QStringLiteral("payload_data"), DeepPropertyList::of(binary, levels)}});
        // A plain message dated after all four balloons, which must still be listed once the deep
        // payloads have been met.
        sms.addMessage(chat, {{QStringLiteral("text"), QStringLiteral("plain words")},
                              {QStringLiteral("handle_id"), alice},
                              {QStringLiteral("date"), SmsDbFixture::appleNanoseconds(1700000100)}});
    }
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        const ToolRun run = runTool("pavrondel_ios_dump", {dir.path(), QString::fromLatin1(mode)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("plain words")) << run.out.toStdString();
        // Listing balloon 4 shows that even the deepest XML payload leaves its message readable
        // rather than ending the dump.
        EXPECT_TRUE(run.out.contains("balloon 4")) << run.out.toStdString();
    }

    // The same depth as a whole archive in the older XML form, which the save tool must refuse,
    // naming its 512-level limit.
    const QByteArray deep = DeepPropertyList::xml(100000);
    const QString older = dir.filePath(QStringLiteral("older.pkra"));
    writeBytes(older, deep);
    const ToolRun refused =
        runTool("pavrondel_save", {QStringLiteral("--unpack"), older, QStringLiteral("--out"),
                                   dir.filePath(QStringLiteral("unpacked"))});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains("failed"));
    EXPECT_TRUE(refused.err.contains("nests deeper than 512 levels")) << refused.err.toStdString();
}

// Property lists naming one text, key or data object 40,000 times (some 70 kilobytes that would
// unfold into 1.3 GB), where the tools read property lists from outside: a link preview's payload
// that would otherwise be drawn is left out, its message read (both read modes); an older
// archive that would otherwise unpack is refused with the reason, its target left untouched.
TEST(ToolInput, PropertyListsUnfoldingPastTheirSizeAreLeftOutOrRefused) {
    ASSERT_TRUE(toolPath("pavrondel_ios_dump"));
    ASSERT_TRUE(toolPath("pavrondel_save"));
    QTemporaryDir dir;
    // A keyed archive whose RichLink root points at link metadata holding a URL. Untouched, it is
    // the payload the dump draws as an event.
    KeyedArchiveBuilder a;
    const quint64 metadata = a.object("LPLinkMetadata", {{"URL", a.uid(a.url("https://www.example.com/a"))}});
    const QByteArray link = a.finish(a.object("RichLink", {{"richLinkMetadata", a.uid(metadata)}}));
    {
        SmsDbFixture sms(dir.path());
        const qint64 alice = sms.addHandle(QStringLiteral("+15550100"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100"), {alice});
        // grow returns an empty array when the payload is not a binary list with a dictionary
        // root, or its references are too narrow. The ASSERT below catches that before an empty
        // payload is stored.
        const QList<std::pair<QString, QByteArray>> balloons{
            {QStringLiteral("drawn link"), link},
            {QStringLiteral("unfolding text"),
             UnfoldingPropertyList::grow(link, UnfoldingPropertyList::Kind::Text)},
            {QStringLiteral("unfolding data"),
             UnfoldingPropertyList::grow(link, UnfoldingPropertyList::Kind::Data)}};
        qint64 n = 0;
        for (const auto& [text, payload] : balloons) {
            ASSERT_FALSE(payload.isEmpty());
            sms.addMessage(chat, {{QStringLiteral("text"), text},
                                  {QStringLiteral("handle_id"), alice},
                                  {QStringLiteral("date"), SmsDbFixture::appleNanoseconds(1700000000 + ++n)},
                                  {QStringLiteral("balloon_bundle_id"),
                                   QStringLiteral("com.apple.messages.URLBalloonProvider")},
                                  {QStringLiteral("payload_data"), payload}});
        }
    }
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        const ToolRun run = runTool("pavrondel_ios_dump", {dir.path(), QString::fromLatin1(mode)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The plain link is drawn as an event. The two unfolding payloads must fall back to their
        // message text, marked [text].
        EXPECT_TRUE(run.out.contains("[event] drawn link")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("[text] unfolding text")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("[text] unfolding data")) << run.out.toStdString();
    }

    const QString older = dir.filePath(QStringLiteral("older.pkra"));
    // A binary list with the two entries an older archive holds, grown by 40,000 namings of one
    // data object.
    writeBytes(
        older,
        UnfoldingPropertyList::grow(
            PropertyList::toBinary(QVariantMap{
                {QStringLiteral("attachment/device.pkrv.info"),
                 PropertyList::toXml(QVariantMap{{QStringLiteral("messagesource"), QStringLiteral("1")}})},
                {QStringLiteral("sh.bws"), QByteArray("s")}}),
            UnfoldingPropertyList::Kind::Data));
    const QString out = dir.filePath(QStringLiteral("unpacked"));
    const ToolRun refused =
        runTool("pavrondel_save", {QStringLiteral("--unpack"), older, QStringLiteral("--out"), out});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains("failed"));
    EXPECT_TRUE(
        refused.err.contains("its property list repeats its own parts, unfolding far past its own size"))
        << refused.err.toStdString();
    // Refusing must create nothing in the output folder.
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// XML property lists whose keys cost libplist's XML parser the most, where the tools read them: a
// backup's "Info.plist" repeating one key 150,000 times behind a quoted '>' and "Manifest.plist"
// with 200,000 distinct keys in one bucket of libplist's hash; an older archive holding both. Each
// would keep libplist's parser for many minutes; the tools read them whole.
TEST(ToolInput, PropertyListsWhoseKeysCrowdTheParserAreReadWhole) {
    ASSERT_TRUE(toolPath("pavrondel_backup"));
    ASSERT_TRUE(toolPath("pavrondel_save"));
    using CrowdedPropertyList::Kind;
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup"));
    // Info.plist repeats one key behind quoted '>' characters, and Manifest.plist puts its keys in
    // one hash bucket. Each also carries the one real entry the tool reports.
    writeBytes(backup + QStringLiteral("/Info.plist"),
               CrowdedPropertyList::xml(Kind::QuotedRepeats, 300000, {{"Device Name", "Anna's iPhone"}}));
    writeBytes(backup + QStringLiteral("/Manifest.plist"),
               CrowdedPropertyList::xml(Kind::OneBucket, 200000, {{"Version", "10.0"}}));
    // A backup file at its two-character folder, so the folder looks like a backup with a message
    // database.
    writeBytes(backup + QStringLiteral("/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"), "db");
    const ToolRun described = runTool("pavrondel_backup", {backup});
    EXPECT_EQ(described.exitCode, 0) << described.err.toStdString();
    // The device name from the crowded Info.plist must still be read and printed.
    EXPECT_TRUE(described.out.contains("Name: Anna's iPhone")) << described.out.toStdString();

    const QString older = dir.filePath(QStringLiteral("older.pkra"));
    // Written by hand: the info entry is base64 of an XML list, sh.bws is base64 data, and both
    // crowded runs of entries follow inside the same dictionary.
    writeBytes(
        older,
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>attachment/device.pkrv.info</key><data>" +
            PropertyList::toXml(QVariantMap{{QStringLiteral("messagesource"), QStringLiteral("1")}})
                .toBase64() +
            "</data><key>sh.bws</key><data>cm93cw==</data>" +
            CrowdedPropertyList::entries(Kind::OneBucket, 150000) +
            CrowdedPropertyList::entries(Kind::QuotedRepeats, 200000) + "</dict></plist>");
    const QString out = dir.filePath(QStringLiteral("unpacked"));
    const ToolRun unpacked =
        runTool("pavrondel_save", {QStringLiteral("--unpack"), older, QStringLiteral("--out"), out});
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err.toStdString();
    EXPECT_TRUE(unpacked.out.contains("unpacked")) << unpacked.out.toStdString();
    // sh.bws in the output shows the archive was read whole and unpacked, despite the crowded
    // entries that follow it.
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/sh.bws")));
}
