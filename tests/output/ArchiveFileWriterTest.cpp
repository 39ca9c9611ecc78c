/*
 * Drives ArchiveFileWriter through fake surroundings. Host answers the source type and the data
 * folder, and records each device description it is asked to write. BackupFiles takes the place of
 * backup extraction: it logs each call's arguments and drops fixed files into its working folder.
 * Each test fills a temporary data folder, writes an archive, then lists it with libarchive or
 * unpacks it with PkrvArchiveReader, checking entry names, order, file types, permissions,
 * contents and progress positions. Failures, and a quit begun midway, must leave the out folder
 * without a new or partial file. The last test checks what saveDispatcher shows after a failed and
 * a successful write.
 */
#include "SaveWriterFixture.h"
#include "ZipFixture.h"

#include "iphone/historyModeliTunesProtocol.h"
#include "model/ProgressRouter.h"
#include "model/commonController.h"
#include "output/ArchiveFileWriter.h"
#include "output/PkrvArchiveReader.h"
#include "output/archiveWriterHost.h"
#include "output/saveDispatchHost.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <locale.h>

namespace {

// The extraction of an iPhone backup's files: what it was asked, and the files it "extracts".
class BackupFiles : public historyModeliTunesProtocol {
public:
    // Folder that put writes relative paths under. SetUp points it at the data folder's "backup/"
    // subfolder, so extracted files land where a type 7 source keeps its files.
    QString workingFolder;
    // One entry per extraction call, in call order, formatted as the name followed by its numeric
    // arguments; the sections test compares it whole.
    QStringList calls;

    QMap<QString, iTunesBackupInfoPtr> backups() const override { return {}; }
    void readiTunesBackupManifestFile(const iTunesBackupInfoPtr&) override {}
    QString GetAtomFileName(const iTunesBackupInfoPtr&, const QString&) const override { return {}; }
    bool extractFile(const iTunesBackupInfoPtr&, const QString&, const QString&) override { return false; }
    bool extractFileSetting(const iTunesBackupInfoPtr&) override { return true; }
    bool extractFileSMS(const iTunesBackupInfoPtr&, quint64, quint64, quint64) override { return true; }
    // The file this writes shows up in the archive only in the case table's type 7 case where
    // attachments are kept.
    bool extractFileMMS(const iTunesBackupInfoPtr&, quint64 section, quint64 share, quint64 bar) override {
        calls << QStringLiteral("MMS %1 %2 %3").arg(section).arg(share).arg(bar);
        put("var/mobile/Library/SMS/Attachments/0a/IMG_1.jpg", "sms picture");
        return true;
    }
    bool extractFileWhatsapp(const iTunesBackupInfoPtr&, quint64 section, quint64 share, quint64 bar,
                             bool dontLoadMMS) override {
        calls << QStringLiteral("WhatsApp %1 %2 %3 %4").arg(section).arg(share).arg(bar).arg(dontLoadMMS);
        put("whatsapp/Message/Media/x.jpg", "wa picture");
        put("whatsapp/ChatStorage.sqlite", "wa chats");
        return true;
    }
    bool extractFileWABusiness(const iTunesBackupInfoPtr&, quint64 section, quint64 share, quint64 bar,
                               bool dontLoadMMS) override {
        calls << QStringLiteral("Business %1 %2 %3 %4").arg(section).arg(share).arg(bar).arg(dontLoadMMS);
        return true;
    }
    bool GetiOSVersion(const iTunesBackupInfoPtr&, qint64*, qint64*) const override { return false; }

    // Creates the missing parent folders first, because extraction paths are nested several levels
    // deep.
    void put(const QString& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(workingFolder + relative).absolutePath());
        QFile f(workingFolder + relative);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

class Host : public archiveWriterHost {
public:
    // Source type used unless a test sets another; 9 is the first case of the table.
    quint64 type = 9;
    QString data;
    qint64 ignoreState = 0;
    QList<quint64> described;
    BackupFiles files;

