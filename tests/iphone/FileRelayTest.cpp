// The file-relay dump: unpacking a gzip-compressed cpio archive written by the test, and the
// dump through the fake device layer with its fallback to the backup.
#include "iDeviceBackupPartsDoubles.h"
#include "iDeviceTestDoubles.h"

#include "iphone/fileRelayArchive.h"
#include "iphone/iDeviceFileRelay.h"
#include "iphone/iDeviceLayerFake.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

namespace {

struct Entry {
    const char* path;
    QByteArray content;  // a directory when null
};

// A gzip-compressed cpio archive, as the device's file relay sends it.
QByteArray archiveOf(const QList<Entry>& entries) {
    archive* writer = archive_write_new();
    archive_write_set_format_cpio_odc(writer);
    archive_write_add_filter_gzip(writer);
    QByteArray out(4 * 1024 * 1024, '\0');
    size_t used = 0;
    archive_write_open_memory(writer, out.data(), size_t(out.size()), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path);
        const bool dir = e.content.isNull();
        archive_entry_set_filetype(entry, dir ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, dir ? 0755 : 0644);
        archive_entry_set_size(entry, dir ? 0 : e.content.size());
        archive_write_header(writer, entry);
        if (!dir) archive_write_data(writer, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    out.truncate(qsizetype(used));
    return out;
}

QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class FileRelay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        data = root.path() + QStringLiteral("/data/");
        working = data + QStringLiteral("device/");
        QDir().mkpath(working);
        dump = data + QStringLiteral("AppleMobileBackup.dump");
    }
    QTemporaryDir root;
    QString data;
    QString working;
    QString dump;
};

TEST_F(FileRelay, EntriesLandOnlyWhereTheyBelong) {
    const QList<Entry> entries = {
        {"./var/mobile/Library/SMS/sms.db", "messages"},
        {"./var/mobile/Library/SMS/sms.db-wal", "log"},
        {"./var/mobile/Library/AddressBook/AddressBook.sqlitedb", "people"},
        {"./var/mobile/Library/AddressBook/AddressBookImages.sqlitedb", "faces"},
        {"./var/mobile/Library/SMS/Parts/part-1.txt", "part"},
        {"./var/mobile/Library/SMS/Attachments/ab/01/IMG_0001.jpg", "jpeg"},
        {"./var/mobile/Library/SMS/Attachments/cd", QByteArray()},
        {"./var/mobile/Library/SMS/Attachments/ef/02", QByteArray()},
        // Hostile names: none may write outside its folder or over the archive history.
        {"./var/mobile/Library/SMS/sms.db.old/history.bwsh", "history"},
        {"./var/mobile/Library/SMS/Attachments/../../../../../../../escaped.txt", "x"},
        {"/var/mobile/Library/SMS/Attachments/absolute.txt", "x"},
        {"./var/mobile/Library/SMS/Parts/..", "x"},
        {"./var/mobile/Library/Notes/notes.sqlite", "notes"},
    };
    ASSERT_TRUE(writeFile(dump, archiveOf(entries)));
    ASSERT_TRUE(writeFile(dump + "file", "left from an earlier run"));
    QStringList written;
    EXPECT_TRUE(fileRelayArchive::unpack(dump, data, working, [&](const QString& path) { written << path; }));
    EXPECT_EQ(filesBelow(root.path()),
              (QStringList{"data/AddressBook.sqlitedb", "data/device/part-1.txt",
                           "data/device/var/mobile/Library/SMS/Attachments/ab/01/IMG_0001.jpg", "data/sms.db",
                           "data/sms.db-wal"}));
    EXPECT_EQ(written.size(), 5);
    EXPECT_EQ(contentOf(data + "sms.db-wal"), "log");
    EXPECT_EQ(contentOf(working + "var/mobile/Library/SMS/Attachments/ab/01/IMG_0001.jpg"), "jpeg");
}

