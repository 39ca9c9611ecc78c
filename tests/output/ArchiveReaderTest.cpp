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

struct Entry {
    QByteArray name;
    QByteArray data;
    unsigned type = AE_IFREG;
};

// Writes a zip with libarchive; encryption "" (none), "zipcrypt" or "aes256".
void writeZip(const QString& path, const std::vector<Entry>& entries, const char* encryption = "",
              const char* password = nullptr) {
    archive* zip = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(zip), ARCHIVE_OK);
    if (*encryption) {
        ASSERT_EQ(archive_write_set_options(
                      zip, QByteArray(QByteArray("zip:encryption=") + encryption).constData()),
                  ARCHIVE_OK);
        ASSERT_EQ(archive_write_set_passphrase(zip, password), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_open_filename(zip, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.data.constData());
        archive_entry_set_size(entry, e.type == AE_IFREG ? e.data.size() : 0);
        ASSERT_EQ(archive_write_header(zip, entry), ARCHIVE_OK);
        if (e.type == AE_IFREG) archive_write_data(zip, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records what reaches the main loader's bar.
struct RecordingBar : ProgressReceiver {
    std::vector<double> positions;
    double sectionMax = -1;
    void setupProgressSection(quint64, quint64, double max, quint64, quint64) override { sectionMax = max; }
    void setProgressPos(quint64, double pos, quint64) override { positions.push_back(pos); }
    void setProgressInc(quint64, double, quint64) override {}
};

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
