/*
 * Tests for AttachmentLoaders, which turns an attachment key into a record and a file path for
 * Messages, WhatsApp on iPhone and Android, and Messenger, extracting files from an iTunes-style
 * backup where needed. The loaders see the rest of the program only through the Host callbacks set
 * up in the fixture: a reader per source number, the current source, the current backup's name,
 * the device data folder and the backup-file model. FakeWhatsAppReader serves media records by
 * key, and FakeBackupFiles serves backup files by atom path and logs every look-up and extraction,
 * so the tests can count extractions and check their destinations. cellType, returned as the
 * current source, selects which path the loaders take, and it is atomic because one test loads
 * from two threads.
 */
#include "conversation/attachments/AttachmentLoaders.h"

#include "iphone/historyModeliTunesProtocol.h"
#include "model/WhatsAppAttachmentReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// A WhatsApp reader double: media records by key and a client version.
class FakeWhatsAppReader : public MessageManager, public WhatsAppAttachmentReader {
public:
    bool GetAttachmentRecord_iOS(const QString& key, TAttachmentRecordPtr& result) override {
        // QHash::value gives a null pointer for an unknown key, so a miss also clears result and
        // returns false.
        result = iPhoneMedia.value(key);
        return bool(result);
    }
    bool GetAttachmentRecord_Android(const QString& key, TAttachmentRecordPtr& result) override {
        result = androidMedia.value(key);
        return bool(result);
    }
    // The WhatsApp layout test sets this per case to choose the folder layout.
    QString SPClientVersion() const override { return version; }

    QHash<QString, TAttachmentRecordPtr> iPhoneMedia;
    QHash<QString, TAttachmentRecordPtr> androidMedia;
    QString version;
};

// A backup model double: the files of a backup by atom path, copied on extraction; a backup
// stored plain names its files inside the backup folder.
class FakeBackupFiles : public historyModeliTunesProtocol {
public:
    QMap<QString, iTunesBackupInfoPtr> backups() const override { return list; }
    void readiTunesBackupManifestFile(const iTunesBackupInfoPtr&) override { ++indexLoads; }
    // This answers only for atom paths the fake holds, giving the file's last path segment inside
    // inPlace; any other path gives an empty string. The lock is needed because two loader threads
    // can ask at once.
    QString GetAtomFileName(const iTunesBackupInfoPtr&, const QString& atomPath) const override {
        std::lock_guard lock(mutex);
        atomNames << atomPath;
        return files.contains(atomPath) ? inPlace + atomPath.section(u'/', -1) : QString();
    }
    // The paths are logged under the lock, but the sleep happens outside it, so two concurrent
    // calls really do overlap. The result is false for an unknown atom path or a short write.
    bool extractFile(const iTunesBackupInfoPtr&, const QString& atomPath, const QString& destPath) override {
        {
            std::lock_guard lock(mutex);
            extracted << atomPath;
            destinations << destPath;
        }
        if (delay.count()) std::this_thread::sleep_for(delay);
        if (!files.contains(atomPath)) return false;
        QFile out(destPath);
        return out.open(QIODevice::WriteOnly) &&
               out.write(files.value(atomPath)) == files.value(atomPath).size();
    }
    // These whole-database extraction calls are not exercised here and answer false.
    bool extractFileSetting(const iTunesBackupInfoPtr&) override { return false; }
    bool extractFileSMS(const iTunesBackupInfoPtr&, quint64, quint64, quint64) override { return false; }
    bool extractFileMMS(const iTunesBackupInfoPtr&, quint64, quint64, quint64) override { return false; }
    bool extractFileWhatsapp(const iTunesBackupInfoPtr&, quint64, quint64, quint64, bool) override {
        return false;
    }
    bool extractFileWABusiness(const iTunesBackupInfoPtr&, quint64, quint64, quint64, bool) override {
        return false;
    }
    bool GetiOSVersion(const iTunesBackupInfoPtr&, qint64*, qint64*) const override { return false; }

    QMap<QString, iTunesBackupInfoPtr> list;
    // The file contents are keyed by full atom path, for example "MediaDomain/Library/SMS/p.jpg".
    QHash<QString, QByteArray> files;
    QString inPlace;
    std::chrono::milliseconds delay{0};
    mutable std::mutex mutex;
    QStringList extracted;
    QStringList destinations;
    mutable QStringList atomNames;
    // This counts manifest reads, so the plain-backup test can check that the index is loaded
    // before a look-up.
    std::atomic<int> indexLoads{0};
};