    // Maps a source type to its folder under data: 7 to backup, 8 to attachment, 10 to facebook,
    // and every other type to device.
    QString folderOf(quint64 t) const {
        switch (t) {
            case 7:
                return data + "backup/";
            case 8:
                return data + "attachment/";
            case 10:
                return data + "facebook/";
            default:
                return data + "device/";
        }
    }
    quint64 getCurrentSource() const override { return type; }
    QString dataStorePath() const override { return data; }
    QString getDeviceTypeDataDir() const override { return folderOf(type); }
    qint64 ignoreMMSButtonState() const override { return ignoreState; }
    // Records the type, then writes a small info file into that type's folder; the round-trip test
    // reads back its text, "description 9".
    void writeDeviceDescription(quint64 cellType) override {
        described << cellType;
        put(folderOf(cellType) + "device.pkrv.info", "description " + QByteArray::number(cellType));
    }
    // backupModel is const but must hand out a pointer the writer can call mutating extraction
    // methods through, which append to calls.
    historyModeliTunesProtocol* backupModel() const override { return const_cast<BackupFiles*>(&files); }
    // Each call returns a fresh, empty backup info; the fake extraction never looks at it.
    iTunesBackupInfoPtr selectedBackup() const override { return std::make_shared<iTunesBackupInfo>(); }

    // ASSERT_TRUE here ends only this helper on failure; the test records the failure and carries
    // on.
    static void put(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// One archive entry as listed: its UTF-8 path, libarchive file-type bits, permission bits and full
// contents.
struct Listed {
    QString name;
    unsigned type;
    int perm;
    QByteArray data;
};

// The archive's entries as libarchive's reader lists them.
std::vector<Listed> list(const QString& path) {
    std::vector<Listed> entries;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    // Reading names as UTF-8 whatever the locale lets "Grüße.jpg" compare equal to the expected
    // name.
    archive_read_set_options(a, "zip:hdrcharset=UTF-8");
    // An archive that cannot be opened gives an empty list, so the name comparisons fail instead
    // of the test crashing.
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 10240) != ARCHIVE_OK) {
        archive_read_free(a);
        return entries;
    }
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        Listed l{QString::fromUtf8(archive_entry_pathname_utf8(entry)),
                 archive_entry_filetype(entry),
                 int(archive_entry_perm(entry)),
                 {}};
        char block[4096];
        // Reads the entry in 4 KiB blocks; both 0 (end of entry) and a negative error end the
        // loop.
        for (la_ssize_t n; (n = archive_read_data(a, block, sizeof block)) > 0;) l.data.append(block, n);
        entries.push_back(l);
    }
    archive_read_free(a);
    return entries;
}

QStringList names(const std::vector<Listed>& entries) {
    QStringList result;
    for (const Listed& e : entries) result << e.name;
    return result;
}

class ArchiveFileWriterTest : public ::testing::Test {
protected:
    // The data and backup folders sit apart from "out", so leftInOut sees only what the writer
    // leaves beside the archive. Routing MainLoader progress to bar lets tests compare positions.
    void SetUp() override {
        host.data = temp.filePath("data/");
        host.files.workingFolder = host.data + "backup/";
        archive = temp.filePath("out/2024-06-13.pkra");
        QDir().mkpath(temp.filePath("out"));
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &bar);
    }
    void TearDown() override {
        // Detaches bar before it is destroyed. Also resets CONST_IgnoreMMS, because one test sets
        // it and the shared store outlives every test.
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
        commonController::sharedInstance().setVar(QStringLiteral("CONST_IgnoreMMS"), QStringLiteral("0"));
    }
    // Hidden files are included, so a leftover temporary file counts too.
    QStringList leftInOut() const { return QDir(temp.filePath("out")).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir temp;
    Host host;
    QString archive;
    RecordingBar bar;
};

}  // namespace

