#include "SaveWriterFixture.h"

#include "output/SaveFileName.h"
#include "output/TextFileWriter.h"
#include "output/saveWriterHost.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

namespace {

using namespace saveWriterFixture;
using Host = WriterHost;

const QByteArray kRule(70, '=');

}  // namespace

TEST(TextFileWriter, GoldenFileWithAndWithoutAddresses) {
    for (quint64 sender : {2, 0}) {
        SCOPED_TRACE(sender);
        QTemporaryDir dir;
        Host host;
        host.sender = sender;
        host.add("1", "Anna", {"Anna", "Bob"},
                 {{kJune13 + 3600, DirectionCode::Received, "hi"},
                  {kJune13 + 3660, DirectionCode::Sent, "left out", {}, MessageTypeCode::Text, false},
                  {kJune13 + 7322, DirectionCode::Sent, "see you", "Plans"}});
        TextFileWriter writer(host);
        const TextFileWriter::Result result = writer.run(dir.path());
        ASSERT_EQ(result.files, QStringList{dir.filePath("Anna.txt")});
        EXPECT_EQ(result.failed, 0);
        const QByteArray names = sender == 2 ? "Anna(+15554), \nBob(+15553)" : "Anna, \nBob";
        const QByteArray anna = sender == 2 ? "Anna(+15554)" : "Anna";
        const QByteArray both = sender == 2 ? "Anna(+15554), Bob(+15553)" : "Anna, Bob";
        const QByteArray expected = "\xEF\xBB\xBF" + kRule + "\n                            " + names + "\n" +
                                    kRule + "\n\n" + "From " + anna + " at Jun 13, 2024 01:00:00\nhi\n\n" +
                                    "Send To " + both + " at Jun 13, 2024 02:02:02\nPlans\nsee you\n\n";
        EXPECT_EQ(contents(result.files.value(0)), expected);
        EXPECT_EQ(host.notes, QStringList{"Saving: Anna.txt"});
        // No temporary file stays behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Anna.txt"});
    }
}

TEST(TextFileWriter, MessagesOfUncountedTypesAreWrittenAndSameNamesGetANumber) {
    QTemporaryDir dir;
    Host host;
    host.sender = 0;
    // MMS whose files never came: not counted by the progress total, written all the same.
    host.add("1", "Anna", {"Anna"},
             {{kJune13, DirectionCode::Received, "photo", "Trip", MessageTypeCode::Unset},
              {kJune13 + 1, DirectionCode::Received, "video", {}, MessageTypeCode::AttachmentMissing}});
    host.add("2", "Anna", {"Anna"}, {{kJune13, DirectionCode::Sent, "x", {}, MessageTypeCode::Text, false}});
    TextFileWriter writer(host);
    const TextFileWriter::Result result = writer.run(dir.path());
    ASSERT_EQ(result.files, (QStringList{dir.filePath("Anna.txt"), dir.filePath("Anna.1.txt")}));
    const QByteArray header =
        "\xEF\xBB\xBF" + kRule + "\n                            Anna\n" + kRule + "\n\n";
    EXPECT_EQ(contents(result.files[0]), header + "From Anna at Jun 13, 2024 00:00:00\nTrip\nphoto\n\n" +
                                             "From Anna at Jun 13, 2024 00:00:01\nvideo\n\n");
    // Nothing chosen: the header only.
    EXPECT_EQ(contents(result.files[1]), header);
}