// The builder turns Latin-1 key and value pairs into a shared record that the loaders can modify
// in place.
TAttachmentRecordPtr record(std::initializer_list<std::pair<const char*, QVariant>> fields) {
    auto entry = std::make_shared<TAttachmentRecord>();
    for (const auto& [key, value] : fields) entry->insert(QString::fromLatin1(key), value);
    return entry;
}

class AttachmentLoadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // The trailing slashes matter: the tests build expected paths by plain string
        // concatenation onto these folders.
        working = temp.filePath(QStringLiteral("data/device/"));
        QDir().mkpath(working);
        backupFolder = temp.filePath(QStringLiteral("backupfolder/"));
        QDir().mkpath(backupFolder);
        files.inPlace = backupFolder;
        // Sources 0, 3 and 4 get plain readers, and 1, 2, 5 and 6 get WhatsApp fakes, kept both as
        // readers and in whatsApp for direct setup.
        for (quint64 source : {0, 3, 4}) readers[source] = std::make_shared<MessageManager>();
        for (quint64 source : {1, 2, 5, 6}) {
            auto reader = std::make_shared<FakeWhatsAppReader>();
            whatsApp[source] = reader;
            readers[source] = reader;
        }
        AttachmentLoaders::Host host;
        // Source 7 and up get no reader at all.
        host.reader = [this](quint64 source) { return source < 7 ? readers[source] : nullptr; };
        host.getCurrentSource = [this] { return cellType.load(); };
        // This name matches the key useBackup inserts, so the loaders find that backup.
        host.currentHistoryPath = [] { return QStringLiteral("backup-1"); };
        host.getDeviceTypeDataDir = [this] { return working; };
        host.backupFiles = [this] { return &files; };
        loaders = std::make_unique<AttachmentLoaders>(std::move(host));
    }

    // The backup's "IsEncrypted" as the backup model keeps it: 1 plain, 2 locked, 3 unlocked.
    void useBackup(quint64 isEncrypted) {
        files.list.insert(
            QStringLiteral("backup-1"),
            std::make_shared<iTunesBackupInfo>(QVariantMap{
                {QStringLiteral("filepath"), backupFolder},
                {QStringLiteral("plist"), QVariantMap{{QStringLiteral("IsEncrypted"), isEncrypted}}}}));
    }
    void write(const QString& path, const QByteArray& bytes = "data") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failing ASSERT in a void helper ends only the helper, though the failure is still
        // recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void addSMS(const QString& key, const QString& path, const QString& state = QStringLiteral("1")) {
        // AttachmentDictionary is changed in place, so the loaders see the record, and the test
        // sees any status the loaders write back into it.
        readers[0]->AttachmentDictionary().insert(key, record({{"attachmentpath", path},
                                                               {"mimetype", QStringLiteral("image/jpeg")},
                                                               {"backupextractstatus", state}}));
    }
    // Every file below the temporary root outside the working folder and the backup folder.
    QStringList filesOutside() const {
        QStringList found;
        QDirIterator it(temp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Prefix tests on the folder strings leave out everything in the working and backup
            // trees.
            if (!path.startsWith(working) && !path.startsWith(backupFolder)) found << path;
        }
        return found;
    }

    QTemporaryDir temp;
    QString working;
    QString backupFolder;
    std::array<std::shared_ptr<MessageManager>, 7> readers;
    std::array<std::shared_ptr<FakeWhatsAppReader>, 7> whatsApp;
    FakeBackupFiles files;
    // 6 is where every test starts unless it sets another value.
    std::atomic<quint64> cellType{6};
    std::unique_ptr<AttachmentLoaders> loaders;
    TAttachmentRecordPtr out;
    QString path;
    QString destPath;
};