TEST_F(FileRelay, CapitalNamesGetTheReadersSpellingAndAnArchiveWithoutMessagesFails) {
    ASSERT_TRUE(
        writeFile(dump, archiveOf({{"./var/mobile/Library/SMS/SMS.DB", "loud"},
                                   {"./var/mobile/Library/AddressBook/ADDRESSBOOK.SQLITEDB-SHM", "shm"}})));
    EXPECT_TRUE(fileRelayArchive::unpack(dump, data, working));
    EXPECT_EQ(filesBelow(data), (QStringList{"AddressBook.sqlitedb-shm", "sms.db"}));

    // Only the address book: unpacked, but no Messages database, so a failure.
    ASSERT_TRUE(writeFile(dump, archiveOf({{"./var/mobile/Library/AddressBook/AddressBook.sqlitedb", "p"}})));
    EXPECT_FALSE(fileRelayArchive::unpack(dump, data, working));
    EXPECT_FALSE(QFile::exists(dump));
    EXPECT_FALSE(QFile::exists(dump + "file"));
}

TEST_F(FileRelay, BrokenDumpsFailAndLeaveNoTemporaryFile) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray cut = archiveOf({{"./var/mobile/Library/SMS/sms.db", QByteArray(300000, 'm')},
                                {"./var/mobile/Library/SMS/sms.db-shm", "shm"}});
    cut.truncate(cut.size() / 2);
    const Case cases[] = {
        {"not gzip", "plain bytes, no archive"},
        {"gzip of no archive", archiveOf({}).left(10)},
        {"cut short", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(dump, c.bytes));
        EXPECT_FALSE(fileRelayArchive::unpack(dump, data, working));
        EXPECT_FALSE(QFile::exists(dump + "file"));
    }
    // An entry that cannot be written is a failure: its place is taken by a folder.
    QDir().mkpath(data + "sms.db-wal");
    ASSERT_TRUE(writeFile(dump, archiveOf({{"./var/mobile/Library/SMS/sms.db", "m"},
                                           {"./var/mobile/Library/SMS/sms.db-wal", "w"}})));
    EXPECT_FALSE(fileRelayArchive::unpack(dump, data, working));
    EXPECT_FALSE(QFile::exists(dump + "file"));
}

class FileRelayDump : public FileRelay {
protected:
    void SetUp() override {
        FileRelay::SetUp();
        host.data = data;
        host.working = working;
        host.info.insert(QStringLiteral("UDID"), QString::fromLatin1(kUdid));
        host.info.insert(QStringLiteral("DeviceName"), QStringLiteral("Old iPhone"));
    }
    void plug(int status, const QByteArray& bytes) {
        iDeviceLayerFake::Device device;
        device.values = QVariantMap{{"ProductVersion", "7.1.2"}};
        device.fileRelayStatus = status;
        device.fileRelayData = bytes;
        layer.setDevice(kUdid, device);
    }
    bool runDump() {
        relay.startIDeviceFileRelay();
        return pumpUntil([this] { return relay.threadEnded(); });
    }
    static inline const QByteArray kUdid = "0123456789abcdef0123456789abcdef01234567";
    iDeviceLayerFake layer;
    RecordingPartsHost host;
    iDeviceFileRelay relay{&host, [this] { return &layer; }};
};

TEST_F(FileRelayDump, ADumpIsUnpackedAndReadAsTheFileRelayEntry) {
    plug(1, archiveOf({{"./var/mobile/Library/SMS/sms.db", "messages"}}));
    ASSERT_TRUE(runDump());
    EXPECT_EQ(iDeviceFileRelay::filerelayLastStatus(), 1);
    EXPECT_EQ(host.lines(), (QStringList{"sleep 1", "sources 0", "reset", "start common 0 1",
                                         "content Old iPhone filerelay", "read file relay", "sleep 0"}));
    EXPECT_EQ(contentOf(data + "sms.db"), "messages");
    EXPECT_FALSE(QFile::exists(dump));
}

