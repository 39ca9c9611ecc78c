// The save tool over a data folder that a simulated phone filled through the link.
#include "SimulatedPhone.h"
#include "TransferTestRig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

using namespace TransferTestRig;

namespace {

// Builds the JSON that both the acceptance and the simulated transfer read in SetUp. The device
// fields are in "device", and three tables are in "tables", each keyed by its numeric type. In the
// table of type 1, thread 1 holds three messages and thread 2 holds one. Thread 2's single message
// has the latest date, so the tests that expect "the newest conversation first" see thread 2
// before thread 1.
QJsonObject phoneDescription() {
    // The literal must parse as a JSON array. If it did not, QJsonDocument::array() would give an
    // empty array and the phone would send no tables at all.
    const QJsonArray tables = QJsonDocument::fromJson(R"([
      {"type": 8, "rows": [{"_id": 1, "address": "+15550100"}, {"_id": 2, "address": "+15550199"}]},
      {"type": 3, "rows": [{"_id": 1, "recipient_ids": "1"}, {"_id": 2, "recipient_ids": "2"}]},
      {"type": 1, "rows": [
        {"_id": 1, "thread_id": 1, "address": "+15550100", "type": 1, "date": 1700000000000, "body": "Lunch at noon?"},
        {"_id": 2, "thread_id": 1, "address": "+15550100", "type": 2, "date": 1700000060000, "body": "Yes, see you"},
        {"_id": 3, "thread_id": 1, "address": "+15550100", "type": 1, "date": 1700090000000, "body": "Running late"},
        {"_id": 4, "thread_id": 2, "address": "+15550199", "type": 1, "date": 1700100000000, "body": "Parcel arrived"}]}
    ])")
                                  .array();
    // Subclasses start from this object and replace or extend its "tables" array. The table order
    // here matters: SaveToolAtMidnight overwrites index 2, the table of type 1.
    return QJsonObject{{"device", QJsonObject{{"DEVICENAME", "Pixel Sim"},
                                              {"BRAND", "google"},
                                              {"MODEL", "Pixel 7"},
                                              {"RELEASE", "14"},
                                              {"SDK_INT", "34"}}},
                       {"tables", tables}};
}

// Fixture for the save tool. Each test gets a fresh temporary folder, a simulated phone fills a
// data folder in it through a Link, and the tool then runs as a separate process against that
// folder.
class SaveTool : public ::testing::Test {
protected:
    // Virtual so that subclasses can change the phone's data. It is called from SetUp, not from
    // the constructor, so the override in the most derived fixture is the one used.
    virtual QJsonObject description() const { return phoneDescription(); }
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // The trailing slash is required. Every later path is formed by plain string addition,
        // such as dataStore + "amessage.db".
        dataStore = temp.filePath(QStringLiteral("Pavrondel/"));
        QDir().mkpath(dataStore + QStringLiteral("device/"));
        // The Link lives only for the length of SetUp and is destroyed when SetUp returns. The
        // tests then run the tool on the filled folder with no link open.
        Link link(dataStore);
        // A phone port of 0 fails the setup before any phone is started.
        const int port = link.phonePort();
        ASSERT_NE(port, 0);
        // Only the TCP base is taken over from the link. The phone's other Ports fields keep their
        // default values.
        SimulatedPhone::Ports ports;
        ports.tcpBase = link.ports.tcpBase;
        const QJsonObject description = this->description();
        // The simulated phone was accepted before.
        LinkTest::acceptAhead(*link.controller, SimulatedPhone::deviceInfo(description));
        // A non-empty result from the transfer is turned into an exception inside the task. SetUp
        // then requires the string runPhone returns to be empty.
        const std::string error = runPhone([&] {
            // The phone is given the port as an offset from the shared base, not as an absolute
            // number. For example, a base of 40000 and a phone port of 40003 pass 3.
            const QString result = SimulatedPhone(ports).transfer(port - ports.tcpBase, description);
            if (!result.isEmpty()) throw std::runtime_error(result.toStdString());
        });
        ASSERT_EQ(error, "");
        // The database file existing is the sign that the transfer reached its end and stored
        // something.
        ASSERT_TRUE(QFile::exists(dataStore + QStringLiteral("amessage.db")));
    }

    // Runs the save tool binary named by the build-time macro, with the data folder always as its
    // first argument. It waits up to 120 seconds and only hands back the exit code when asked for
    // it. Only standard output is returned, split into lines; standard error is not read here.
    QStringList run(const QStringList& arguments, int* exitCode = nullptr) {
        QProcess tool;
        tool.start(QStringLiteral(PAVRONDEL_SAVE_TOOL), QStringList{dataStore} + arguments);
        EXPECT_TRUE(tool.waitForFinished(120000));
        if (exitCode) *exitCode = tool.exitCode();
        // SkipEmptyParts drops blank lines, so positions such as value(0) and last() count only
        // non-empty lines. value(0) gives an empty string when there is no output at all.
        return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The whole tree is removed with the fixture. It holds the data folder, the output folders,
    // archives and renders.
    QTemporaryDir temp;
    QString dataStore;
};