TEST_F(AttachmentLoadersTest, MessagesExtractFromAnEncryptedBackupOnce) {
    useBackup(3);
    files.files.insert(QStringLiteral("MediaDomain/Library/SMS/Attachments/ab/IMG_1.jpg"), "jpeg bytes");
    addSMS(QStringLiteral("a1"), QStringLiteral("~/Library/SMS/Attachments/ab/IMG_1.jpg"));

    // "~/Library/SMS/…" becomes atom path "MediaDomain/Library/SMS/…" and destination working +
    // "var/mobile/Library/SMS/…".
    ASSERT_TRUE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("a1"), out, path,
                                              destPath));
    EXPECT_EQ(destPath, working + QStringLiteral("var/mobile/Library/SMS/Attachments/ab/IMG_1.jpg"));
    EXPECT_EQ(path, destPath);
    // out is the dictionary's own record, so the status change to "2" below is visible to the
    // reader too.
    EXPECT_EQ(out, readers[0]->AttachmentDictionary().value(QStringLiteral("a1")));
    EXPECT_EQ(out->value(QStringLiteral("backupextractstatus")).toString(), QStringLiteral("2"));
    EXPECT_EQ(files.extracted,
              QStringList{QStringLiteral("MediaDomain/Library/SMS/Attachments/ab/IMG_1.jpg")});
    // Written under a temporary name beside the destination, then renamed.
    EXPECT_EQ(files.destinations.value(0), destPath + QStringLiteral(".extracting"));
    EXPECT_FALSE(QFileInfo::exists(destPath + QStringLiteral(".extracting")));
    QFile extracted(destPath);
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
    EXPECT_EQ(extracted.readAll(), "jpeg bytes");

    // Later calls only look at the file.
    ASSERT_TRUE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("a1"), out, path,
                                              destPath));
    // With status "2" and the file in place, the second call extracts nothing.
    EXPECT_EQ(files.extracted.size(), 1);

    // A stored path without "~/" follows the domain and the working folder as it is. State "2"
    // (or anything but "1") is never extracted.
    addSMS(QStringLiteral("a2"), QStringLiteral("Library/SMS/y.jpg"), QStringLiteral("2"));
    EXPECT_FALSE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("a2"), out, path,
                                               destPath));
    EXPECT_EQ(destPath, working + QStringLiteral("Library/SMS/y.jpg"));
    addSMS(QStringLiteral("a3"), QStringLiteral("Library/SMS/y.jpg"));
    EXPECT_FALSE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("a3"), out, path,
                                               destPath));
    // Without "~/" the domain and the stored path are joined with no separator, so this atom path
    // is not in the backup and the extraction fails.
    EXPECT_EQ(files.extracted.value(1), QStringLiteral("MediaDomainLibrary/SMS/y.jpg"));
    // A failed extraction leaves nothing behind, also no temporary file.
    EXPECT_TRUE(QDir(working + QStringLiteral("Library/SMS")).entryList(QDir::Files).isEmpty());
}

TEST_F(AttachmentLoadersTest, MessagesReadAPlainBackupInPlaceAndAnArchiveAsUnpacked) {
    useBackup(1);
    files.files.insert(QStringLiteral("MediaDomain/Library/SMS/p.jpg"), "x");
    write(backupFolder + QStringLiteral("p.jpg"));
    addSMS(QStringLiteral("e"), QStringLiteral("~/Library/SMS/p.jpg"));
    ASSERT_TRUE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("e"), out, path,
                                              destPath));
    // For a plain backup the answer is the file inside the backup folder, found through
    // GetAtomFileName; destPath is still computed but nothing is copied and the status stays "1".
    EXPECT_EQ(path, backupFolder + QStringLiteral("p.jpg"));
    EXPECT_EQ(destPath, working + QStringLiteral("var/mobile/Library/SMS/p.jpg"));
    EXPECT_TRUE(files.extracted.isEmpty());
    EXPECT_GT(files.indexLoads.load(), 0);  // the file index is loaded before the look-up
    EXPECT_EQ(out->value(QStringLiteral("backupextractstatus")).toString(), QStringLiteral("1"));

    // An own archive: no backup, the answer is whether the archive unpacked the file.
    cellType = 8;
    ASSERT_FALSE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("e"), out, path,
                                               destPath));
    // In this mode path is destPath itself, and the answer turns true only once a file exists
    // there, as the next call shows.
    EXPECT_EQ(path, destPath);
    write(destPath);
    EXPECT_TRUE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("e"), out, path,
                                              destPath));
    EXPECT_TRUE(files.extracted.isEmpty());

    // Not an iPhone, a backup or an archive; an unknown or empty key.
    cellType = 9;
    EXPECT_FALSE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("e"), out, path,
                                               destPath));
    EXPECT_TRUE(path.isEmpty());
    cellType = 8;
    EXPECT_FALSE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("zz"), out, path,
                                               destPath));
    // An unknown key leaves out null.
    EXPECT_FALSE(out);
    EXPECT_FALSE(
        loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QString(), out, path, destPath));
}