TEST_F(ArchiveFileWriterTest, EachSourceGivesItsEntriesInOrderAsPlainFiles) {
    struct Case {
        const char* what;
        quint64 type;
        qint64 ignoreBox;
        std::vector<std::pair<QString, QByteArray>> files;  // relative to the data folder
        QStringList expected;
    };
    // The expected lists show the renaming (amessage.db becomes amessaget.db, su.bws becomes
    // sh.bws) and that source files move under "attachment/". Empty files and empty folders are
    // dropped, and a stale amessaget.db yields only one entry. Within each case the attachment
    // paths follow byte order, capitals before lowercase. With the ignore box at 1, type 7 keeps
    // only part of what was extracted, while type 10 keeps its media.
    const Case cases[] = {
        {"Android phone",
         9,
         1,
         {{"amessage.db", "messages"},
          {"acontact.db", "contacts"},
          {"amessaget.db", "an older archive's, not this source's"},
          {"device/WhatsApp/Media/WhatsApp Images/IMG-1.jpg", "wa"},
          {"device/Grüße.jpg", "umlaut"},
          {"device/empty.txt", ""}},
         {"amessaget.db", "acontactt.db", "attachment/Grüße.jpg",
          "attachment/WhatsApp/Media/WhatsApp Images/IMG-1.jpg", "attachment/device.pkrv.info"}},
        {"opened archive without contacts",
         8,
         0,
         {{"amessaget.db", "messages"},
          {"attachment/device.pkrv.info", "came with it"},
          {"attachment/a/b.vcf", "v"}},
         {"amessaget.db", "attachment/a/b.vcf", "attachment/device.pkrv.info"}},
        {"iPhone backup, attachments left out",
         7,
         1,
         {{"su.bws", "sms"}, {"au.bws", "book"}, {"backup/Documents/var/mobile/library/x", "kept"}},
         {"sh.bws", "ah.bws", "attachment/Documents/var/mobile/library/x", "attachment/device.pkrv.info",
          "attachment/whatsapp/ChatStorage.sqlite"}},
        {"iPhone backup, attachments kept",
         7,
         0,
         {{"su.bws", "sms"}, {"iu.bws", "images"}},
         {"sh.bws", "ih.bws", "attachment/device.pkrv.info",
          "attachment/var/mobile/Library/SMS/Attachments/0a/IMG_1.jpg",
          "attachment/whatsapp/ChatStorage.sqlite", "attachment/whatsapp/Message/Media/x.jpg"}},
        {"Messenger download keeps everything",
         10,
         1,
         {{"fbm.db", "rows"}, {"facebook/whatsapp/message/media/m.json", "{}"}},
         {"fbmt.db", "attachment/device.pkrv.info", "attachment/whatsapp/message/media/m.json"}},
    };
    // Every case starts from a removed data folder and archive, so files from one case cannot leak
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(host.data).removeRecursively();
        QFile::remove(archive);
        host.type = c.type;
        host.ignoreState = c.ignoreBox;
        host.described.clear();
        // An empty folder in the source's own folder must not appear, since the expected lists
        // hold files only.
        QDir().mkpath(host.folderOf(c.type) + "empty folder");
        for (const auto& [relative, bytes] : c.files) Host::put(host.data + relative, bytes);

        ArchiveFileWriter writer(host);
        ASSERT_TRUE(writer.copyMessageToFilePKRV(archive));
        const std::vector<Listed> entries = list(archive);
        EXPECT_EQ(names(entries), c.expected);
        for (const Listed& e : entries) {
            // Every entry, including those that came from subfolders, is a regular file with mode
            // 0644.
            EXPECT_EQ(e.type, unsigned(AE_IFREG)) << e.name.toStdString();
            EXPECT_EQ(e.perm, 0644) << e.name.toStdString();
        }
        // Type 8 is an archive that was opened earlier and already carries its description, so
        // none is written; every other type writes exactly one, for its own type.
        EXPECT_EQ(host.described, c.type == 8 ? QList<quint64>{} : QList<quint64>{c.type});
        EXPECT_EQ(leftInOut(), QStringList{"2024-06-13.pkra"});
    }
}

TEST_F(ArchiveFileWriterTest, iPhoneExtractionSectionsAndTheOptionsSetting) {
    // The expected calls fix the order (MMS first, then the two chat extractions) and the section
    // numbers 1 to 3. The last flag of the chat calls is 1, taken from CONST_IgnoreMMS, while the
    // host's ignore state stays 0.
    commonController::sharedInstance().setVar(QStringLiteral("CONST_IgnoreMMS"), QStringLiteral("1"));
    host.type = 7;
    Host::put(host.data + "su.bws", "sms");
    ASSERT_TRUE(ArchiveFileWriter(host).copyMessageToFilePKRV(archive));
    EXPECT_EQ(host.files.calls, (QStringList{"MMS 1 8 1", "WhatsApp 2 4 1 1", "Business 3 4 1 1"}));
}