// Returns the lines from the first exact match of first up to, but not including, the next match
// of end. For example, with the lines "== step 1", "a", "== step 2", "b", "== step 3", "c", a
// first of "== step 2" and an end of "== step 3" give from 2 and to 4, so the result is "== step
// 2", "b". A missing first gives an empty list.
QStringList linesFrom(const QStringList& lines, const QString& first, const QString& end = QString()) {
    const qsizetype from = lines.indexOf(first);
    if (from < 0) return {};
    // The search for end starts at from, so an end line printed before first is ignored. A missing
    // end, or no end given, runs the slice to the last line.
    qsizetype to = end.isEmpty() ? lines.size() : lines.indexOf(end, from);
    if (to < 0) to = lines.size();
    return lines.mid(from, to - from);
}

}  // namespace

// Runs the text export through all three steps with a PNG rendered per step. The run ends at the
// point where writing starts, reported as the last output line.
TEST_F(SaveTool, TextWalksThreeStepsAndStopsAtTheWriter) {
    int exitCode = -1;
    const QString png = temp.filePath(QStringLiteral("png"));
    const QStringList lines = run({"--type", "text", "--png", png}, &exitCode);
    EXPECT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
    // The output must open with the step 1 header exactly, with nothing printed before it.
    EXPECT_EQ(lines.value(0), "== step 1");
    EXPECT_TRUE(lines.contains("NextButton: Next"));
    // Cutting step 2 off at the step 3 header keeps its checks from matching lines of the same
    // name printed in step 3.
    const QStringList step2 = linesFrom(lines, "== step 2", "== step 3");
    EXPECT_TRUE(step2.contains("RadioBoxMessageSource: Messages (on)")) << step2.join(u'\n').toStdString();
    EXPECT_TRUE(step2.contains("Step2Text: 2 Contacts Selected"));
    EXPECT_TRUE(step2.contains("Step2NoteNormal: Ctrl + Click for Multi Select"));
    EXPECT_TRUE(step2.contains("ButtonStep2ContactNormalSelectAll: Deselect All"));
    const QStringList step3 = linesFrom(lines, "== step 3");
    EXPECT_TRUE(step3.contains("Step3Text3: 2 Contacts")) << step3.join(u'\n').toStdString();
    EXPECT_TRUE(step3.contains("Step3Text2: 1 Message Selected"));  // the newest conversation first
    EXPECT_TRUE(step3.contains("NextButton: Save"));
    EXPECT_EQ(lines.last(), "start: copyMessageToFile: 1");
    // One image per step is expected, named step-1.png to step-3.png inside the --png folder.
    for (int step = 1; step <= 3; ++step)
        EXPECT_TRUE(QFile::exists(QDir(png).filePath(QStringLiteral("step-%1.png").arg(step))));
}

