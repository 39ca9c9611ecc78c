/*
 * Tests ArchiveReader's zip unpacking into a temporary dest folder. The cases cover contents and
 * progress, encrypted entries that need the right password, names and links that would reach
 * outside dest, inputs that are not zips, the bundled template, and UnpackBudget limits. A bomb or
 * a damaged zip must be refused and leave the folder unchanged. decompressZIP gives only success
 * or failure; unpack adds the error text and a file count, so the tests that check a reason call
 * unpack. Zips are built with writeZip from ZipFixture.
 */
#include "ZipFixture.h"

#include "output/ArchiveReader.h"

#include "model/ProgressRouter.h"
#include "model/TemplateZip.h"
#include "platform/UnpackBudget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <vector>

#include <sys/stat.h>

namespace {

class ArchiveReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        dest = temp.filePath(QStringLiteral("dest/"));
        QDir().mkpath(dest);
        zipPath = temp.filePath(QStringLiteral("in.zip"));
    }
    QTemporaryDir temp;
    QString dest;
    QString zipPath;
};

TEST_F(ArchiveReaderTest, UnpacksFilesIntoFoldersAndReportsProgressToTheEnd) {
    QByteArray big(200000, 'x');
    // Letters a to z with a prime stride, so the 200000 bytes repeat their pattern only every 26.
    for (int i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7919 % 26));
    writeZip(zipPath, {{"amessaget.db", "one"}, {"attachment/sub/b.bin", big}, {"über.txt", "utf8"}});
    // A longer stale file: the three new bytes must replace it whole, not just overwrite its
    // start.
    QFile stale(dest + QStringLiteral("amessaget.db"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("an older and longer content");
    stale.close();

    RecordingBar bar;
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &bar);
    // The 100 passed here becomes the bar's maximum, and the last position reported must reach it.
    EXPECT_TRUE(ArchiveReader::decompressZIP(zipPath, dest, 0, 100, {}, 1));
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);

    EXPECT_EQ(readAll(dest + QStringLiteral("amessaget.db")), QByteArray("one"));
    EXPECT_EQ(readAll(dest + QStringLiteral("attachment/sub/b.bin")), big);
    EXPECT_EQ(readAll(dest + QStringLiteral("über.txt")), QByteArray("utf8"));
    EXPECT_EQ(bar.sectionMax, 100);
    ASSERT_FALSE(bar.positions.empty());
    EXPECT_EQ(bar.positions.back(), 100);
}

TEST_F(ArchiveReaderTest, EncryptedEntriesNeedTheirPassword) {
    // Both zip encryption methods go through the same password checks.
    for (const char* method : {"zipcrypt", "aes256"}) {
        SCOPED_TRACE(method);
        writeZip(zipPath, {{"a.db", "secret rows"}}, method, "pass1234");
        QFile::remove(dest + QStringLiteral("a.db"));
        EXPECT_FALSE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, {}, 0));
        EXPECT_FALSE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, "wrong", 0));
        // A missing or wrong password leaves no plaintext in dest.
        EXPECT_NE(readAll(dest + QStringLiteral("a.db")), QByteArray("secret rows"));
        EXPECT_TRUE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, "pass1234", 0));
        EXPECT_EQ(readAll(dest + QStringLiteral("a.db")), QByteArray("secret rows"));
        QFile::remove(zipPath);
    }
}

TEST_F(ArchiveReaderTest, NothingLandsOutsideTheTargetFolder) {
    const QString outside = temp.filePath(QStringLiteral("outside/"));
    QDir().mkpath(outside);
    // A link inside dest that points outside it, used in the second half of the test.
    ASSERT_TRUE(QFile::link(outside, dest + QStringLiteral("link")));
    // Names that climb out are passed over; the rest unpacks.
    // An absolute name of a place of this test's own.
    const QString absolute = temp.filePath(QStringLiteral("absolute-entry"));
    // Covers each way out: a parent-relative name, an absolute name, a climb through a subfolder,
    // and a symlink entry. A folder entry and an empty file are included too, and the checks below
    // show neither produces anything.
    writeZip(zipPath, {{"../escaped", "x"},
                       {QFile::encodeName(absolute), "x"},
                       {"a/../../escaped2", "x"},
                       {"a/../climbed-back", "x"},
                       {"folder/", "", AE_IFDIR},
                       {"empty", ""},
                       {"symlink", "/etc/passwd", AE_IFLNK},
                       {"kept", "ok"}});
    EXPECT_TRUE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, {}, 0));
    EXPECT_EQ(readAll(dest + QStringLiteral("kept")), QByteArray("ok"));
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("escaped"))));
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("escaped2"))));
    // A name with ".." is refused even where it would stay inside.
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("climbed-back")));
    EXPECT_FALSE(QFile::exists(absolute));
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("folder")));
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("empty")));
    EXPECT_FALSE(QFileInfo(dest + QStringLiteral("symlink")).exists());

    // A sound name whose folder in the target is a link elsewhere has no place: the whole zip
    // fails with the reason, and nothing of it lands, there or behind the link.
    QFile::remove(dest + QStringLiteral("kept"));
    writeZip(zipPath, {{"kept", "ok"}, {"link/through", "x"}});
    // unpack is used here because the refusal reason is checked.
    const ArchiveReader::Unpacked unpacked = ArchiveReader::unpack(zipPath, dest, 0, 0, {}, 0);
    EXPECT_FALSE(unpacked.ok);
    EXPECT_TRUE(unpacked.error.contains(QLatin1String("\"link\" is a link to a folder outside")))
        << unpacked.error.toStdString();
    // "kept" comes before the link entry in the zip, yet it is not left behind either.
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("kept")));
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("through")));
}