// The user is on another row: the copy goes into the iPhone's folder all the same, its row gets
// it, and nothing on screen changes until the row is clicked.
TEST_F(FileRelayDump, UnderAnotherRowTheDumpOnlyNamesTheRow) {
    host.rowSelected = false;
    plug(1, archiveOf({{"./var/mobile/Library/SMS/sms.db", "messages"}}));
    ASSERT_TRUE(runDump());
    EXPECT_EQ(host.lines(), (QStringList{"sleep 1", "content Old iPhone filerelay", "sleep 0"}));
    EXPECT_EQ(contentOf(data + "sms.db"), "messages");
    EXPECT_FALSE(host.locked());
}

TEST_F(FileRelayDump, FailuresFallBackToTheBackup) {
    struct Case {
        const char* name;
        int status;
        QByteArray bytes;
        int lastStatus;
    };
    const Case cases[] = {
        {"the service does not start", -3, {}, -3},
        {"no connection", -6, {}, -6},
        {"an archive without messages", 1, archiveOf({{"./var/mobile/Library/Notes/notes.sqlite", "n"}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        plug(c.status, c.bytes);
        // An old dump of an earlier run is deleted before the new one starts.
        ASSERT_TRUE(writeFile(dump, "old dump"));
        ASSERT_TRUE(runDump());
        EXPECT_EQ(iDeviceFileRelay::filerelayLastStatus(), c.lastStatus);
        EXPECT_EQ(host.lines(), (QStringList{"sleep 1", "start backup", "sleep 0"}));
        EXPECT_FALSE(QFile::exists(dump));
    }
    // A device that is gone before the dump: not found.
    layer.setDevice(kUdid, {{}, {}, false});
    host.log.clear();
    ASSERT_TRUE(runDump());
    EXPECT_EQ(iDeviceFileRelay::filerelayLastStatus(), -1);
}

// A dump still running when the program quits, or when the relay goes: it stops at the
// device's next block and its thread is waited for, promptly. No dump file is left, nothing is
// unpacked or read, and the idle-sleep lock is given back.
// A stopped dump ends at its next block; the bound leaves a loaded machine room.
constexpr std::chrono::milliseconds kPromptly{5000};

TEST_F(FileRelayDump, AQuitDuringTheDumpStopsItAndWaitsForItsThread) {
    struct Case {
        const char* name;
        std::function<bool(std::unique_ptr<iDeviceFileRelay>&)> end;
        QStringList lines;  // the relay's end calls nothing of the host, which may be gone
    };
    const Case cases[] = {
        {"the quit's wait",
         [](std::unique_ptr<iDeviceFileRelay>& relay) {
             return relay->waitForDumpThread(kPromptly);
         },
         {"sleep 1", "sleep 0"}},
        {"the relay's end",
         [](std::unique_ptr<iDeviceFileRelay>& relay) {
             relay.reset();
             return true;
         },
         {"sleep 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        auto relay = std::make_unique<iDeviceFileRelay>(&host, [this] { return &layer; });
        iDeviceLayerFake::Device device;
        device.values = QVariantMap{{"ProductVersion", "7.1.2"}};
        // 3,000 blocks of which each takes 20 ms: a minute, far longer than a stopped dump's end
        // may take on any machine.
        device.fileRelayData = QByteArray(3000 * 4096, 'x');
        device.fileRelayBlockPauseMs = 20;
        layer.setDevice(kUdid, device);
        relay->startIDeviceFileRelay();
        ASSERT_TRUE(pumpUntil([this] { return QFileInfo(dump).size() > 0; }));
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(c.end(relay));
        EXPECT_LT(timer.elapsed(), kPromptly.count());
        EXPECT_FALSE(QFile::exists(dump));
        // What the thread queued for the main thread, handled: the stopped dump ends nothing.
        pumpUntil([] { return false; }, 200);
        EXPECT_EQ(host.lines(), c.lines);
        EXPECT_FALSE(QFile::exists(data + "sms.db"));
    }
}

TEST_F(FileRelayDump, ADeviceGoneAtTheFinishReleasesTheLock) {
    relay.finishIDeviceFileRelay(QString());
    EXPECT_FALSE(host.locked());
    EXPECT_TRUE(host.lines().isEmpty());
}

}  // namespace