// Printing with --open 1 limits the run to thread 1, which has three messages. Its third message
// is 90,000,000 ms, that is 25 hours, after the first, so it falls on another calendar day. That
// gives 2 days.
TEST_F(SaveTool, PrintingTakesTheConversationOnScreen) {
    int exitCode = -1;
    const QStringList lines = run({"--type", "print", "--open", "1"}, &exitCode);
    EXPECT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
    const QStringList step2 = linesFrom(lines, "== step 2", "== step 3");
    EXPECT_TRUE(step2.contains("Step2Text: 1 Contact Selected")) << step2.join(u'\n').toStdString();
    // With a single conversation on screen, step 2 offers no select-all button.
    EXPECT_FALSE(step2.contains("ButtonStep2ContactNormalSelectAll: Deselect All"));
    const QStringList step3 = linesFrom(lines, "== step 3");
    EXPECT_TRUE(step3.contains("Step3Text3: 1 Contact"));
    EXPECT_TRUE(step3.contains("Step3Text1: 2 Days Selected")) << step3.join(u'\n').toStdString();
    EXPECT_TRUE(step3.contains("Step3Text2: 3 Messages Selected"));
    EXPECT_TRUE(step3.contains("NextButton: Start Print"));
    EXPECT_EQ(lines.last(), "start: copyMessageToPrinter_ThreadStart");
}

// The archive type never reaches step 3, and the started copy reports 0 where the text export
// reported 1.
TEST_F(SaveTool, AnArchiveIsWrittenFromStepTwo) {
    int exitCode = -1;
    const QStringList lines = run({"--type", "archive"}, &exitCode);
    EXPECT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains("== step 3"));
    EXPECT_TRUE(lines.contains("Step2NoteNormal: Copy All Messages"));
    EXPECT_TRUE(lines.contains("NextButton: Save"));
    EXPECT_EQ(lines.last(), "start: copyMessageToFile: 0");
    // An unknown conversation is refused.
    run({"--type", "print", "--open", "99"}, &exitCode);
    // Conversation 99 exists in no table, so the tool exits with 1. Its output is not checked.
    EXPECT_EQ(exitCode, 1);
}