TEST_F(ArchiveFileWriterTest, ProgressOfSevenItemsAndTheWritersRefuseOtherSources) {
    Host::put(host.data + "amessage.db", "messages");
    // With the description written first: seven listed items, folders included.
    for (const char* item : {"a.jpg", "b/c.jpg", "b/d.jpg", "e/f.mp4"})
        Host::put(host.data + "device/" + item, "x");
    ArchiveFileWriter writer(host);
    ASSERT_TRUE(writer.copyMessageToFilePKRV(archive));
    // Nine positions, 10 apart: the start, one after the first database, and one before each of
    // the seven items (description, a.jpg, b, b/c.jpg, b/d.jpg, e, e/f.mp4).
    EXPECT_EQ(bar.positions, (std::vector<double>{10, 20, 30, 40, 50, 60, 70, 80, 90}));

    // Each per-source writer returns false for a source that is not its own: source 9 is refused
    // by the first two, and source 10 by compressaDevicePKRV.
    EXPECT_FALSE(writer.compressiDevicePKRV(archive, false, 1, 100));
    EXPECT_FALSE(writer.compressFacebookPKRV(archive, false, 1, 100));
    host.type = 10;
    EXPECT_FALSE(writer.compressaDevicePKRV(archive, false, 1, 100));
}

TEST_F(ArchiveFileWriterTest, ArchiveRoundTripsByteForByteThroughTheReader) {
    QByteArray binary;
    // 50000 bytes run through every value from 0 to 250 with a prime stride, so any shifted,
    // dropped or truncated byte changes the comparison.
    for (int i = 0; i < 50000; ++i) binary.append(char(i * 7919 % 251));
    Host::put(host.data + "amessage.db", binary);
    Host::put(host.data + "acontact.db", "contacts");
    // 8193 bytes is one more than 8192.
    Host::put(host.data + "device/WhatsApp/Databases/msgstore.db", binary.left(8193));
    Host::put(host.data + "device/Grüße.jpg", "umlaut");
    ASSERT_TRUE(ArchiveFileWriter(host).copyMessageToFilePKRV(archive));

    const QString opened = temp.filePath("opened/");
    QDir().mkpath(opened);
    // Opened under the "C" locale, where libarchive cannot turn "Grüße.jpg" by itself.
    const locale_t plainC = newlocale(LC_ALL_MASK, "C", locale_t(0));
    ASSERT_TRUE(plainC);
    // uselocale switches only this thread and returns the earlier locale, which is restored right
    // after unpacking.
    const locale_t before = uselocale(plainC);
    const bool unpacked = PkrvArchiveReader::decompressPKRV(archive, opened, 1, 100);
    uselocale(before);
    freelocale(plainC);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(readAll(opened + "amessaget.db"), binary);
    EXPECT_EQ(readAll(opened + "acontactt.db"), QByteArray("contacts"));
    EXPECT_EQ(readAll(opened + "attachment/WhatsApp/Databases/msgstore.db"), binary.left(8193));
    EXPECT_EQ(readAll(opened + "attachment/Grüße.jpg"), QByteArray("umlaut"));
    // The description written for type 9 travels inside the archive.
    EXPECT_EQ(readAll(opened + "attachment/device.pkrv.info"), QByteArray("description 9"));

    // Written again from the opened archive: the same entry names.
    host.data = opened;
    // As type 8, the opened folder serves as the data folder. Its unpacked description is reused
    // rather than written again, so the same names come out.
    host.type = 8;
    const QString again = temp.filePath("out/again.pkra");
    ASSERT_TRUE(ArchiveFileWriter(host).copyMessageToFilePKRV(again));
    EXPECT_EQ(names(list(again)), names(list(archive)));
}

TEST_F(ArchiveFileWriterTest, FailuresLeaveNoFile) {
    {
        SCOPED_TRACE("Messenger download without its database");
        host.type = 10;
        Host::put(host.data + "facebook/a.json", "{}");
        // Type 10 needs its fbm.db; without it the write fails before any file is kept.
        EXPECT_FALSE(ArchiveFileWriter(host).copyMessageToFilePKRV(archive));
        EXPECT_TRUE(leftInOut().isEmpty());
    }
    {
        SCOPED_TRACE("the disk fills midway");
        host.type = 9;
        Host::put(host.data + "amessage.db", QByteArray(30000, 'm'));
        Host::put(host.data + "device/a.bin", QByteArray(30000, 'a'));
        ArchiveFileWriter writer(host);
        // Writes beyond 100 bytes fail, far short of the 60000 bytes of input, so the failure
        // comes midway.
        writer.setWriteLimitForTesting(100);
        EXPECT_FALSE(writer.copyMessageToFilePKRV(archive));
        EXPECT_TRUE(leftInOut().isEmpty());
    }
}