TEST_F(AttachmentLoadersTest, TwoThreadsExtractOnce) {
    useBackup(3);
    files.files.insert(QStringLiteral("MediaDomain/Library/SMS/big.mov"), QByteArray(4096, 'v'));
    // The 150 ms delay keeps the first extraction running while the second thread asks for the
    // same file.
    files.delay = std::chrono::milliseconds(150);
    addSMS(QStringLiteral("v"), QStringLiteral("~/Library/SMS/big.mov"));
    std::atomic<int> found{0};
    auto load = [&] {
        TAttachmentRecordPtr r;
        QString p, d;
        // The size check matters: a caller that returned while the copy was still being written
        // would see a missing or short file.
        if (loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("v"), r, p, d) &&
            QFileInfo(p).size() == 4096)
            ++found;
    };
    std::thread first(load);
    std::thread second(load);
    first.join();
    second.join();
    EXPECT_EQ(found.load(), 2);
    // Both threads get the complete file from one extraction.
    EXPECT_EQ(files.extracted.size(), 1);
}

TEST_F(AttachmentLoadersTest, WhatsAppLayoutFollowsTheClientVersion) {
    useBackup(3);
    struct Case {
        quint64 source;
        const char* version;
        const char* atom;
        const char* dest;
    };
    // Versions "2.17.3" and "3.2" expect the AppDomain Library/Media layout; "2.21.10", the empty
    // version and "2.23.1" expect the AppDomainGroup Message/Media layout. Source 2 uses the SMB
    // domains and the "wabusiness" folder.
    const Case cases[] = {
        {1, "2.17.3", "AppDomain-net.whatsapp.WhatsApp/Library/Media/a.jpg", "whatsapp/Library/Media/a.jpg"},
        {1, "2.21.10", "AppDomainGroup-group.net.whatsapp.WhatsApp.shared/Message/Media/a.jpg",
         "whatsapp/Message/Media/a.jpg"},
        {1, "", "AppDomainGroup-group.net.whatsapp.WhatsApp.shared/Message/Media/a.jpg",
         "whatsapp/Message/Media/a.jpg"},
        {1, "3.2", "AppDomain-net.whatsapp.WhatsApp/Library/Media/a.jpg", "whatsapp/Library/Media/a.jpg"},
        {2, "2.23.1", "AppDomainGroup-group.net.whatsapp.WhatsAppSMB.shared/Message/Media/a.jpg",
         "wabusiness/Message/Media/a.jpg"},
        {2, "2.17", "AppDomain-net.whatsapp.WhatsAppSMB/Library/Media/a.jpg",
         "wabusiness/Library/Media/a.jpg"},
    };
    for (const Case& c : cases) {
        FakeWhatsAppReader& reader = *whatsApp[c.source];
        reader.version = QString::fromLatin1(c.version);
        // No state yet: WhatsApp extracts from anything but "2", and marks the record first.
        reader.iPhoneMedia.insert(QStringLiteral("m"),
                                  record({{"ZMEDIALOCALPATH", QStringLiteral("Media/a.jpg")},
                                          {"ZXMPPTHUMBPATH", QStringLiteral("Media/a.thumb")}}));
        files.files.insert(QString::fromLatin1(c.atom), "w");
        files.extracted.clear();
        ASSERT_TRUE(
            loaders->loadAttachmentiOSWhatsApp(c.source, QStringLiteral("m"), true, out, path, destPath))
            << c.version;
        // The WhatsApp loader leaves out null even on success.
        EXPECT_FALSE(out);  // the media record is not handed out
        EXPECT_EQ(files.extracted, QStringList{QString::fromLatin1(c.atom)}) << c.version;
        EXPECT_EQ(destPath, working + QString::fromLatin1(c.dest)) << c.version;
        EXPECT_EQ(path, destPath);
        // WhatsApp records use the key "BackupExtractStatus", spelled differently from the
        // Messages key "backupextractstatus".
        EXPECT_EQ(reader.iPhoneMedia.value("m")->value(QStringLiteral("BackupExtractStatus")).toString(),
                  "2");
        // Marked: not extracted again, even once the file is gone.
        QFile::remove(destPath);
        EXPECT_FALSE(
            loaders->loadAttachmentiOSWhatsApp(c.source, QStringLiteral("m"), true, out, path, destPath));
        EXPECT_EQ(files.extracted.size(), 1);
    }
    // The thumbnail; a failed extraction is not tried again.
    whatsApp[1]->version = QStringLiteral("2.21");
    whatsApp[1]->iPhoneMedia.insert(QStringLiteral("t"),
                                    record({{"ZXMPPTHUMBPATH", QStringLiteral("Media/none.thumb")},
                                            {"BackupExtractStatus", QStringLiteral("1")}}));
    files.extracted.clear();
    // false selects the thumbnail path (ZXMPPTHUMBPATH); this file is not in the backup, so the
    // extraction fails.
    EXPECT_FALSE(loaders->loadAttachmentiOSWhatsApp(1, QStringLiteral("t"), false, out, path, destPath));
    EXPECT_EQ(files.extracted,
              QStringList{QStringLiteral(
                  "AppDomainGroup-group.net.whatsapp.WhatsApp.shared/Message/Media/none.thumb")});
    EXPECT_FALSE(loaders->loadAttachmentiOSWhatsApp(1, QStringLiteral("t"), false, out, path, destPath));
    EXPECT_EQ(files.extracted.size(), 1);
    // No full file named.
    EXPECT_FALSE(loaders->loadAttachmentiOSWhatsApp(1, QStringLiteral("t"), true, out, path, destPath));
    EXPECT_TRUE(destPath.isEmpty());
}