TEST_F(SaveTool, TextFilesAreWrittenIntoTheOutFolder) {
    const QString out = temp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    int exitCode = -1;
    QStringList lines = run({"--type", "text", "--out", out}, &exitCode);
    EXPECT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
    // Each written file is announced as "saved: " followed by its path. mid(7) removes those seven
    // characters, "saved" plus the colon and the space.
    const QStringList saved = lines.filter(QRegularExpression("^saved: "));
    ASSERT_EQ(saved.size(), 2) << lines.join(u'\n').toStdString();
    QStringList texts;
    for (const QString& line : saved) {
        QFile file(line.mid(7));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << line.toStdString();
        EXPECT_TRUE(QFileInfo(file.fileName()).absolutePath() == QDir(out).absolutePath());
        const QByteArray bytes = file.readAll();
        // Each text file starts with the UTF-8 byte order mark, EF BB BF, followed directly by a
        // rule of 70 '=' characters.
        EXPECT_TRUE(bytes.startsWith(QByteArray("\xEF\xBB\xBF").append(QByteArray(70, '='))));
        texts << QString::fromUtf8(bytes);
    }
    // The newest conversation first; step 3 chose its one message, and every message of the other.
    EXPECT_TRUE(texts[0].contains("Parcel arrived"));
    // texts[1] is thread 1 and must hold all three of its messages, together with the "Send To "
    // text.
    EXPECT_TRUE(texts[1].contains("Lunch at noon?") && texts[1].contains("Send To ") &&
                texts[1].contains("Running late"))
        << texts[1].toStdString();

    // A second run never replaces: ".1" files; a file as the target ends in the alert.
    lines = run({"--type", "text", "--out", out}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    // The second run must not overwrite anything. Both conversations are saved again with ".1" put
    // in front of ".txt".
    EXPECT_TRUE(lines.filter(QRegularExpression("^saved: .*\\.1\\.txt$")).size() == 2)
        << lines.join(u'\n').toStdString();
    // Passing an existing file as the --out folder makes the tool show the access alert and exit
    // with 1.
    lines = run({"--type", "text", "--out", saved[0].mid(7)}, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(lines.contains("alert: Access Denied"));
}

namespace {

// The same phone with an MMS of two files in the first conversation.
class SaveToolWithAttachments : public SaveTool {
protected:
    // Extends the base phone with a table of type 2 holding one row with _id 1 in thread 1, and a
    // table of type 4 holding two rows whose mid is 1. The "files" entries end in 12 and 13,
    // matching those rows' _id values, and their "text" values are the contents the tests read
    // back.
    QJsonObject description() const override {
        QJsonObject phone = phoneDescription();
        QJsonArray tables = phone.value("tables").toArray();
        tables.append(QJsonObject{{"type", 2},
                                  {"rows", QJsonArray{QJsonObject{{"_id", 1},
                                                                  {"thread_id", 1},
                                                                  {"date", 1700000120},
                                                                  {"msg_box", 2},
                                                                  {"creator", "com.android.mms"}}}}});
        tables.append(QJsonObject{
            {"type", 4},
            {"rows",
             QJsonArray{
                 QJsonObject{{"_id", 12}, {"mid", 1}, {"ct", "image/jpeg"}, {"cl", "IMG_20240305"}},
                 QJsonObject{{"_id", 13}, {"mid", 1}, {"ct", "application/pdf"}, {"cl", "scan.pdf"}}}}});
        // insert replaces the existing "tables" key with the extended array rather than adding a
        // second one.
        phone.insert("tables", tables);
        phone.insert("files",
                     QJsonArray{QJsonObject{{"uri", "content://mms/part/12"}, {"text", "jpeg bytes"}},
                                QJsonObject{{"uri", "content://mms/part/13"}, {"text", "pdf bytes"}}});
        return phone;
    }
};

// A file that cannot be read gives "<missing>" instead of empty bytes, so a failing comparison
// shows why.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives the paths of the "saved: " lines in the order the tool printed them.
QStringList savedPaths(const QStringList& lines) {
    QStringList paths;
    for (const QString& line : lines.filter(QRegularExpression("^saved: "))) paths << line.mid(7);
    return paths;
}

// Lists files only, hidden ones included, by path relative to the folder. The list is sorted so
// that two runs can be compared however the folder happens to be walked.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << base.relativeFilePath(it.next());
    files.sort();
    return files;
}

}  // namespace

// The attachments type copies each attachment once, a second run adds nothing, and the archive it
// writes unpacks back into a database and attachments.
TEST_F(SaveToolWithAttachments, CopiesAttachmentsWritesAnArchiveAndUnpacksIt) {
    const QString out = temp.filePath(QStringLiteral("copies"));
    ASSERT_TRUE(QDir().mkpath(out));
    int exitCode = -1;
    QStringList lines = run({"--type", "attachments", "--out", out}, &exitCode);
    EXPECT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
    // Step 2 lists the conversations with attachments: one.
    EXPECT_EQ(savedPaths(lines).size(), 1) << lines.join(u'\n').toStdString();
    const QStringList copies = filesBelow(out);
    ASSERT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
    // Both copies sit in a subfolder of out, named from each row's "cl" value. The JPEG one gains
    // ".jpg".
    EXPECT_TRUE(copies[0].endsWith("/IMG_20240305.jpg")) << copies[0].toStdString();
    EXPECT_TRUE(copies[1].endsWith("/scan.pdf")) << copies[1].toStdString();
    EXPECT_EQ(readAll(out + "/" + copies[0]), QByteArray("jpeg bytes"));
    // Saved again: nothing new.
    lines = run({"--type", "attachments", "--out", out}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    // Comparing the sorted lists proves the second run neither added files nor renamed the
    // existing ones.
    EXPECT_EQ(filesBelow(out), copies);

    const QString archive = temp.filePath(QStringLiteral("phone.pkra"));
    lines = run({"--type", "archive", "--ignore-mms", "--out", archive}, &exitCode);
    EXPECT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
    EXPECT_EQ(savedPaths(lines), QStringList{archive});

    QProcess unpack;
    const QString opened = temp.filePath(QStringLiteral("opened"));
    // In unpack mode no data folder is given: the archive and the target folder are the only
    // paths.
    unpack.start(QStringLiteral(PAVRONDEL_SAVE_TOOL), {"--unpack", archive, "--out", opened});
    ASSERT_TRUE(unpack.waitForFinished(60000));
    EXPECT_EQ(unpack.readAllStandardOutput(), QByteArray("unpacked\n"));
    EXPECT_EQ(unpack.exitCode(), 0);
    // The archive's database unpacks as amessaget.db, byte for byte the data folder's amessage.db.
    EXPECT_EQ(readAll(opened + "/amessaget.db"), readAll(dataStore + "amessage.db"));
    EXPECT_EQ(readAll(opened + "/attachment/content$##mms#part#12"), QByteArray("jpeg bytes"));
    EXPECT_TRUE(QFileInfo::exists(opened + "/attachment/device.pkrv.info"));

    // The finished QProcess is started again, this time on a file that is not an archive. The tool
    // must answer "failed" and exit with 1.
    unpack.start(QStringLiteral(PAVRONDEL_SAVE_TOOL),
                 {"--unpack", dataStore + "amessage.db", "--out", opened});
    ASSERT_TRUE(unpack.waitForFinished(60000));
    EXPECT_EQ(unpack.readAllStandardOutput(), QByteArray("failed\n"));
    EXPECT_EQ(unpack.exitCode(), 1);
}

namespace {

// The phone's first conversation with a message at midnight between two others (UTC).
class SaveToolAtMidnight : public SaveTool {
protected:
    // Replaces the table at index 2 with three messages one second apart. 1718236800000 ms divided
    // by 86,400,000 ms is exactly 19887 days, so the middle message falls exactly on a UTC
    // midnight. The first falls one second before it and the third one second after.
    QJsonObject description() const override {
        QJsonObject phone = phoneDescription();
        QJsonArray tables = phone.value("tables").toArray();
        tables[2] = QJsonDocument::fromJson(R"({"type": 1, "rows": [
          {"_id": 1, "thread_id": 1, "address": "+15550100", "type": 1, "date": 1718236799000, "body": "last second"},
          {"_id": 2, "thread_id": 1, "address": "+15550100", "type": 2, "date": 1718236800000, "body": "at midnight"},
          {"_id": 3, "thread_id": 1, "address": "+15550100", "type": 1, "date": 1718236801000, "body": "one past"}]})")
                        .object();
        phone.insert("tables", tables);
        return phone;
    }
};

}  // namespace