// The program's end begins while the archive is written (here as the writer reports the place
// of its first attachment): the writer stops there, and neither the archive nor a temporary
// file is left; an archive that stood under the chosen name stays as it was.
TEST_F(ArchiveFileWriterTest, TheEndStopsTheArchiveAndLeavesTheOneBefore) {
    // Begins the quit when the endAt-th position arrives; with 3, that is the position before the
    // first listed item.
    struct EndingBar : RecordingBar {
        size_t endAt = 0;
        void setProgressPos(quint64 section, double pos, quint64 type) override {
            RecordingBar::setProgressPos(section, pos, type);
            if (positions.size() == endAt) Dispatch::beginQuit();
        }
    } ending;
    // Positions: the start, after the first database, then one before each listed item.
    ending.endAt = 3;
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &ending);
    host.type = 9;
    Host::put(host.data + "amessage.db", QByteArray(30000, 'm'));
    Host::put(host.data + "device/a.bin", QByteArray(300000, 'a'));
    Host::put(host.data + "device/b.bin", QByteArray(300000, 'b'));
    // An archive already standing under the target name must come through unchanged.
    Host::put(archive, "the archive before");
    const bool written = ArchiveFileWriter(host).copyMessageToFilePKRV(archive);
    // The quit flag is process-wide; resetting it lets later tests run normally.
    Dispatch::resetQuitForTesting();
    EXPECT_FALSE(written);
    EXPECT_EQ(ending.positions.size(), 3u) << "the writer went on after the end";
    EXPECT_EQ(leftInOut(), QStringList{QFileInfo(archive).fileName()});
    EXPECT_EQ(readAll(archive), QByteArray("the archive before"));
}

namespace {

// The dispatch's surroundings: the chooser answers `target`; the finish step is logged.
class DispatchHost : public saveDispatchHost {
public:
    // The writer host handed to the dispatcher through writerHost.
    saveWriterFixture::WriterHost writer;
    QString target;
    bool locked = false;
    // In order: loader texts, revealed paths, opened archives and access alerts.
    QStringList log;

    bool dontClick() const override { return locked; }
    void setDontClick(bool lock) override { locked = lock; }
    bool isPrinting() const override { return false; }
    void setIsPrinting(bool) override {}
    void showLoaderView(bool, const QString& text) override { log << text; }
    void hideLoaderView() override {}
    void showIndexView() override {}
    QString chooseFolder(const QString&) override { return target; }
    // Returns target, so the dispatcher writes to the test's archive path without a dialog.
    QString chooseSaveFile(const QString&, const QString&, const QStringList&) override { return target; }
    void revealFiles(const QStringList& paths) override { log << "reveal " + paths.join(','); }
    void openSavedArchive(const QString& path) override { log << "archive " + path; }
    void alertAccessDenied() override { log << "Access Denied"; }
    saveWriterHost& writerHost() override { return writer; }
};

// Connects to saveFinished, starts the save, then pumps the event loop in 20 ms slices for up to
// 10 s; returns whether the finish signal arrived.
bool runToFinish(saveDispatcher& dispatch, qint64 type) {
    bool done = false;
    QObject::connect(&dispatch, &saveDispatcher::saveFinished, [&] { done = true; });
    dispatch.copyMessageToFile(type);
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done;
}

}  // namespace

TEST_F(ArchiveFileWriterTest, TheDispatchOpensAWrittenArchiveAndAlertsAFailedOne) {
    DispatchHost dispatchHost;
    dispatchHost.target = archive;
    saveDispatcher dispatch(dispatchHost);
    // The kArchive writer is bound to the archive Host, not to DispatchHost's writer host.
    dispatch.setWriter(saveDispatcher::kArchive, ArchiveFileWriter::dispatchWriter(dispatch, host));

    host.type = 10;
    // Type 10 without fbm.db fails; the dispatcher reports this through alertAccessDenied, unlocks
    // clicks and leaves nothing in out.
    ASSERT_TRUE(runToFinish(dispatch, saveDispatcher::kArchive));
    EXPECT_EQ(dispatchHost.log, (QStringList{"Saving PKRA file...", "Access Denied"}));
    EXPECT_FALSE(dispatchHost.locked);
    EXPECT_TRUE(leftInOut().isEmpty());

    dispatchHost.log.clear();
    // With the database present, the second run succeeds and the dispatcher opens the written
    // archive.
    Host::put(host.data + "fbm.db", "rows");
    ASSERT_TRUE(runToFinish(dispatch, saveDispatcher::kArchive));
    EXPECT_EQ(dispatchHost.log, (QStringList{"Saving PKRA file...", "archive " + archive}));
    EXPECT_EQ(names(list(archive)), (QStringList{"fbmt.db", "attachment/device.pkrv.info"}));
}
