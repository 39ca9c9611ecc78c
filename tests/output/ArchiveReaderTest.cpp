#include "ZipFixture.h"

#include "output/ArchiveReader.h"

#include "model/ProgressRouter.h"
#include "model/TemplateZip.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <vector>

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
    for (int i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7919 % 26));
    writeZip(zipPath, {{"amessaget.db", "one"}, {"attachment/sub/b.bin", big}, {"über.txt", "utf8"}});
    QFile stale(dest + QStringLiteral("amessaget.db"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("an older and longer content");
    stale.close();

    RecordingBar bar;
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &bar);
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
    for (const char* method : {"zipcrypt", "aes256"}) {
        SCOPED_TRACE(method);
        writeZip(zipPath, {{"a.db", "secret rows"}}, method, "pass1234");
        QFile::remove(dest + QStringLiteral("a.db"));
        EXPECT_FALSE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, {}, 0));
        EXPECT_FALSE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, "wrong", 0));
        EXPECT_NE(readAll(dest + QStringLiteral("a.db")), QByteArray("secret rows"));
        EXPECT_TRUE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, "pass1234", 0));
        EXPECT_EQ(readAll(dest + QStringLiteral("a.db")), QByteArray("secret rows"));
        QFile::remove(zipPath);
    }
}

TEST_F(ArchiveReaderTest, NothingLandsOutsideTheTargetFolder) {
    const QString outside = temp.filePath(QStringLiteral("outside/"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, dest + QStringLiteral("link")));
    writeZip(zipPath, {{"../escaped", "x"},
                       {"/tmp/pavrondel-absolute-entry", "x"},
                       {"a/../../escaped2", "x"},
                       {"link/through", "x"},
                       {"folder/", "", AE_IFDIR},
                       {"empty", ""},
                       {"symlink", "/etc/passwd", AE_IFLNK},
                       {"kept", "ok"}});
    EXPECT_TRUE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, {}, 0));
    EXPECT_EQ(readAll(dest + QStringLiteral("kept")), QByteArray("ok"));
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("escaped"))));
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("escaped2"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/pavrondel-absolute-entry")));
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("through")));
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("folder")));
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("empty")));
    EXPECT_FALSE(QFileInfo(dest + QStringLiteral("symlink")).exists());
}

TEST_F(ArchiveReaderTest, NotAZipOrNoFileFails) {
    EXPECT_FALSE(
        ArchiveReader::decompressZIP(temp.filePath(QStringLiteral("missing.zip")), dest, 0, 0, {}, 0));
    QFile junk(zipPath);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("PK\x03\x04 but nothing more of a zip");
    junk.close();
    EXPECT_FALSE(ArchiveReader::decompressZIP(zipPath, dest, 0, 0, {}, 0));
}

TEST_F(ArchiveReaderTest, TheBundledAndroidTemplateUnpacksWithTheBuiltInPassword) {
    const QString resource = TemplateZip::resourcePath(QStringLiteral("android"));
    EXPECT_FALSE(ArchiveReader::decompressZIP(resource, dest, 0, 0, {}, 0));
    EXPECT_TRUE(ArchiveReader::decompressZIP(resource, dest, 0, 0, TemplateZip::password(), 0));
    EXPECT_TRUE(readAll(dest + QStringLiteral("amessage.db")).startsWith("SQLite format 3"));
    EXPECT_TRUE(readAll(dest + QStringLiteral("acontact.db")).startsWith("SQLite format 3"));
}

}  // namespace