TEST(TextFileWriter, FailuresAreCountedAndLeaveNoFileUnderAFinalName) {
    {
        QTemporaryDir dir;
        Host host;
        host.add("1", "Anna", {"Anna"}, {{kJune13, DirectionCode::Received, "hello there"}});
        TextFileWriter writer(host);
        writer.setWriteLimitForTesting(100);  // the disk fills after the header
        const TextFileWriter::Result result = writer.run(dir.path());
        EXPECT_TRUE(result.files.isEmpty());
        EXPECT_EQ(result.failed, 1);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("a file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        Host host;
        host.add("1", "Anna", {"Anna"}, {{kJune13, DirectionCode::Received, "hi"}});
        TextFileWriter writer(host);
        // A file in place of the folder, and a folder that does not exist.
        for (const QString& target : {file.fileName(), dir.filePath("gone")}) {
            const TextFileWriter::Result result = writer.run(target);
            EXPECT_TRUE(result.files.isEmpty());
            EXPECT_EQ(result.failed, 1);
        }
    }
    {
        Host host;
        QTemporaryDir dir;
        const TextFileWriter::Result result = TextFileWriter(host).run(dir.path());
        EXPECT_TRUE(result.files.isEmpty());
        EXPECT_EQ(result.failed, 0);
    }
}

TEST(TextFileWriter, AChainThatComesBackEndsTheFile) {
    QTemporaryDir dir;
    Host host;
    host.sender = 0;
    host.add("1", "Anna", {"Anna"},
             {{kJune13, DirectionCode::Received, "one"},
              {kJune13 + 1, DirectionCode::Received, "two"},
              {kJune13 + 2, DirectionCode::Received, "three"}});
    // The last message names the second as its next: the chain loops.
    host.records.value("1-3")->setNextMessageRecordKey("1-2");
    const TextFileWriter::Result result = TextFileWriter(host).run(dir.path());
    ASSERT_EQ(result.files, QStringList{dir.filePath("Anna.txt")});
    const QByteArray written = contents(result.files.value(0));
    EXPECT_EQ(written.count("From Anna"), 3);
    EXPECT_TRUE(written.endsWith("three\n\n"));
}

// The program's end begins while the texts are written (here when a message's names are asked):
// the file in progress goes with its temporary, no later file is begun, the earlier ones stay
// whole.
TEST(TextFileWriter, TheEndStopsTheWritingAndLeavesOnlyWholeFiles) {
    class EndingHost : public Host {
    public:
        QString endAt;  // the key of the message whose names are asked as the end begins
        QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                quint64 limit) const override {
            if (record.Key() == endAt) Dispatch::beginQuit();
            return Host::GetContactNames(source, record, formats, limit);
        }
    };
    struct Case {
        const char* endAt;
        QStringList left;
    };
    for (const Case& c : {Case{"1-2", {}}, Case{"2-1", {"Anna.txt"}}}) {
        SCOPED_TRACE(c.endAt);
        QTemporaryDir dir;
        EndingHost host;
        host.sender = 0;
        host.endAt = QString::fromLatin1(c.endAt);
        host.add("1", "Anna", {"Anna"},
                 {{kJune13, DirectionCode::Received, "one"}, {kJune13 + 1, DirectionCode::Sent, "two"}});
        host.add("2", "Bob", {"Bob"}, {{kJune13, DirectionCode::Received, "three"}});
        const TextFileWriter::Result result = TextFileWriter(host).run(dir.path());
        Dispatch::resetQuitForTesting();
        EXPECT_TRUE(result.cut);
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), c.left);
        if (!c.left.isEmpty()) {
            EXPECT_TRUE(contents(dir.filePath("Anna.txt"))
                            .endsWith("Send To Anna at Jun 13, 2024 00:00:01\ntwo\n\n"));
        }
    }
}

TEST(SaveFileName, TheNameRule) {
    QTemporaryDir dir;
    const QString out = dir.path();
    struct Case {
        QString name, expected;
    };
    const Case cases[] = {{"Anna", "Anna.txt"},
                          {".Bob", "Bob.txt"},
                          {"12:30 team", "1230 team.txt"},
                          {"A/B", "AB.txt"},
                          {"", "1.txt"},
                          {"../../etc/x", "...etcx.txt"},
                          {"Ünïcode 😀", "Ünïcode 😀.txt"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFileName::GetFileNameNoConflict(out, c.name, ".txt"), out + "/" + c.expected)
            << c.name.toStdString();
        EXPECT_EQ(SaveFileName::GetFileNameNoConflict(out + "/", c.name, ".txt"), out + "/" + c.expected);
    }
    for (const char* taken : {"Anna.txt", "Anna.1.txt", "1.txt"}) {
        QFile f(out + "/" + QString::fromUtf8(taken));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(SaveFileName::GetFileNameNoConflict(out, "Anna", ".txt"), out + "/Anna.2.txt");
    EXPECT_EQ(SaveFileName::GetFileNameNoConflict(out, "", ".txt"), out + "/1.1.txt");

    // Placing never replaces: a file that took the name meanwhile keeps it.
    QFile part(out + "/.part");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("new");
    part.close();
    EXPECT_EQ(SaveFileName::placeIntoFolder(part.fileName(), out, "Anna", ".txt"), out + "/Anna.2.txt");
    EXPECT_EQ(contents(out + "/Anna.2.txt"), "new");
    EXPECT_EQ(SaveFileName::expandTilde("~/x"), QDir::homePath() + "/x");
    EXPECT_EQ(SaveFileName::expandTilde("/a~/x"), "/a~/x");
}