TEST_F(AttachmentLoadersTest, AndroidWhatsAppMessengerAndRecordsBySource) {
    cellType = 9;
    whatsApp[5]->androidMedia.insert(QStringLiteral("k"),
                                     record({{"file_path", QStringLiteral("Media/IMG-1.jpg")},
                                             {"media_name", QStringLiteral("IMG-1.jpg")}}));
    whatsApp[6]->androidMedia.insert(QStringLiteral("k"),
                                     record({{"file_path", QStringLiteral("Media/IMG-1.jpg")}}));
    write(working + QStringLiteral("WhatsApp/Media/IMG-1.jpg"));
    // Source 5 looks under working + "WhatsApp/" + file_path and hands out its record.
    ASSERT_TRUE(loaders->loadAttachmentAndroidWhatsApp(5, QStringLiteral("k"), out, path, destPath));
    EXPECT_EQ(path, working + QStringLiteral("WhatsApp/Media/IMG-1.jpg"));
    EXPECT_EQ(destPath, path);
    EXPECT_EQ(out->value(QStringLiteral("media_name")).toString(), QStringLiteral("IMG-1.jpg"));
    // Business looks below its own folder, in its own reader.
    EXPECT_FALSE(loaders->loadAttachmentAndroidWhatsApp(6, QStringLiteral("k"), out, path, destPath));
    EXPECT_EQ(path, QString());
    EXPECT_EQ(destPath, QString());
    write(working + QStringLiteral("WhatsApp Business/Media/IMG-1.jpg"));
    EXPECT_TRUE(loaders->loadAttachmentAndroidWhatsApp(6, QStringLiteral("k"), out, path, destPath));
    EXPECT_EQ(path, working + QStringLiteral("WhatsApp Business/Media/IMG-1.jpg"));
    // Source 4 has a plain reader, not a WhatsApp one, so it gets false.
    EXPECT_FALSE(loaders->loadAttachmentAndroidWhatsApp(4, QStringLiteral("k"), out, path, destPath));

    // Messenger: the absolute path; a folder counts.
    const QString folder = temp.filePath(QStringLiteral("facebook/files/shared"));
    QDir().mkpath(folder);
    readers[3]->AttachmentDictionary().insert(QStringLiteral("f"), record({{"attachmentpath", folder}}));
    readers[3]->AttachmentDictionary().insert(
        QStringLiteral("g"), record({{"attachmentpath", QString(folder + QStringLiteral("/gone.mp4"))}}));
    // The stored path is absolute and only has to exist, so a folder counts as found.
    EXPECT_TRUE(loaders->loadAttachmentMessenger(QStringLiteral("f"), out, destPath));
    EXPECT_EQ(destPath, folder);
    EXPECT_FALSE(loaders->loadAttachmentMessenger(QStringLiteral("g"), out, destPath));
    EXPECT_FALSE(loaders->loadAttachmentMessenger(QStringLiteral("none"), out, destPath));
    // An unknown key empties destPath.
    EXPECT_TRUE(destPath.isEmpty());

    // The record of sources 0, 3 and 4 only.
    for (quint64 source = 0; source < 8; ++source)
        readers[std::min<quint64>(source, 6)]->AttachmentDictionary().insert(QStringLiteral("r"), record({}));
    // Every reader holds "r" (source 7 writes into reader 6 again), yet only sources 0, 3 and 4
    // return the record.
    for (quint64 source = 0; source < 8; ++source)
        EXPECT_EQ(loaders->GetAttachmentRecord(source, QStringLiteral("r"), out),
                  source == 0 || source == 3 || source == 4)
            << source;
}