// Step 3 lists the midnight message under its own day only: the count is the conversation's,
// and the saved file holds each message once.
TEST_F(SaveToolAtMidnight, TheMidnightMessageIsListedCountedAndSavedOnce) {
    const QString out = temp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // When PAVRONDEL_RENDER_DIR is set, the step renders are kept there under save-tool-midnight
    // instead of vanishing with the temporary folder.
    const QString renders = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    const QString png =
        renders.isEmpty() ? temp.filePath(QStringLiteral("png")) : renders + "/save-tool-midnight";
    int exitCode = -1;
    const QStringList lines = run({"--type", "text", "--png", png, "--out", out}, &exitCode);
    EXPECT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
    const QStringList step3 = linesFrom(lines, "== step 3");
    // 23:59:59 and 00:00:00 fall on two days. The count of 3 equals the conversation's own, so the
    // midnight message is not counted once for each day.
    EXPECT_TRUE(step3.contains("Step3Text1: 2 Days Selected")) << step3.join(u'\n').toStdString();
    EXPECT_TRUE(step3.contains("Step3Text2: 3 Messages Selected")) << step3.join(u'\n').toStdString();
    // Only the file for thread 1's address is checked. Its name is the digits without the leading
    // '+'.
    const QStringList saved = lines.filter(QRegularExpression("^saved: .*/15550100\\.txt$"));
    ASSERT_EQ(saved.size(), 1) << lines.join(u'\n').toStdString();
    QFile file(saved.first().mid(7));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Each body must appear exactly once on a line of its own, so being listed under two days must
    // not write it twice.
    for (const char* message : {"\nlast second\n", "\nat midnight\n", "\none past\n"})
        EXPECT_EQ(text.count(QString::fromLatin1(message)), 1) << message << text.toStdString();
}

namespace {

// Every entry below a folder, hidden ones included and links not followed: files with their
// bytes, links with their targets, folders marked.
QMap<QString, QByteArray> treeOf(const QString& folder) {
    // A link to a folder also reports isDir, so the link test comes first. Otherwise a linked
    // folder would be recorded as "<folder>" and a change of its target would go unseen.
    QMap<QString, QByteArray> tree;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        tree.insert(base.relativeFilePath(path), info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                                                 : info.isDir()   ? QByteArray("<folder>")
                                                                  : readAll(path));
    }
    return tree;
}

}  // namespace