TEST_F(ArchiveReaderTest, NotAZipOrNoFileFails) {
    EXPECT_FALSE(
        ArchiveReader::decompressZIP(temp.filePath(QStringLiteral("missing.zip")), dest, 0, 0, {}, 0));
    QFile junk(zipPath);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Starts with the zip local-header signature and then nothing a zip needs.
    junk.write("PK\x03\x04 but nothing more of a zip");
    junk.close();
    EXPECT_FALSE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, {}, 0));
}

TEST_F(ArchiveReaderTest, TheBundledAndroidTemplateUnpacksWithTheBuiltInPassword) {
    const QString resource = TemplateZip::resourcePath(QStringLiteral("android"));
    // The template opens only with TemplateZip's password.
    EXPECT_FALSE(ArchiveReader::decompressZIP(resource, dest, 0, 0, {}, 0));
    EXPECT_TRUE(ArchiveReader::decompressZIP(resource, dest, 0, 0, TemplateZip::password(), 0));
    EXPECT_TRUE(readAll(dest + QStringLiteral("amessage.db")).startsWith("SQLite format 3"));
    EXPECT_TRUE(readAll(dest + QStringLiteral("acontact.db")).startsWith("SQLite format 3"));
}

TEST_F(ArchiveReaderTest, ABombOrADamagedZipLeavesTheFolderAsItWas) {
    QFile old(dest + QStringLiteral("a.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old a");
    old.close();
    const QByteArray zeros(4 << 20, '\0');  // 4 MiB that deflate to a few KiB
    writeZip(zipPath, {{"a.txt", "the new a"}, {"b/new.txt", "new"}, {"b/zeros.bin", zeros}});
    const QByteArray bomb = readAll(zipPath);

    struct Case {
        const char* name;
        UnpackBudget::Limits limits;
        QByteArray zip;
        const char* errorHas;
    };
    // A ratio of 10 with no allowance: the 4 MiB of zeros is far more than ten times the few KiB
    // of zip.
    UnpackBudget::Limits byRatio;
    byRatio.ratio = 10;
    byRatio.allowance = 0;
    UnpackBudget::Limits byCeiling;
    // A 1 MiB ceiling is below the 4 MiB the zip would unpack to.
    byCeiling.ceiling = 1 << 20;
    UnpackBudget::Limits bySpace;
    bySpace.reserve = qint64(1) << 60;  // more than any disk has free
    // Dropping the last 30 bytes cuts off the end of the zip, where its central directory lies.
    const Case cases[] = {
        {"ten times its size at most", byRatio, bomb, "refused as damaged or hostile"},
        {"a ceiling of 1 MiB", byCeiling, bomb, "refused as damaged or hostile"},
        {"a reserve larger than the free space", bySpace, bomb, "free disk space"},
        {"cut short", UnpackBudget::defaults(), bomb.left(bomb.size() - 30), "cut short"},
    };
    // Every case must leave dest exactly as this snapshot, old a.txt included.
    const auto before = folderSnapshot(dest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Applies the case's limits for this iteration only.
        const ScopedUnpackLimits scoped(c.limits);
        QFile::remove(zipPath);
        QFile file(zipPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.zip);
        file.close();
        const ArchiveReader::Unpacked unpacked = ArchiveReader::unpack(zipPath, dest, 0, 0, {}, 0);
        EXPECT_FALSE(unpacked.ok);
        EXPECT_TRUE(unpacked.error.contains(QLatin1String(c.errorHas))) << unpacked.error.toStdString();
        EXPECT_EQ(folderSnapshot(dest), before);
    }
    // Within the usual limits the same zip unpacks whole.
    QFile::remove(zipPath);
    QFile file(zipPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bomb);
    file.close();
    const ArchiveReader::Unpacked unpacked = ArchiveReader::unpack(zipPath, dest, 0, 0, {}, 0);
    EXPECT_TRUE(unpacked.ok) << unpacked.error.toStdString();
    // Three files; the folder b is not counted.
    EXPECT_EQ(unpacked.files, 3);
    EXPECT_EQ(readAll(dest + QStringLiteral("a.txt")), QByteArray("the new a"));
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("b/zeros.bin")).size(), zeros.size());
}

TEST_F(ArchiveReaderTest, ANamedPipeIsNoZip) {
    const QString pipe = temp.filePath(QStringLiteral("pipe.zip"));
    // Opening a FIFO for reading blocks until a writer appears, so the reader must refuse it by
    // file type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const ArchiveReader::Unpacked unpacked = ArchiveReader::unpack(pipe, dest, 0, 0, {}, 0);
    EXPECT_FALSE(unpacked.ok);
    EXPECT_TRUE(unpacked.error.contains(QLatin1String("not a regular file"))) << unpacked.error.toStdString();
}

}  // namespace