TEST_F(AttachmentLoadersTest, HostilePathsAnswerNoAndTouchNothingOutside) {
    useBackup(3);
    write(temp.filePath(QStringLiteral("x/photo.jpg")));  // a file of the user's outside the data folder
    // The atom file is planted in the backup, so an extraction would succeed if one were
    // attempted.
    files.files.insert(QStringLiteral("MediaDomain/../../../x/photo.jpg"), "planted");
    addSMS(QStringLiteral("h"), QStringLiteral("~/../../../x/photo.jpg"));
    addSMS(QStringLiteral("h2"), QStringLiteral("/../../../../x/photo.jpg"));
    whatsApp[1]->iPhoneMedia.insert(QStringLiteral("h"),
                                    record({{"ZMEDIALOCALPATH", QStringLiteral("../../../../x/photo.jpg")}}));
    whatsApp[5]->androidMedia.insert(QStringLiteral("h"),
                                     record({{"file_path", QStringLiteral("../../x/photo.jpg")}}));
    // A snapshot of the files outside the two data folders, compared at the end to show that no
    // extracted or preview file appeared there.
    const QStringList before = filesOutside();

    // Both modes must refuse every path that climbs out with "..".
    for (quint64 type : {6, 8}) {
        cellType = type;
        EXPECT_FALSE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("h"), out,
                                                   path, destPath));
        EXPECT_TRUE(path.isEmpty());
        EXPECT_TRUE(destPath.isEmpty());
        EXPECT_FALSE(loaders->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), QStringLiteral("h2"), out,
                                                   path, destPath));
        EXPECT_FALSE(loaders->loadAttachmentiOSWhatsApp(1, QStringLiteral("h"), true, out, path, destPath));
        EXPECT_TRUE(destPath.isEmpty());
        EXPECT_FALSE(loaders->loadAttachmentAndroidWhatsApp(5, QStringLiteral("h"), out, path, destPath));
        EXPECT_TRUE(path.isEmpty());
        EXPECT_TRUE(loaders->stickerPreview(QStringLiteral("h")).isEmpty());
    }
    // No extraction is attempted in either mode.
    EXPECT_TRUE(files.extracted.isEmpty());
    EXPECT_EQ(filesOutside(), before);
}

TEST_F(AttachmentLoadersTest, StickerPreviewComesFromTheLoaders) {
    // Mode 8 reads the sticker straight from working + "var/mobile/…" without any backup.
    cellType = 8;
    const QString sticker = working + QStringLiteral("var/mobile/Library/SMS/StickerCache/s.png");
    QDir().mkpath(QFileInfo(sticker).absolutePath());
    QImage picture(600, 600, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(sticker));
    readers[0]->AttachmentDictionary().insert(
        QStringLiteral("s"), record({{"attachmentpath", QStringLiteral("~/Library/SMS/StickerCache/s.png")},
                                     {"mimetype", QStringLiteral("image/png")}}));
    // The preview is written beside the sticker under a fixed suffix, and its path is returned.
    EXPECT_EQ(loaders->stickerPreview(QStringLiteral("s")),
              sticker + QStringLiteral("-preview.appcreated.i.s.1.jpg"));
    // The 600×600 sticker is expected to come out at 320×320.
    EXPECT_EQ(QImage(sticker + QStringLiteral("-preview.appcreated.i.s.1.jpg")).size(), QSize(320, 320));
    // An unknown key gives an empty path.
    EXPECT_TRUE(loaders->stickerPreview(QStringLiteral("missing")).isEmpty());
}

}  // namespace