// The unpacking refuses when its attachment folder is a link, and it leaves a folder of the user's
// own that is named like its staging folder untouched.
TEST_F(SaveToolWithAttachments, AnUnpackThatCannotPlaceAnAttachmentFailsAndAUsersFolderStays) {
    const QString archive = temp.filePath(QStringLiteral("phone.pkra"));
    int exitCode = -1;
    const QStringList lines = run({"--type", "archive", "--out", archive}, &exitCode);
    ASSERT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
    // Counts as success only when the exit code is 0 and the whole standard output is
    // "unpacked\n". Standard error is handed back so the failure reason can be checked.
    auto unpack = [&](const QString& into, QByteArray* err) {
        QProcess tool;
        tool.start(QStringLiteral(PAVRONDEL_SAVE_TOOL), {"--unpack", archive, "--out", into});
        EXPECT_TRUE(tool.waitForFinished(60000));
        *err = tool.readAllStandardError();
        return tool.exitCode() == 0 && tool.readAllStandardOutput() == "unpacked\n";
    };

    // The data folder's "attachment" a link to a file, or to a folder outside it: the archive's
    // attachments have no place, so the unpacking fails with the reason and changes nothing,
    // neither in the data folder nor behind the link.
    const QString outside = temp.filePath(QStringLiteral("outside/"));
    QDir().mkpath(outside + QStringLiteral("photos"));
    QFile note(outside + QStringLiteral("note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("the user's");
    note.close();
    // The copy gives the photos folder a file, so any change behind the folder link shows up in
    // its tree.
    QFile::copy(outside + QStringLiteral("note.txt"), outside + QStringLiteral("photos/p.jpg"));
    struct Case {
        const char* name;
        QString target;
        const char* says;
    };
    const Case cases[] = {
        {"a link to a file", outside + QStringLiteral("note.txt"), "\"attachment\" is a link to a file"},
        {"a link to a folder outside", outside + QStringLiteral("photos"),
         "\"attachment\" is a link to a folder outside"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // &c - cases is the case's index, 0 or 1, so each case unpacks into its own fresh folder.
        const QString opened = temp.filePath(QStringLiteral("opened-%1/").arg(&c - cases));
        QDir().mkpath(opened);
        // A database left by an earlier unpacking is planted first. If it were replaced before the
        // failure, the tree comparison would show it.
        QFile old(opened + QStringLiteral("amessaget.db"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier archive's rows");
        old.close();
        ASSERT_TRUE(QFile::link(c.target, opened + QStringLiteral("attachment")));
        const auto before = treeOf(opened);
        const auto outsideBefore = treeOf(outside);
        QByteArray err;
        EXPECT_FALSE(unpack(opened, &err));
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        EXPECT_TRUE(err.contains("Nothing was unpacked.")) << err.toStdString();
        // The tree snapshot records the link itself, not its target, so a replaced or removed link
        // would also differ.
        EXPECT_EQ(treeOf(opened), before);
        EXPECT_EQ(treeOf(outside), outsideBefore);
    }

    // A folder of the user's own named like a staging folder stays, files and all, through an
    // unpacking into its folder; nothing of the unpacking's own stays.
    const QString opened = temp.filePath(QStringLiteral("opened-user/"));
    // The folder's name matches the ".unpacking-*" pattern the test checks for afterwards.
    QDir().mkpath(opened + QStringLiteral(".unpacking-abc123/kept"));
    QFile mine(opened + QStringLiteral(".unpacking-abc123/kept/mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    QByteArray err;
    EXPECT_TRUE(unpack(opened, &err)) << err.toStdString();
    EXPECT_EQ(readAll(opened + "attachment/content$##mms#part#12"), QByteArray("jpeg bytes"));
    EXPECT_EQ(readAll(opened + ".unpacking-abc123/kept/mine.txt"), QByteArray("mine"));
    // After the unpacking, the user's folder must be the only entry matching the pattern, so no
    // staging folder of the tool's own is left over. QDir::Hidden is needed because the names
    // start with a dot.
    EXPECT_EQ(
        QDir(opened).entryList(QStringList{QStringLiteral(".unpacking-*")}, QDir::AllEntries | QDir::Hidden),
        QStringList{QStringLiteral(".unpacking-abc123")});
}

namespace {

// A poppler-utils program's standard output.
QString popplerOutput(const QString& program, const QStringList& arguments) {
    // A timeout, a program that cannot be started, or a non-zero exit gives "<program failed>"
    // instead of output. The text checks that follow then fail with that marker.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

// PDF export with each --split value, checked through the poppler tools: one page, the locale's
// paper size, the expected text and only embedded fonts. It is followed by a printout through a
// PDF printer.
TEST_F(SaveTool, PdfFilesOfEachSplitAndAPrintoutOpenInAnyViewer) {
    struct Case {
        const char* split;
        QStringList names;
    };
    // The first conversation spans 14 and 15 November 2023, the second 16 November.
    const Case cases[] = {{"none", {"15550100.pdf", "15550199.pdf"}},
                          {"year", {"15550100.2023.pdf", "15550199.2023.pdf"}},
                          {"month", {"15550100.2023.11.pdf", "15550199.2023.11.pdf"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.split);
        const QString out = temp.filePath(QStringLiteral("pdf-%1").arg(c.split));
        ASSERT_TRUE(QDir().mkpath(out));
        int exitCode = -1;
        const QStringList lines =
            run({"--type", "pdf", "--out", out, "--split", c.split, "--logo", "--font-size", "3"}, &exitCode);
        EXPECT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
        // The folder must hold exactly these files in name order: the year or month is added to
        // each name according to the split.
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), c.names)
            << lines.join(u'\n').toStdString();
    }

    const QString file = temp.filePath(QStringLiteral("pdf-none/15550100.pdf"));
    const QString info = popplerOutput("pdfinfo", {file});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    // The expected paper size follows the locale: letter for the US imperial system, A4 otherwise.
    const bool letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
    EXPECT_TRUE(info.contains(letter ? "(letter)" : "(A4)")) << info.toStdString();
    const QString text = popplerOutput("pdftotext", {"-layout", file, "-"});
    // The page number "- 1 -": pdftotext may read its narrow spaces as none.
    EXPECT_TRUE(text.contains(QRegularExpression("\\n\\s*- ?1 ?-\\s*\\n"))) << text.toStdString();
    for (const char* expected : {"15550100", "www.pavrondel.org", "Lunch at noon?", "Yes, see you", "Running late"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Every font is embedded: no line of the table says "no" in the "emb" column.
    const QStringList fonts = popplerOutput("pdffonts", {file}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    // mid(2) has dropped pdffonts' two header lines. An empty remainder would let the loop below
    // pass without checking any font, so it is ruled out first.
    ASSERT_FALSE(fonts.isEmpty());
    // Reading the columns from the right, two object numbers come after the "emb", "sub" and "uni"
    // yes/no columns. The first of those three must be "yes".
    for (const QString& font : fonts)
        EXPECT_TRUE(font.contains(QRegularExpression("\\byes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$")))
            << font.toStdString();

    // A printout of the conversation on screen, through a PDF printer.
    const QString printFolder = temp.filePath(QStringLiteral("print"));
    ASSERT_TRUE(QDir().mkpath(printFolder));
    int exitCode = -1;
    // With --out, the printout is written as print-0.pdf in that folder.
    const QStringList lines = run({"--type", "print", "--open", "1", "--out", printFolder}, &exitCode);
    EXPECT_EQ(exitCode, 0) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains("saved: " + QDir(printFolder).filePath("print-0.pdf")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(popplerOutput("pdftotext", {QDir(printFolder).filePath("print-0.pdf"), "-"}).contains("Running late"));

    // When PAVRONDEL_RENDER_DIR is set, two of the PDFs are copied out of the temporary folder so
    // they outlive the test.
    const QString keep = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::copy(file, QDir(keep).filePath("saved-conversation.pdf"));
        QFile::copy(temp.filePath("pdf-month/15550100.2023.11.pdf"), QDir(keep).filePath("saved-month.pdf"));
    }
}
